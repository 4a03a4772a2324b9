// The application environment's language, folders and stages.
#include "ferro/FerroBaseCore.h"
#include "ferro/FerroLog.h"
#include "ferro/FerroNotificationCenter.h"
#include "ferro/FerroPersistence.h"
#include "ferro/FerroPlatformComponents.h"
#include "foundation/Environment.h"
#include "foundation/Locale.h"

#include <unicode/uloc.h>

#include <algorithm>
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
            m_values.languageCode = *validated;
            m_values.shortLanguageCode = validated->substr(0, 2);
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
        std::lock_guard<std::mutex> guard(m_lock);
        m_playerIds["gamePlayerId"] = *id;
    }
    if (auto language = store->getStringValue(kLanguageKey); language && !language->empty()) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_values.languageCode = *language;
        m_values.shortLanguageCode = language->substr(0, 2);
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

} // namespace Quarro::Ferro
