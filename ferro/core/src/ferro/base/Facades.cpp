#include "ferro/base/Facades.h"

#include "ferro/FerroPlatformComponents.h"
#include "ferro/base/BridgeConversions.h"
#include "ferro/base/Log.h"
#include "foundation/Log.h"

namespace Quarro::Ferro::Base {

namespace {
std::string text(const std::optional<std::string>& value)
{
    return value.value_or(std::string());
}
} // namespace

int32_t FerroCppBase::getConfiguration()
{
    const int configuration = FerroBase::getConfiguration();
    return configuration >= 1 && configuration <= 4 ? configuration : 0;
}

std::string FerroCppBase::getReleaseVersion()
{
    return kSdkVersion;
}

int32_t FerroCppNetwork::getNetworkStatus() const
{
    return FerroNetwork::getComponent()->getNetworkStatus();
}

bool FerroCppNetwork::isNetworkWifi() const
{
    return FerroNetwork::getComponent()->isNetworkWifi();
}

void FerroCppNetwork::forceRedetectNetworkStatus() const
{
    FerroNetwork::getComponent()->forceRedetectNetworkStatus();
}

std::string FerroCppNetwork::getHttpProxy()
{
    return text(FerroNetwork::getHttpProxy());
}

std::string FerroCppHalcyxEnvironment::getServerUrlWithKey(const std::string& key) const
{
    return text(FerroHalcyxEnvironment::getComponent()->getServerUrlWithKey(key));
}
bool FerroCppHalcyxEnvironment::isDataAvailable() const
{
    return FerroHalcyxEnvironment::getComponent()->isDataAvailable();
}
std::string FerroCppHalcyxEnvironment::getSellId() const
{
    return text(FerroHalcyxEnvironment::getComponent()->getSellId());
}
std::string FerroCppHalcyxEnvironment::getHalcyxId() const
{
    return text(FerroHalcyxEnvironment::getComponent()->getHalcyxId());
}
std::string FerroCppHalcyxEnvironment::getQuarroDeviceId() const
{
    return text(FerroHalcyxEnvironment::getComponent()->getQuarroDeviceId());
}
std::string FerroCppHalcyxEnvironment::getQuarroHardwareId() const
{
    return text(FerroHalcyxEnvironment::getComponent()->getQuarroHardwareId());
}
std::string FerroCppHalcyxEnvironment::getServicesAppKey() const
{
    return text(FerroHalcyxEnvironment::getComponent()->getServicesAppKey());
}
std::string FerroCppHalcyxEnvironment::getOstrelClientId() const
{
    return text(FerroHalcyxEnvironment::getComponent()->getOstrelClientId());
}
std::string FerroCppHalcyxEnvironment::getOstrelClientSecret() const
{
    return text(FerroHalcyxEnvironment::getComponent()->getOstrelClientSecret());
}
int32_t FerroCppHalcyxEnvironment::getTrackingPostInterval() const
{
    return FerroHalcyxEnvironment::getComponent()->getTrackingPostInterval();
}
bool FerroCppHalcyxEnvironment::isFeatureDisabled(const std::string& feature) const
{
    return FerroHalcyxEnvironment::getComponent()->isFeatureDisabled(feature);
}

std::string FerroCppHalcyxIdManager::getHalcyxId() const
{
    return text(FerroHalcyxIdManager::getComponent()->getHalcyxId());
}

namespace {
void releasePersistence(std::shared_ptr<FerroPersistence>* cell)
{
    delete cell;
}
} // namespace

FerroCppPersistence::FerroCppPersistence(std::shared_ptr<FerroPersistence> persistence)
    : m_persistence(new std::shared_ptr<FerroPersistence>(std::move(persistence)), releasePersistence)
{}

FerroPersistence* FerroCppPersistence::store() const
{
    return m_persistence->get();
}

bool FerroCppPersistence::isValid() const
{
    return store() != nullptr;
}

bool FerroCppPersistence::hasKey(const std::string& key) const
{
    return store() && store()->hasKey(key);
}

void FerroCppPersistence::setValue(const std::string& key, const std::string& value) const
{
    if (store()) {
        store()->setValue(value, key);
    }
}

std::string FerroCppPersistence::getStringValue(const std::string& key) const
{
    return store() ? text(store()->getStringValue(key)) : std::string();
}

bool FerroCppPersistence::getBoolValue(const std::string& key) const
{
    return store() && store()->getBoolValue(key);
}

void FerroCppPersistence::setBackUp(bool backUp) const
{
    if (store()) {
        store()->setBackUp(backUp);
    }
}

void FerroCppPersistence::synchronize() const
{
    if (store()) {
        store()->synchronize();
    }
}

FerroCppPersistence FerroCppPersistenceService::getPersistenceForFerroComponent(const std::string& componentId,
                                                                                int32_t location) const
{
    return FerroCppPersistence(FerroPersistenceService::getPersistenceForFerroComponent(componentId, location));
}

bool FerroCppKeychainUtility::read(const std::string& accessGroup, const std::string& identifier, std::string& value)
{
    auto stored = FerroKeychainUtility::readWithIdentifier(identifier, accessGroup);
    if (!stored) {
        return false;
    }
    value = *stored;
    return true;
}

bool FerroCppKeychainUtility::write(const std::string& accessGroup, const std::string& identifier,
                                    const std::string& value)
{
    return FerroKeychainUtility::write(value, identifier, accessGroup);
}

void FerroCppWebView::showAuthView(const std::string& startUrl, const std::string& redirectUrl,
                                   std::function<void(const std::string& url)> callback)
{
    if (!callback) {
        Log::write(Log::Error, "FerroCppWebView", "showAuthView needs a completion callback");
        return;
    }
    FerroWebView view;
    view.showAuthView(startUrl, redirectUrl, [callback](const std::string& url) { callback(url); });
}

namespace {
std::shared_ptr<FerroTracking> tracking()
{
    auto component = std::dynamic_pointer_cast<FerroTracking>(FerroBase::getComponent(FerroTracking::kComponentId));
    if (!component) {
        host::foundation::Log("Unable to get the FerroTracking component - has it been loaded?");
    }
    return component;
}
} // namespace

bool FerroCppTracking::isAvailable()
{
    return tracking() != nullptr;
}

void FerroCppTracking::logEvent(const std::string& eventType, const std::map<std::string, std::string>& parameters)
{
    if (auto component = tracking()) {
        component->logEvent(eventType, parameters);
    }
}

void FerroCppTracking::addCustomSessionValue(const std::string& key, const std::string& value)
{
    if (auto component = tracking()) {
        component->addCustomSessionValue(value, key);
    }
}

#define FERRO_APP_ENV_TEXT(name)                                                                                       \
    std::string FerroCppApplicationEnvironment::name() const                                                           \
    {                                                                                                                  \
        return text(FerroApplicationEnvironment::getComponent()->name());                                              \
    }
FERRO_APP_ENV_TEXT(getApplicationBundleId)
FERRO_APP_ENV_TEXT(getApplicationName)
FERRO_APP_ENV_TEXT(getApplicationVersion)
FERRO_APP_ENV_TEXT(getApplicationLanguageCode)
FERRO_APP_ENV_TEXT(getShortApplicationLanguageCode)
FERRO_APP_ENV_TEXT(getCachePath)
FERRO_APP_ENV_TEXT(getCarrier)
FERRO_APP_ENV_TEXT(getDeviceString)
FERRO_APP_ENV_TEXT(getIdentifierForAdvertiser)
FERRO_APP_ENV_TEXT(getIdentifierForVendor)
#undef FERRO_APP_ENV_TEXT

std::map<std::string, std::string> FerroCppApplicationEnvironment::getPlayerIdMap() const
{
    return FerroApplicationEnvironment::getComponent()->getPlayerIdMap();
}

bool FerroCppApplicationEnvironment::getIadAttribution() const
{
    return FerroApplicationEnvironment::getComponent()->getIadAttribution();
}

std::string FerroCppApplicationEnvironment::getParameter(const std::string& name) const
{
    return text(FerroApplicationEnvironment::getComponent()->getParameter(name));
}

void FerroCppApplicationEnvironment::setPlayerId(const std::string& key, const std::string& playerId) const
{
    if (key == "persona" || key == "ostrel") {
        Log::write(Log::Warn, "ApplicationEnvironment", "setPlayerId with key %s is not allowed", key.c_str());
        return;
    }
    setPlayerIdInternal(key, playerId);
}

void FerroCppApplicationEnvironment::setPlayerIdInternal(const std::string& key, const std::string& value) const
{
    FerroApplicationEnvironment::getComponent()->setPlayerId(value, key);
}

} // namespace Quarro::Ferro::Base
