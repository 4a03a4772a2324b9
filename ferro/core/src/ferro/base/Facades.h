// Stateless faces of the SDK's platform components: each operation looks its component up again
// and converts arguments and results.
#pragma once

#include "ferro/base/SharedPointer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Quarro::Ferro {
class FerroPersistence;
}

namespace Quarro::Ferro::Base {

inline constexpr const char* kSdkName = "Ferro";
inline constexpr const char* kComponentIdPrefix = "com.quarro.ferro";
inline constexpr const char* kSdkVersion = "1.36.35.0123";

inline constexpr const char* kKeyReason = "reason";
inline constexpr const char* kKeyCause = "cause";
inline constexpr const char* kKeyResult = "result";
inline constexpr const char* kKeyError = "error";
inline constexpr const char* kKeyState = "state";
inline constexpr const char* kKeyStatus = "status";
inline constexpr const char* kKeyMode = "mode";
inline constexpr const char* kKeyAuthenticatorId = "authenticatorId";
inline constexpr const char* kKeyPidMapId = "pidMapId";
inline constexpr const char* kValueOne = "1";
inline constexpr const char* kValueZero = "0";
inline constexpr const char* kValueYes = "Y";
inline constexpr const char* kValueNo = "N";
inline constexpr const char* kAuthenticatorAnonymous = "anonymous";
inline constexpr const char* kAuthenticatorKestrun = "kestrun";
inline constexpr const char* kAuthenticatorFacebook = "facebook";

inline constexpr const char* kServerKeyDrm = "halcyx.drm";
inline constexpr const char* kServerKeyDirector = "halcyx.director";
inline constexpr const char* kServerKeyM2u = "halcyx.m2u";
inline constexpr const char* kServerKeyPns = "halcyx.pns";
inline constexpr const char* kServerKeyProduct = "halcyx.product";
inline constexpr const char* kServerKeyTracking = "halcyx.tracking";
inline constexpr const char* kServerKeyUser = "halcyx.user";
inline constexpr const char* kServerKeyGeoip = "geoip.url";
inline constexpr const char* kServerKeyS2s = "halcyx.s2s";
inline constexpr const char* kServerKeyFriends = "friends.url";
inline constexpr const char* kServerKeyAvatars = "avatars.url";
inline constexpr const char* kServerKeyKestrunCasualApp = "kestruncasualapp.url";
inline constexpr const char* kServerKeyKestrunCasualServer = "kestruncasualserver.url";
inline constexpr const char* kServerKeyAkamai = "akamai.url";
inline constexpr const char* kServerKeyRowdel = "rowdel.url";
inline constexpr const char* kServerKeyZephraGroups = "zephra.groups.url";
inline constexpr const char* kServerKeyZephraRtmHost = "zephra.rtm.host";
inline constexpr const char* kServerKeyZephraRtmUrl = "zephra.rtm.url";
inline constexpr const char* kServerKeyCyprio = "cyprio.url";

class FerroCppBase
{
public:
    // 1 "int", 2 "stage", 3 "live", 4 "custom"; 0 for none, "manual" and anything else.
    static int32_t getConfiguration();
    static std::string getReleaseVersion();
};

class FerroCppNetwork
{
public:
    enum NetworkStatus : int32_t
    {
        FERRO_NETWORK_UNKNOWN = 0,
        FERRO_NETWORK_NONE = 1,
        FERRO_NETWORK_DEAD = 2,
        FERRO_NETWORK_OK = 3
    };
    static FerroCppNetwork getComponent() { return {}; }
    int32_t getNetworkStatus() const;
    bool isNetworkWifi() const;
    void forceRedetectNetworkStatus() const;
    // "host:port", the host alone, or empty without a proxy.
    static std::string getHttpProxy();
};

class FerroCppHalcyxEnvironment
{
public:
    static FerroCppHalcyxEnvironment getComponent() { return {}; }
    std::string getServerUrlWithKey(const std::string& key) const;
    bool isDataAvailable() const;
    std::string getSellId() const;
    std::string getHalcyxId() const;
    std::string getQuarroDeviceId() const;
    std::string getQuarroHardwareId() const;
    std::string getServicesAppKey() const;
    std::string getOstrelClientId() const;
    std::string getOstrelClientSecret() const;
    int32_t getTrackingPostInterval() const;
    bool isFeatureDisabled(const std::string& feature) const;
};

class FerroCppHalcyxIdManager
{
public:
    static FerroCppHalcyxIdManager getComponent() { return {}; }
    std::string getHalcyxId() const;
};

class FerroCppPersistence
{
public:
    explicit FerroCppPersistence(std::shared_ptr<FerroPersistence> persistence);
    // False, empty or nothing when there is no store (the id was refused).
    bool isValid() const;
    bool hasKey(const std::string& key) const;
    void setValue(const std::string& key, const std::string& value) const;
    std::string getStringValue(const std::string& key) const;
    bool getBoolValue(const std::string& key) const;
    void setBackUp(bool backUp) const;
    void synchronize() const;

private:
    FerroPersistence* store() const;
    SharedPointer<std::shared_ptr<FerroPersistence>> m_persistence;
};

class FerroCppPersistenceService
{
public:
    enum Location : int32_t
    {
        Documents = 0,
        Caches = 1,
        Temporary = 2,
        Keychain = 3
    };
    static FerroCppPersistenceService getComponent() { return {}; }
    FerroCppPersistence getPersistenceForFerroComponent(const std::string& componentId, int32_t location) const;
};

class FerroCppKeychainUtility
{
public:
    // True and value set when the item exists; value untouched otherwise.
    static bool read(const std::string& accessGroup, const std::string& identifier, std::string& value);
    static bool write(const std::string& accessGroup, const std::string& identifier, const std::string& value);
};

class FerroCppWebView
{
public:
    static void showAuthView(const std::string& startUrl, const std::string& redirectUrl,
                             std::function<void(const std::string& url)> callback);
};

class FerroCppTracking
{
public:
    static bool isAvailable();
    static void logEvent(const std::string& eventType, const std::map<std::string, std::string>& parameters);
    static void addCustomSessionValue(const std::string& key, const std::string& value);
};

class FerroCppApplicationEnvironment
{
public:
    static FerroCppApplicationEnvironment getComponent() { return {}; }

    std::string getApplicationBundleId() const;
    std::string getApplicationName() const;
    std::string getApplicationVersion() const;
    std::string getApplicationLanguageCode() const;
    std::string getShortApplicationLanguageCode() const;
    std::string getCachePath() const;
    std::string getCarrier() const;
    std::string getDeviceString() const;
    std::map<std::string, std::string> getPlayerIdMap() const;
    bool getIadAttribution() const;
    std::string getParameter(const std::string& name) const;
    std::string getIdentifierForAdvertiser() const;
    std::string getIdentifierForVendor() const;

    // Refuses the identity layer's own keys "persona" and "ostrel" (warning, nothing stored).
    void setPlayerId(const std::string& key, const std::string& playerId) const;
    // Any key, unchecked; the identity service's way to set its own keys.
    void setPlayerIdInternal(const std::string& key, const std::string& value) const;
};

} // namespace Quarro::Ferro::Base
