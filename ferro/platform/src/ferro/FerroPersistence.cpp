#include "ferro/FerroPersistence.h"

#include "ferro/FerroKeychain.h"
#include "ferro/FerroLog.h"
#include "foundation/Environment.h"
#include "foundation/Folders.h"
#include "uikit/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarro::Ferro {

namespace {

using host::foundation::PlistBytes;
using host::foundation::PlistDictionary;

const char* kTitle = "Persistence";
const char* kServiceTitle = "PersistenceService";
// Stores are small records; a bigger file is damage, not a store.
constexpr size_t kMaxFileBytes = 64u << 20;

void log(int level, const std::string& message, const char* title = kTitle)
{
    FerroLog::getComponent()->write(level, title, message);
}

std::optional<PlistBytes> readBytes(const std::string& identifier, int32_t storage, const std::string& accessGroup)
{
    if (storage == Keychain) {
        if (!FerroKeychainWrapper::existsWithIdentifier(identifier, accessGroup)) {
            return std::nullopt;
        }
        return FerroKeychainWrapper::readDataWithIdentifier(identifier, accessGroup);
    }
    auto path = FerroPersistence::getPersistencePath(identifier, storage);
    std::string bytes, error;
    if (!path || ::access(path->c_str(), F_OK) != 0 ||
        !host::foundation::ReadFile(*path, &bytes, &error, kMaxFileBytes)) {
        return std::nullopt;
    }
    return PlistBytes(bytes.begin(), bytes.end());
}

} // namespace

FerroPersistence::FerroPersistence(std::string identifier, int32_t storage, std::shared_ptr<FerroEncryptor> encryptor,
                                   std::string accessGroup)
    : m_identifier(std::move(identifier)), m_storage(storage), m_encryptor(std::move(encryptor)),
      m_keychainAccessGroup(std::move(accessGroup))
{}

FerroPersistence::~FerroPersistence()
{
    clearSynchronizeTimer();
}

std::shared_ptr<FerroPersistence> FerroPersistence::copyOf(FerroPersistence& source, const std::string& identifier)
{
    std::lock_guard<std::recursive_mutex> guard(source.m_lock);
    auto copy = std::make_shared<FerroPersistence>(identifier, source.m_storage, source.m_encryptor, "");
    copy->m_content = source.m_content;
    copy->m_encryption = source.m_encryption;
    copy->m_backUp = source.m_backUp;
    copy->flagChange();
    return copy;
}

std::optional<std::string> FerroPersistence::persistenceStorageToName(int32_t storage)
{
    static const char* kNames[] = {"document", "cache", "temp", "keychain"};
    if (storage < 0 || storage > 3) {
        return std::nullopt;
    }
    return kNames[storage];
}

std::string FerroPersistence::storageName() const
{
    return persistenceStorageToName(m_storage).value_or("(null)");
}

std::optional<std::string> FerroPersistence::getPersistencePath(const std::string& identifier, int32_t storage)
{
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    if (!environment || storage < Document || storage > Temp) {
        return std::nullopt;
    }
    const auto& folders = environment->GetFolders();
    const std::string& base = storage == Document ? folders.GetDocumentsPath()
                              : storage == Cache  ? folders.GetCachesPath()
                                                  : folders.GetTemporaryPath();
    const std::string folder = base + "/persistence";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    // The identifier names a file inside the folder, never another folder.
    std::string name = identifier;
    std::replace(name.begin(), name.end(), '/', '_');
    if (name == "." || name == "..") {
        name = "_" + name;
    }
    return folder + "/" + name + ".dat";
}

bool FerroPersistence::existsWithIdentifier(const std::string& identifier, int32_t storage,
                                            const std::string& accessGroup)
{
    if (storage == Keychain) {
        return FerroKeychainWrapper::existsWithIdentifier(identifier, accessGroup);
    }
    auto path = getPersistencePath(identifier, storage);
    return path && ::access(path->c_str(), F_OK) == 0;
}

bool FerroPersistence::hasKey(const std::string& key) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_content.count(key) != 0;
}

void FerroPersistence::putValue(const PlistObject& value, const std::string& key)
{
    auto blob = host::foundation::ArchiveRootObject(value);
    if (!blob) {
        log(200, "Value " + std::string("(unarchivable)") + " does not conform to protocol");
        log(600, "Cannot archive value; must conform to NSCoding protocol");
        return;
    }
    auto found = m_content.find(key);
    if (found != m_content.end() && found->second == *blob) {
        return;
    }
    m_content[key] = std::move(*blob);
    flagChange();
}

void FerroPersistence::setValue(std::optional<PlistObject> value, const std::string& key)
{
    if (key.empty()) {
        log(200, "Key " + key + " is invalid");
        log(600, "Cannot accept an invalid string as key");
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!value) {
        if (m_content.erase(key) != 0) {
            flagChange();
        }
        return;
    }
    putValue(*value, key);
}

