// The tuning manager: every published tuning file, read once, its records filed by id.
#pragma once

#include "core_plus/Signal.h"
#include "gameplay/managers/TuningCategories.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Pallo {

struct TuningIdHash
{
    size_t operator()(Schema::TuningId id) const noexcept { return static_cast<size_t>(id); }
};

// Everything handed out points into the manager's file buffers and lives exactly as long as
// the manager: Destroy and every reload free it all at once. Game thread only, no locks.
class TuningManager
{
public:
    // Iteration order of a category map is the unordered map's own; derived steps that walk
    // a map in order depend on it, so it must not change between a load and its readers.
    using CategoryMap = std::unordered_map<Schema::TuningId, const flatbuffers::Table*, TuningIdHash>;
    // 32-bit FNV-1 of a relative path -> the ids that file defined, ascending.
    using FileIndex = std::unordered_map<uint32_t, std::set<Schema::TuningId>>;
    // Relative paths, byte order.
    using FileNameSet = std::set<std::string>;
    using FileBuffer = std::vector<uint8_t>;
    // Venue records by their 32-bit id, ascending.
    using VenueMap = std::map<Schema::TuningId, const Schema::VenueData*>;

    static constexpr const char* kTuningRoot = "/published/flatbuffers/";

    // Destroys the current manager (signalling null), builds and loads a new one with
    // mode (0 reduced, anything else full; 1 also creates the content-unlock helper) and
    // signals again with it.
    static void CreateOrReload(uint32_t mode);
    // Destroys the content-unlock helper and the manager; signals only when a manager existed.
    static void Destroy();
    static TuningManager* GetInstance();
    // Dispatched after every creation and destruction; listeners read GetInstance.
    static Signal& OnTuningChanged();

    TuningManager(const TuningManager&) = delete;
    TuningManager& operator=(const TuningManager&) = delete;

    uint32_t GetLoadMode() const { return mLoadMode; }

    // The bytes of one file below the tuning root, read on first request; empty when it
    // cannot be read (the next request tries again).
    const FileBuffer& GetFileBuffer(const std::string& relativePath);

    // One category folder: every entry whose name contains ".bin" is read, verified as the
    // row's holder, and its records filed under their ids (a later record replaces an
    // earlier one). names is filled only when index is given too.
    void LoadTuningCategory(TuningCategory category, CategoryMap& map, FileNameSet* names, FileIndex* index);
    // One category file; returns its holder, or null when the file is missing or malformed.
    const flatbuffers::Table* InsertTuningEntry(const std::string& relativePath, const TuningCategoryRow& row,
                                                CategoryMap& map, FileIndex* index);

    const CategoryMap& GetCategoryMap(TuningCategory category) const
    {
        return mCategoryMaps[static_cast<size_t>(category)];
    }

    template <class Record>
    const Record* Find(Schema::TuningId id) const
    {
        const CategoryMap& map = GetCategoryMap(TuningCategoryOf<Record>::kValue);
        const auto it = map.find(id);
        return it == map.end() ? nullptr : reinterpret_cast<const Record*>(it->second);
    }

    template <class Root>
    const Root* GetSingle() const
    {
        return static_cast<const Root*>(mSingleFiles[static_cast<size_t>(TuningSingleFileOf<Root>::kValue)]);
    }

    const FileIndex& GetFileIdsByPathHash() const { return mFileIdsByPathHash; }
    const FileNameSet& GetCatalogItemFileNames() const { return mCatalogItemFileNames; }
    const FileNameSet& GetWishListFileNames() const { return mWishListFileNames; }
    const VenueMap& GetVenueMap() const { return mVenueMap; }

    // The relative path of the store-catalogue file that defined id, or null.
    const std::string* FindCatalogItemFilePath(Schema::TuningId id) const;

    // Hash of a relative path for the file index: 32-bit FNV-1, bytes as they are.
    static uint32_t HashRelativePath(const std::string& relativePath);

private:
    explicit TuningManager(uint32_t mode);
    ~TuningManager();

    struct FileEntry
    {
        FileBuffer mBytes;
        bool (*mVerifiedAs)(const uint8_t*, size_t) = nullptr; // the check last run, if any
        bool mValid = false;
    };

    void LoadAll();
    void LoadSingleFile(TuningSingleFile file);
    // The root of a file checked with verify (once per file and check); null when missing
    // or malformed, which is logged the first time.
    const uint8_t* GetVerifiedFile(const std::string& relativePath, bool (*verify)(const uint8_t*, size_t));

    uint32_t mLoadMode = 0;
    // Node-based, so buffers never move while later files are added.
    std::unordered_map<std::string, FileEntry> mFileBuffers;
    FileIndex mFileIdsByPathHash;
    std::array<CategoryMap, kTuningCategoryCount> mCategoryMaps;
    FileNameSet mCatalogItemFileNames;
    FileNameSet mWishListFileNames;
    VenueMap mVenueMap;
    std::array<const void*, kTuningSingleFileCount> mSingleFiles{};
};

} // namespace Pallo
