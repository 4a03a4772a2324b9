// The application environment's language, folders and stages.
#include "ferro/FerroBaseCore.h"
#include "ferro/FerroLog.h"
#include "ferro/FerroNotificationCenter.h"
#include "ferro/FerroPersistence.h"
#include "ferro/FerroPlatformComponents.h"
#include "foundation/Environment.h"
#include "foundation/Locale.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/utsname.h>

#include <unicode/uloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>

namespace Quarro::Ferro {

namespace {

const char* kTitle = "AppEnv";
const char* kLanguageKey = "language";
const char* kGamePlayerIdKey = "ferro_applicationenvironment_game_specified_id";

void log(int level, const std::string& message, const char* title = kTitle)
{
    FerroLog::getComponent()->write(level, title, message);
}

const std::set<std::string>& isoList(const char* const* (*source)())
{
    static std::map<const char* const* (*)(), std::set<std::string>> sLists;
    static std::mutex sLock;
    std::lock_guard<std::mutex> guard(sLock);
    auto& list = sLists[source];
    if (list.empty()) {
        for (const char* const* code = source(); code && *code; ++code) {
            list.insert(*code);
        }
    }
    return list;
}

// ICU's list leaves out codes it has replaced ("tl" by "fil"); its three-letter table still knows them.
bool isKnownLanguage(const std::string& language)
{
    if (isoList(&uloc_getISOLanguages).count(language)) {
        return true;
    }
    const char* three = language.size() == 2 ? uloc_getISO3Language(language.c_str()) : nullptr;
    return three && three[0] != '\0' && std::string(three) != language;
}

std::shared_ptr<FerroPersistence> documentStore()
{
    return FerroPersistenceService::getPersistenceForFerroComponent(FerroApplicationEnvironment::kComponentId,
                                                                    Document);
}

std::optional<std::string> sdkFolder(bool documents)
{
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    if (!environment) {
        return std::nullopt;
    }
    auto core = FerroBaseCore::current();
    const auto& folders = environment->GetFolders();
    return (documents ? folders.GetDocumentsPath() : folders.GetCachesPath()) + "/Ferro/" +
           FerroBaseCore::configurationToName(core ? core->configuration() : 3);
}

} // namespace

std::optional<std::string> FerroApplicationEnvironment::validatedLanguageCode(const std::optional<std::string>& code)
{
    if (!code || code->empty()) {
        log(300, "Language parameter is nil or empty; keeping language at previous value.");
        return std::nullopt;
    }
    std::string normalised = *code;
    std::replace(normalised.begin(), normalised.end(), '_', '-');
    static const std::regex kForm("^([a-z]{2,3})?(-([A-Z][a-z]{3}))?(-([A-Z]{2}))?(-.*)*$");
    std::smatch match;
    if (!std::regex_match(normalised, match, kForm)) {
        log(500, "Malformed language code " + normalised +
                     " cannot be validated; backend system will likely treat it as en-US.");
        return normalised;
    }
    const std::string language = match[1].str(), region = match[5].str();
    if (!language.empty() && !isKnownLanguage(language)) {
        log(500, "Unknown language field " + language + " in language code " + normalised +
                     "; backend system will likely treat it as en-US.");
    }
    if (!region.empty() && !isoList(&uloc_getISOCountries).count(region)) {
        log(500, "Unknown region field " + region + " in language code " + normalised +
                     "; backend system will likely treat it as en-US.");
    }
    return normalised;
}

void FerroApplicationEnvironment::setApplicationLanguageCode(const std::optional<std::string>& code, bool fromDevice)
{
    auto validated = validatedLanguageCode(code);
    if (!validated) {
        return;
    }
    const bool same = getApplicationLanguageCode() == validated;
    if (same && fromDevice) {
        log(200, "Setting the same language code " + *validated + ", skipping assignment.");
        return;
    }
    if (!same) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_language = *validated;
        }
        log(300, "Successfully set language code to " + *validated + ".");
        FerroNotificationCenter::defaultCenter().postNotification("ferro.notification.languageChange", nullptr);
        if (fromDevice) {
            return;
        }
    }
    if (auto store = documentStore()) {
        log(200, "Saving language data to persistence.");
        store->setValue(PlistObject(*validated), kLanguageKey);
    } else {
        log(500, "Could not get application environment persistence object to save to.");
    }
}

std::string FerroApplicationEnvironment::getDeviceLanguage()
{
    const auto languages = host::foundation::PreferredLanguages();
    return languages.empty() ? "en-US" : languages.front();
}

std::optional<std::string> FerroApplicationEnvironment::getDocumentPath()
{
    return sdkFolder(true);
}

