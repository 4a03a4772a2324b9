// Persistence stores: a component's (or the application's) key-value store of archivable values,
// kept whole in one keyed-archive file (or keychain item), optionally enciphered, and written
// half a second after its last change. The service hands out one shared store per identifier and
// storage, writes changed stores at suspend and teardown and migrates stores.
#pragma once

#include "ferro/FerroBase.h"
#include "ferro/FerroEncryptor.h"
#include "foundation/KeyedArchive.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Quarro::Ferro {

enum FerroPersistenceStorage : int32_t
{
    Document = 0,
    Cache = 1,
    Temp = 2,
    Keychain = 3,
};

enum FerroPersistenceMergePolicy : int32_t
{
    Override = 0,
    SourceFirst = 1,
    TargetFirst = 2,
};

using host::foundation::PlistObject;

class FerroPersistence : public std::enable_shared_from_this<FerroPersistence>
{
public:
    static constexpr int64_t kVersion = 101;
    // Seconds from the last change to the write.
    static constexpr double kSynchronizeDelay = 0.5;

    // An empty store; nothing is read.
    FerroPersistence(std::string identifier, int32_t storage, std::shared_ptr<FerroEncryptor> encryptor,
                     std::string accessGroup);
    // A copy of the source's entries and flags under a new identifier, marked changed.
    static std::shared_ptr<FerroPersistence> copyOf(FerroPersistence& source, const std::string& identifier);
    ~FerroPersistence();

    bool hasKey(const std::string& key) const;
    // Nothing removes the key. An empty key or a null value (fatal line) is refused.
    void setValue(std::optional<PlistObject> value, const std::string& key);
    // A fresh copy decoded from the stored archive; nullopt when absent or undecodable.
    std::optional<PlistObject> getValue(const std::string& key) const;
    std::optional<std::string> getStringValue(const std::string& key) const;
    // Numbers and booleans; the bridge layer's strings "1", "YES" and "true" (any case) read as true too.
    bool getBoolValue(const std::string& key) const;
    // Skips (error lines) entries with an empty key or a null value.
    void addEntriesFromDictionary(const host::foundation::PlistDictionary& entries);
    // Empties the store and deletes its file or keychain item.
    void clean();
    // Writes the store now when it has changed.
    void synchronize();

    const std::string& identifier() const { return m_identifier; }
    int32_t storage() const { return m_storage; }
    bool encryption() const;
    bool backUp() const;
    bool isChanged() const;
    // Not for keychain storage.
    void setEncryption(bool encryption);
    // Document storage only.
    void setBackUp(bool backUp);

    void merge(FerroPersistence& source, int32_t policy);
    // Loads the file or keychain item; a missing, foreign or damaged one leaves the store empty.
    void restore();

    // folder + "/persistence/" + identifier + ".dat" for the file storages (the folder is made
    // when missing); nullopt for keychain and unknown storages or when there is no folder.
    static std::optional<std::string> getPersistencePath(const std::string& identifier, int32_t storage);
    static bool existsWithIdentifier(const std::string& identifier, int32_t storage, const std::string& accessGroup);
    // "document", "cache", "temp", "keychain"; nullopt for others.
    static std::optional<std::string> persistenceStorageToName(int32_t storage);

private:
    void putValue(const PlistObject& value, const std::string& key); // holds m_lock
    void flagChange();
    void clearSynchronizeTimer(); // holds m_lock
    void loadPersistenceData();   // holds m_lock
    bool savePersistenceData();   // holds m_lock
    // Marks the file as excluded from backup unless backUp; a failure is logged.
    void markBackUp(const std::string& path, bool backUp) const;
    std::string storageName() const;

    mutable std::recursive_mutex m_lock; // guards every field below
    std::map<std::string, host::foundation::PlistBytes> m_content;
    std::string m_identifier;
    int32_t m_storage;
    std::shared_ptr<FerroEncryptor> m_encryptor;
    bool m_encryption = false;
    bool m_backUp = false;
    bool m_changed = false;
    uint64_t m_synchronizeTimer = 0;
    std::string m_keychainAccessGroup;
};

class FerroPersistenceServiceImpl : public FerroComponent
{
public:
    static constexpr const char* kComponentId = "com.quarro.ferro.persistence";
    std::string getComponentId() const override { return kComponentId; }
    void setup() override;
    void suspend() override { synchronize(); }
    void teardown() override;

    std::shared_ptr<FerroPersistence> getPersistence(const std::string& identifier, int32_t storage);
    void cleanPersistenceReference(const std::string& identifier, int32_t storage);
    void migratePersistence(const std::string& from, int32_t storage, const std::string& to, int32_t policy);
    void synchronize();
    size_t cachedCount() const;

private:
    std::shared_ptr<FerroPersistence> loadPersistenceById(const std::string& identifier, int32_t storage);
    std::shared_ptr<FerroEncryptor> encryptor();

    mutable std::recursive_mutex m_lock; // taken before any store's lock; guards the fields below
    std::map<std::string, std::shared_ptr<FerroPersistence>> m_persistences;
    std::shared_ptr<FerroEncryptor> m_encryptor;
    std::string m_keychainAccessGroup;
};

class FerroPersistenceService
{
public:
    // The one service: the core registers it among its base components.
    static std::shared_ptr<FerroPersistenceServiceImpl> getComponent();
    static std::shared_ptr<FerroPersistence> getAppPersistence(int32_t storage);
    // Storage 0 documents, 1 caches, 2 temporary, 3 keychain. Null (fatal line) for an empty id
    // or an unknown storage.
    static std::shared_ptr<FerroPersistence> getPersistenceForFerroComponent(const std::string& componentId,
                                                                             int storage);
    static void cleanPersistenceReferenceForFerroComponent(const std::string& componentId, int storage);
};

} // namespace Quarro::Ferro
