// The platform components that the SDK's portable core reads through its facades: network status
// and proxy, the game-server platform environment and id manager, persistence, the keychain, the web
// sign-in view, telemetry and the application environment. Until their full versions arrive these
// keep their values in memory; the setters are how a host (or a test) supplies them.
#pragma once

#include "ferro/FerroBase.h"
#include "ferro/FerroKeychain.h"
#include "ferro/FerroPersistence.h"
#include "foundation/DeviceServices.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Quarro::Ferro {

class FerroNetwork
{
public:
    static FerroNetwork* getComponent();
    // 0 unknown, 1 none, 2 dead, 3 ok. Loopback is always reachable, so the default is 3.
    int getNetworkStatus() const;
    bool isNetworkWifi() const;
    // Posts "ferro.notification.networkStatusChange" when the status differs from the last one seen.
    void forceRedetectNetworkStatus();
    void setNetworkStatus(int status, bool wifi);
    // "host:port", the host alone, or nothing without a proxy. The host has no system proxy unless set.
    static std::optional<std::string> getHttpProxy();
    static void setHttpProxy(std::optional<std::string> proxy);
    // The trust store that server certificates are checked against: a PEM file of anchors, or
    // empty for the system's own. Peers are always checked.
    static std::string getTrustedCertificatesFile();
    static void setTrustedCertificatesFile(std::string path);

private:
    mutable std::mutex m_lock; // guards the fields below
    int m_status = 3;
    int m_announced = 3;
    bool m_wifi = false;
};

class FerroHalcyxEnvironment
{
public:
    struct Data
    {
        std::map<std::string, std::string> serverUrls;
        std::optional<std::string> sellId, halcyxId, quarroDeviceId, quarroHardwareId, servicesAppKey, ostrelClientId,
            ostrelClientSecret, anonymousUserToken;
        int32_t trackingPostInterval = -1;
        std::set<std::string> disabledFeatures;
    };

    static FerroHalcyxEnvironment* getComponent();
    bool isDataAvailable() const;
    std::optional<std::string> getServerUrlWithKey(const std::string& key) const;
    std::optional<std::string> getSellId() const;
    std::optional<std::string> getHalcyxId() const;
    std::optional<std::string> getQuarroDeviceId() const;
    std::optional<std::string> getQuarroHardwareId() const;
    std::optional<std::string> getServicesAppKey() const;
    std::optional<std::string> getOstrelClientId() const;
    std::optional<std::string> getOstrelClientSecret() const;
    int32_t getTrackingPostInterval() const;
    bool isFeatureDisabled(const std::string& feature) const;

    // The director's answer; nullopt forgets it.
    void setData(std::optional<Data> data);

private:
    std::optional<std::string> field(std::optional<std::string> Data::*member) const;

    mutable std::mutex m_lock; // guards m_data
    std::optional<Data> m_data;
};

class FerroHalcyxIdManager
{
public:
    static FerroHalcyxIdManager* getComponent();
    std::optional<std::string> getHalcyxId() const;
    void setHalcyxId(std::optional<std::string> id);

private:
    mutable std::mutex m_lock; // guards m_id
    std::optional<std::string> m_id;
};

// The sign-in view: shows the page in the host's web view and reports the first page the browser
// is about to load that lies under the redirect URL: same scheme, same host and port, and a path
// that is the redirect's path or below it. The user's stop button reports nothing.
class FerroWebView
{
public:
    using Handler = std::function<void(const std::optional<std::string>& url)>;
    void showAuthView(const std::string& startUrl, const std::string& redirectUrl, Handler handler);
    // The bridge's form: a cancelled login reports the empty string.
    void showAuthView(const std::string& startUrl, const std::string& redirectUrl,
                      std::function<void(const std::string& url)> handler);
    // An empty redirect matches nothing.
    static bool isUnderRedirect(const std::string& url, const std::string& redirectUrl);
};