std::optional<std::string> FerroApplicationEnvironment::getSdkCachePath()
{
    return sdkFolder(false);
}

std::optional<std::string> FerroApplicationEnvironment::getTempPath()
{
    auto cache = sdkFolder(false);
    return cache ? std::optional<std::string>(*cache + "/temp") : std::nullopt;
}

void FerroApplicationEnvironment::setup()
{
    auto documents = getDocumentPath();
    auto temp = getTempPath();
    std::error_code error;
    if (!documents || !temp || (std::filesystem::create_directories(*documents, error), error) ||
        (std::filesystem::create_directories(*temp, error), error)) {
        log(600, "Cannot create necessary folder for error " + (error ? error.message() : "no data folder"));
        return;
    }
    // Only what lies inside the folder, which stays.
    for (const auto& entry : std::filesystem::directory_iterator(*temp, error)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
        log(100, "Delete temp file " + entry.path().filename().string());
    }
}

void FerroApplicationEnvironment::restore()
{
    auto store = documentStore();
    if (!store) {
        setApplicationLanguageCode(getDeviceLanguage(), true);
        log(400, "Persistence is null - Couldn't read Game Specified Player ID or Language from Persistence",
            "ApplicationEnvironment");
        return;
    }
    if (auto id = store->getStringValue(kGamePlayerIdKey); id && !id->empty()) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_playerIds["gamePlayerId"] = *id;
        }
        log(200, "Restored Game Player ID (" + *id + ") from persistence.");
    }
    if (auto language = store->getStringValue(kLanguageKey); language && !language->empty()) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_language = *language;
        log(200, "Restored language (" + *language + ") from persistence.");
    } else {
        log(200, "Unable to restore language from persistence. Setting language to device language.");
        setApplicationLanguageCode(getDeviceLanguage(), true);
    }
}

void FerroApplicationEnvironment::setGameSpecifiedPlayerId(const std::optional<std::string>& playerId)
{
    setPlayerId(playerId.value_or(""), "gamePlayerId");
    if (auto store = documentStore()) {
        store->setValue(playerId ? std::optional<PlistObject>(*playerId) : std::nullopt, kGamePlayerIdKey);
    } else {
        log(400, "Persistence is null - Couldn't save Game Specified Player ID to Persistence",
            "ApplicationEnvironment");
    }
}

std::optional<std::string> FerroApplicationEnvironment::getGameSpecifiedPlayerId() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_playerIds.find("gamePlayerId");
    return found == m_playerIds.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void FerroApplicationEnvironment::initWithCore()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_language.reset();
        m_bundleId.reset();
        m_playerIds.clear();
        m_iadAttribution = false;
    }
    generateParameterDictionary();
    updateCarrierInfo();
}

void FerroApplicationEnvironment::generateParameterDictionary()
{
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    const auto advertising = host::foundation::GetAdvertisingIdentity();
    const std::string locale = uloc_getDefault();
    char country[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getCountry(locale.c_str(), country, sizeof country, &status);
    const auto languages = host::foundation::PreferredLanguages();

    std::map<std::string, std::string> parameters{
        {"idfa", getIdentifierForAdvertiser().value_or("")},
        {"idfv", getIdentifierForVendor().value_or("")},
        {"systemName", environment ? environment->GetProfile().systemName : ""},
        {"systemVersion", environment ? environment->GetProfile().systemVersion : ""},
        {"deviceLanguage", languages.empty() ? "" : languages.front()},
        {"deviceLocale", locale},
        {"limitAdTracking", advertising && advertising->trackingEnabled ? "false" : "true"},
        {"countryCode", U_SUCCESS(status) ? country : ""},
        {"platform", "iOS"},
    };
    if (auto attribution = host::foundation::GetNamedPasteboardText("fb_app_attribution")) {
        if (attribution->empty()) {
            log(100, "Warning :: Facebook Attribution ID is nil");
        } else {
            parameters["fbAttrId"] = *attribution;
            log(100, "Facebook Attribution ID::" + *attribution);
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_parameters = std::move(parameters);
}

std::optional<std::string> FerroApplicationEnvironment::getApplicationBundleId()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bundleId) {
            return m_bundleId;
        }
    }
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    const std::string id = environment ? environment->GetBundle().GetInfoString("CFBundleIdentifier") : "";
    if (id.empty()) {
        log(600, "Expected non-empty string for plist property BundleIdentifier.");
        return std::nullopt;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_bundleId = id;
    return id;
}

namespace {

std::optional<std::string> infoValue(const char* key, const char* property)
{
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    const std::string value = environment ? environment->GetBundle().GetInfoString(key) : "";
    if (value.empty()) {
        log(600, std::string("Expected non-empty string for plist property ") + property + ".");
        return std::nullopt;
    }
    return value;
}

std::string padded(const std::string& code)
{
    return code.size() >= 3 ? code : std::string(3 - code.size(), '0') + code;
}

} // namespace

std::optional<std::string> FerroApplicationEnvironment::getApplicationName() const
{
    return infoValue("CFBundleDisplayName", "BundleDisplayName");
}

std::optional<std::string> FerroApplicationEnvironment::getApplicationVersion() const
{
    return infoValue("CFBundleVersion", "BundleVersion");
}

std::optional<std::string> FerroApplicationEnvironment::getApplicationLanguageCode() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_language;
}