std::optional<PlistObject> FerroPersistence::getValue(const std::string& key) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto found = m_content.find(key);
    if (found == m_content.end()) {
        return std::nullopt;
    }
    return host::foundation::UnarchiveRootObject(found->second);
}

std::optional<std::string> FerroPersistence::getStringValue(const std::string& key) const
{
    auto value = getValue(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* text = value->As<std::string>()) {
        return *text;
    }
    log(200, "Value is not a string");
    log(600, "Invalid value type for getStringValue call");
    return std::nullopt;
}

bool FerroPersistence::getBoolValue(const std::string& key) const
{
    auto value = getValue(key);
    if (!value) {
        return false;
    }
    if (const bool* b = value->As<bool>()) {
        return *b;
    }
    if (const int64_t* i = value->As<int64_t>()) {
        return *i != 0;
    }
    if (const double* d = value->As<double>()) {
        return *d != 0;
    }
    if (const auto* text = value->As<std::string>()) {
        std::string lower = *text;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower == "1" || lower == "yes" || lower == "true";
    }
    log(200, "Value is not a number");
    log(600, "Invalid value type for getBoolValue call");
    return false;
}

void FerroPersistence::addEntriesFromDictionary(const PlistDictionary& entries)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (const auto& [key, value] : entries) {
        if (key.empty()) {
            log(200, "Key " + key + " is invalid");
            log(500, "Invalid key in FerroPersistenceImpl::addEntriesInDictionary, not a string, skip it");
        } else if (value.IsNull()) {
            log(200, "Value (null) is invalid for key " + key);
            log(500, "Invalid value for key in FerroPersistenceImpl::addEntriesInDictionary, expect conforming "
                     "NSCoding protocol, skip it");
        } else {
            putValue(value, key);
        }
    }
}

void FerroPersistence::flagChange()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_changed = true;
    clearSynchronizeTimer();
    // Every change postpones the write: a burst of changes is written once.
    if (host::uikit::MainRunLoop* loop = host::uikit::MainRunLoop::Current()) {
        std::weak_ptr<FerroPersistence> weak = weak_from_this();
        m_synchronizeTimer = loop->AddTimer(kSynchronizeDelay, false, [weak] {
            if (auto store = weak.lock()) {
                store->synchronize();
            }
        });
    }
}

void FerroPersistence::clearSynchronizeTimer()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_synchronizeTimer != 0) {
        if (host::uikit::MainRunLoop* loop = host::uikit::MainRunLoop::Current()) {
            loop->InvalidateTimer(m_synchronizeTimer);
        }
        m_synchronizeTimer = 0;
    }
}

void FerroPersistence::synchronize()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_changed) {
        return;
    }
    if (m_storage != Keychain) {
        clearSynchronizeTimer();
    }
    savePersistenceData();
}

bool FerroPersistence::savePersistenceData()
{
    const std::string where = "id[" + m_identifier + "] in storage " + storageName();
    host::foundation::KeyedArchiver archiver;
    archiver.EncodeInt("version", kVersion);
    archiver.EncodeBool("ecryption", m_encryption);
    archiver.EncodeBool("backUp", m_backUp);
    PlistDictionary content;
    for (const auto& [key, blob] : m_content) {
        content.emplace_back(key, blob);
    }
    if (m_encryption) {
        auto plain = host::foundation::ArchiveRootObject(content);
        auto blob = plain && m_encryptor ? m_encryptor->encrypt(*plain) : std::nullopt;
        if (!blob) {
            log(500, "Cannot save persistence data for error could not encipher the content");
            return false;
        }
        archiver.EncodeObject("*content", *blob);
    } else {
        archiver.EncodeObject("content", content);
    }
    const PlistBytes bytes = archiver.Finish();
    bool written = false;
    if (m_storage == Keychain) {
        written = FerroKeychainWrapper::writeData(bytes, m_identifier, m_keychainAccessGroup);
    } else if (auto path = getPersistencePath(m_identifier, m_storage)) {
        // Only a new document file is marked; later writes leave what the user or game set alone.
        const bool isNew = m_storage == Document && !m_backUp && ::access(path->c_str(), F_OK) != 0;
        std::string error;
        written = host::foundation::WriteFileAtomically(*path, std::string(bytes.begin(), bytes.end()), &error);
        if (isNew) {
            markBackUp(*path, m_backUp);
        }
    }
    if (!written) {
        log(500, "Fail to save persistence file for " + where);
        return false;
    }
    m_changed = false;
    log(200, "Synchronize persistence for " + where);
    return true;
}

void FerroPersistence::restore()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    loadPersistenceData();
}