// The legacy telemetry component, registered under "com.quarro.ferro.tracking" by whoever provides it.
class FerroTracking : public FerroComponent
{
public:
    static constexpr const char* kComponentId = "com.quarro.ferro.tracking";
    std::string getComponentId() const override { return kComponentId; }
    virtual void logEvent(const std::string& eventType, const std::map<std::string, std::string>& parameters) = 0;
    virtual void addCustomSessionValue(const std::string& value, const std::string& key) = 0;
};

class FerroApplicationEnvironment : public FerroComponent
{
public:
    static constexpr const char* kComponentId = "com.quarro.ferro.environment.application";
    std::string getComponentId() const override { return kComponentId; }
    // Makes the document and temporary folders and empties the temporary one.
    void setup() override;
    // The game-specified player id and the language from the document store; else the device's language.
    void restore() override;
    // The carrier may have changed while the application was away.
    void resume() override { updateCarrierInfo(); }

    // "_" become "-"; the code is checked against the language-tag form and the ISO language and
    // country lists, and problems are logged, but any non-empty code is accepted. Nullopt for none.
    static std::optional<std::string> validatedLanguageCode(const std::optional<std::string>& code);
    // A new code is announced ("ferro.notification.languageChange"); one from the game is also stored.
    void setApplicationLanguageCode(const std::optional<std::string>& code, bool fromDevice = false);
    // The first preferred language of the user, or "en-US".
    static std::string getDeviceLanguage();
    // documents (caches) + "/Ferro/" + the configuration name; temp is below the cache path.
    static std::optional<std::string> getDocumentPath();
    static std::optional<std::string> getSdkCachePath();
    static std::optional<std::string> getTempPath();
    void setGameSpecifiedPlayerId(const std::optional<std::string>& playerId);
    std::optional<std::string> getGameSpecifiedPlayerId() const;

    // What creation by the core does: language and player ids emptied, the device parameters
    // built, the carrier read.
    void initWithCore();

    static FerroApplicationEnvironment* getComponent();
    // Bundle information values; a missing one is logged at fatal level. The bundle id is kept once read.
    std::optional<std::string> getApplicationBundleId();
    std::optional<std::string> getApplicationName() const;
    std::optional<std::string> getApplicationVersion() const;
    std::optional<std::string> getApplicationLanguageCode() const;
    std::optional<std::string> getShortApplicationLanguageCode() const;
    // The locale's identifier without its keywords ("@...").
    static std::string getStandardDeviceLocale();
    std::optional<std::string> getCachePath() const;
    // Three digits of country code and three of network code.
    std::optional<std::string> getCarrier() const;
    std::optional<std::string> getCarrierName() const;
    void updateCarrierInfo();
    static std::string carrierIdFor(const std::optional<host::foundation::CellularProvider>& provider);
    std::optional<std::string> getDeviceString() const;
    std::optional<std::string> getIdentifierForAdvertiser() const;
    std::optional<std::string> getIdentifierForVendor() const;
    // Six upper-case hexadecimal pairs joined by "-"; "" when the device has no such interface.
    std::string getMACAddress() const;
    // An IPv4 address of the device, "en0"'s first; "127.0.0.1" when there is none.
    std::string getIPAddress() const;
    struct InterfaceAddress
    {
        std::string name;
        std::string ipv4; // dotted text
    };
    static std::string chooseIPAddress(const std::vector<InterfaceAddress>& addresses);
    bool getIadAttribution() const;
    std::optional<std::string> getParameter(const std::string& name) const;
    std::map<std::string, std::string> getPlayerIdMap() const;
    // An empty id removes the key.
    void setPlayerId(const std::string& playerId, const std::string& key);

private:
    void generateParameterDictionary();

    mutable std::mutex m_lock; // guards the fields below
    std::optional<std::string> m_language;
    std::optional<std::string> m_bundleId;
    std::string m_carrierID = "000000";
    std::optional<std::string> m_carrierName;
    bool m_iadAttribution = false;
    std::map<std::string, std::string> m_parameters;
    std::map<std::string, std::string> m_playerIds;
};

} // namespace Quarro::Ferro