std::optional<std::string> FerroApplicationEnvironment::getShortApplicationLanguageCode() const
{
    auto language = getApplicationLanguageCode();
    return language ? std::optional<std::string>(language->substr(0, 2)) : std::nullopt;
}

std::string FerroApplicationEnvironment::getStandardDeviceLocale()
{
    const std::string locale = uloc_getDefault();
    return locale.substr(0, locale.find('@'));
}

std::optional<std::string> FerroApplicationEnvironment::getCachePath() const
{
    return sdkFolder(false);
}

std::string FerroApplicationEnvironment::carrierIdFor(const std::optional<host::foundation::CellularProvider>& provider)
{
    if (!provider) {
        return "000000";
    }
    const std::string country = provider->mobileCountryCode ? padded(*provider->mobileCountryCode) : "000";
    std::string network = "000";
    if (provider->mobileNetworkCode && !provider->mobileNetworkCode->empty()) {
        network = padded(*provider->mobileNetworkCode);
    } else if (provider->carrierName == "Verizon") {
        network = "012";
    }
    return country + network;
}

void FerroApplicationEnvironment::updateCarrierInfo()
{
    const auto provider = host::foundation::GetCellularProvider();
    const std::string id = carrierIdFor(provider);
    const auto name = provider ? provider->carrierName : std::nullopt;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_carrierID = id;
        m_carrierName = name;
    }
    log(200, "Carrier identifier [mccCode][mncCode]: " + id + " carrier name: " + name.value_or("(null)"));
}

std::optional<std::string> FerroApplicationEnvironment::getCarrier() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_carrierID;
}

std::optional<std::string> FerroApplicationEnvironment::getCarrierName() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_carrierName;
}

std::optional<std::string> FerroApplicationEnvironment::getDeviceString() const
{
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    if (environment && !environment->GetProfile().machine.empty()) {
        return environment->GetProfile().machine;
    }
    utsname name{};
    return ::uname(&name) == 0 ? std::optional<std::string>(name.machine) : std::nullopt;
}

std::optional<std::string> FerroApplicationEnvironment::getIdentifierForAdvertiser() const
{
    auto advertising = host::foundation::GetAdvertisingIdentity();
    return advertising && !advertising->identifier.empty() ? std::optional<std::string>(advertising->identifier)
                                                           : std::nullopt;
}

std::optional<std::string> FerroApplicationEnvironment::getIdentifierForVendor() const
{
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    if (!environment || environment->GetVendorIdentifier().empty()) {
        return std::nullopt;
    }
    return environment->GetVendorIdentifier();
}

std::string FerroApplicationEnvironment::getMACAddress() const
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return "";
    }
    std::string mac;
    for (const ifaddrs* entry = list; entry && mac.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || std::string(entry->ifa_name) != "en0") {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen == 6) {
            char text[18];
            std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", link->sll_addr[0], link->sll_addr[1],
                          link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
            mac = text;
        }
    }
    ::freeifaddrs(list);
    return mac;
}

std::string FerroApplicationEnvironment::chooseIPAddress(const std::vector<InterfaceAddress>& addresses)
{
    std::string chosen = "127.0.0.1";
    for (const InterfaceAddress& address : addresses) {
        if (address.ipv4 == "0.0.0.0" || address.ipv4 == "127.0.0.1") {
            continue;
        }
        if (address.name == "en0") {
            return address.ipv4;
        }
        chosen = address.ipv4;
    }
    return chosen;
}

std::string FerroApplicationEnvironment::getIPAddress() const
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return "127.0.0.1";
    }
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            addresses.push_back({entry->ifa_name, text});
        }
    }
    ::freeifaddrs(list);
    return chooseIPAddress(addresses);
}

bool FerroApplicationEnvironment::getIadAttribution() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_iadAttribution;
}

std::optional<std::string> FerroApplicationEnvironment::getParameter(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_parameters.find(name);
    return found == m_parameters.end() ? std::nullopt : std::optional<std::string>(found->second);
}

} // namespace Quarro::Ferro