void FerroPersistence::loadPersistenceData()
{
    const std::string where = "id[" + m_identifier + "] from storage " + storageName();
    m_content.clear();
    auto bytes = readBytes(m_identifier, m_storage, m_keychainAccessGroup);
    if (!bytes) {
        log(200, "No persistence file for " + where + " to restore");
        return;
    }
    host::foundation::KeyedUnarchiver unarchiver;
    std::string error;
    std::optional<PlistObject> content;
    if (unarchiver.Open(bytes->data(), bytes->size(), &error)) {
        const int64_t version = unarchiver.DecodeInt("version").value_or(0);
        if (version != kVersion) {
            log(300, "Incompatible persistence data with version " + std::to_string(version) + " found for " + where +
                         ", expect version " + std::to_string(kVersion) + ", skip it");
            return;
        }
        m_encryption = unarchiver.DecodeBool("ecryption").value_or(false);
        m_backUp = unarchiver.DecodeBool("backUp").value_or(false);
        if (m_encryption) {
            auto blob = unarchiver.DecodeObject("*content", &error);
            const PlistBytes* cipher = blob ? blob->As<PlistBytes>() : nullptr;
            // Bytes that do not decipher and unpad are refused, never taken as content.
            auto plain = cipher && m_encryptor ? m_encryptor->decrypt(*cipher) : std::nullopt;
            if (!plain) {
                error = cipher ? "the content does not decipher" : "no enciphered content";
            } else {
                content = host::foundation::UnarchiveRootObject(*plain, &error);
            }
        } else {
            content = unarchiver.DecodeObject("content", &error);
        }
    }
    if (!content && !error.empty()) {
        log(500, "Cannot read persistence data for error " + error);
    }
    const auto* dictionary = content ? content->As<PlistDictionary>() : nullptr;
    bool valid = dictionary != nullptr;
    for (size_t i = 0; valid && i < dictionary->size(); ++i) {
        valid = (*dictionary)[i].second.As<PlistBytes>() != nullptr;
    }
    if (!valid) {
        log(500, "Fail to load persistence file for id[" + m_identifier + "] in storage " + storageName() +
                     ", invalid content");
        return;
    }
    for (const auto& [key, blob] : *dictionary) {
        m_content[key] = *blob.As<PlistBytes>();
    }
    log(200, "Persistence file for " + where + " restored");
}

void FerroPersistence::clean()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_content.clear();
    if (m_storage == Keychain) {
        FerroKeychainWrapper::cleanWithIdentifier(m_identifier, m_keychainAccessGroup);
        return;
    }
    auto path = getPersistencePath(m_identifier, m_storage);
    if (path && ::access(path->c_str(), F_OK) == 0 && ::unlink(path->c_str()) != 0) {
        log(500, "Fail to clean persistence file for id[" + m_identifier + "] in storage " + storageName());
    }
}

bool FerroPersistence::encryption() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_encryption;
}

bool FerroPersistence::backUp() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_backUp;
}

bool FerroPersistence::isChanged() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_changed;
}

void FerroPersistence::setEncryption(bool encryption)
{
    if (m_storage == Keychain) {
        log(600, "Error: Encryption flag not supported for storage: " + storageName());
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (encryption != m_encryption) {
        m_encryption = encryption;
        flagChange();
    }
}

void FerroPersistence::setBackUp(bool backUp)
{
    if (m_storage != Document) {
        log(600, "Error: Backup flag not supported for storage: " + storageName());
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_backUp = backUp;
    if (auto path = getPersistencePath(m_identifier, m_storage); path && ::access(path->c_str(), F_OK) == 0) {
        markBackUp(*path, backUp);
    }
}

void FerroPersistence::markBackUp(const std::string& path, bool backUp) const
{
    host::foundation::Environment* environment = host::foundation::Environment::Current();
    std::string error = "no application environment";
    if (!environment || !environment->GetFolders().SetExcludedFromBackup(path, !backUp, &error)) {
        log(500, "Couldn't set exclude from backup flag on persistence id[" + m_identifier + "]. Error: " + error);
    }
}

void FerroPersistence::merge(FerroPersistence& source, int32_t policy)
{
    if (&source == this) {
        return;
    }
    std::scoped_lock guard(m_lock, source.m_lock);
    switch (policy) {
    case Override:
        m_content = source.m_content;
        break;
    case SourceFirst:
        for (const auto& [key, blob] : source.m_content) {
            m_content[key] = blob;
        }
        break;
    case TargetFirst:
        m_content.insert(source.m_content.begin(), source.m_content.end());
        break;
    default:
        break;
    }
}

// ---- The service ----

void FerroPersistenceServiceImpl::setup()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_persistences.clear();
    m_encryptor = std::make_shared<FerroEncryptor>();
    const Json::Value group = FerroBase::objectForInfoDictionaryKey("FerroKeychainAccessGroup");
    m_keychainAccessGroup = group.isString() ? group.asString() : "";
    if (m_keychainAccessGroup.empty()) {
        log(400,
            "Warning: No entry for \"FerroKeychainAccessGroup\" in main bundle. Keychain persistence won't be shared "
            "across apps.",
            kServiceTitle);
    }
}

void FerroPersistenceServiceImpl::teardown()
{
    synchronize();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_persistences.clear();
}

std::shared_ptr<FerroEncryptor> FerroPersistenceServiceImpl::encryptor()
{
    // Used before the SDK's set-up (the bridge layer may ask early): made on first need.
    if (!m_encryptor) {
        m_encryptor = std::make_shared<FerroEncryptor>();
    }
    return m_encryptor;
}

std::shared_ptr<FerroPersistence> FerroPersistenceServiceImpl::loadPersistenceById(const std::string& identifier,
                                                                                   int32_t storage)
{
    const std::string key = identifier + "-" + std::to_string(storage);
    auto found = m_persistences.find(key);
    if (found != m_persistences.end()) {
        return found->second;
    }
    if (!FerroPersistence::existsWithIdentifier(identifier, storage, m_keychainAccessGroup)) {
        return nullptr;
    }
    auto store = std::make_shared<FerroPersistence>(identifier, storage, encryptor(), m_keychainAccessGroup);
    store->restore();
    m_persistences[key] = store;
    return store;
}

std::shared_ptr<FerroPersistence> FerroPersistenceServiceImpl::getPersistence(const std::string& identifier,
                                                                              int32_t storage)
{
    if (identifier.empty() || !FerroPersistence::persistenceStorageToName(storage)) {
        log(600, "Invalid identifier " + identifier + " for persistence", kServiceTitle);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (auto store = loadPersistenceById(identifier, storage)) {
        return store;
    }
    auto store = std::make_shared<FerroPersistence>(identifier, storage, encryptor(), m_keychainAccessGroup);
    m_persistences[identifier + "-" + std::to_string(storage)] = store;
    return store;
}

void FerroPersistenceServiceImpl::cleanPersistenceReference(const std::string& identifier, int32_t storage)
{
    if (identifier.empty()) {
        log(600, "Invalid identifier " + identifier + " for persistence", kServiceTitle);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_persistences.erase(identifier + "-" + std::to_string(storage));
}

void FerroPersistenceServiceImpl::migratePersistence(const std::string& from, int32_t storage, const std::string& to,
                                                     int32_t policy)
{
    if (from.empty() || to.empty()) {
        log(600, "Invalid identifiers " + from + " or " + to + " for persistence", kServiceTitle);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const std::string targetKey = to + "-" + std::to_string(storage);
    if (auto source = loadPersistenceById(from, storage)) {
        if (auto target = loadPersistenceById(to, storage)) {
            target->merge(*source, policy);
        } else {
            auto copy = FerroPersistence::copyOf(*source, to);
            m_persistences[targetKey] = copy;
            copy->synchronize();
        }
        return;
    }
    if (policy == Override) {
        auto found = m_persistences.find(targetKey);
        auto target = found != m_persistences.end()
                          ? found->second
                          : std::make_shared<FerroPersistence>(to, storage, encryptor(), m_keychainAccessGroup);
        m_persistences.erase(targetKey);
        target->clean();
    }
}

void FerroPersistenceServiceImpl::synchronize()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (const auto& [key, store] : m_persistences) {
        store->synchronize();
    }
}

size_t FerroPersistenceServiceImpl::cachedCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_persistences.size();
}

std::shared_ptr<FerroPersistenceServiceImpl> FerroPersistenceService::getComponent()
{
    static auto sService = std::make_shared<FerroPersistenceServiceImpl>();
    return sService;
}

std::shared_ptr<FerroPersistence> FerroPersistenceService::getAppPersistence(int32_t storage)
{
    return getComponent()->getPersistence("[APPLICATION]", storage);
}

std::shared_ptr<FerroPersistence>
FerroPersistenceService::getPersistenceForFerroComponent(const std::string& componentId, int storage)
{
    if (componentId.empty() || !FerroPersistence::persistenceStorageToName(storage)) {
        log(600, "Invalid componentId " + componentId + " for component persistence", kServiceTitle);
        return nullptr;
    }
    return getComponent()->getPersistence("[COMPONENT]" + componentId, storage);
}

void FerroPersistenceService::cleanPersistenceReferenceForFerroComponent(const std::string& componentId, int storage)
{
    if (componentId.empty()) {
        log(600, "Invalid componentId " + componentId + " for component persistence", kServiceTitle);
        return;
    }
    getComponent()->cleanPersistenceReference("[COMPONENT]" + componentId, storage);
}

} // namespace Quarro::Ferro
