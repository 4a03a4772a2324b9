#include "gameplay/managers/TuningManager.h"

#include "core_plus/FlatBufferFileContainer.h"
#include "gameplay/ContentUnlockHelper.h"

#include "zq/VFS.h"
#include "zq/stdc/FNV.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace Pallo {

namespace {

TuningManager* gTuningManager = nullptr;
std::unique_ptr<Gameplay::ContentUnlockHelper> gContentUnlockHelper;

const flatbuffers::Table* RootTable(const uint8_t* data)
{
    return flatbuffers::GetRoot<flatbuffers::Table>(data);
}

flatbuffers::voffset_t SlotOffset(uint8_t slot)
{
    return static_cast<flatbuffers::voffset_t>(4 + 2 * slot);
}

Schema::TuningId ReadId(const flatbuffers::Table* record, const TuningCategoryRow& row)
{
    const flatbuffers::voffset_t field = SlotOffset(row.mIdSlot);
    const uint64_t id =
        row.mIdBits == 32 ? uint64_t{record->GetField<uint32_t>(field, 0)} : record->GetField<uint64_t>(field, 0);
    return static_cast<Schema::TuningId>(id);
}

} // namespace

TuningManager::TuningManager(uint32_t mode)
{
    gTuningManager = this; // the load already finds the manager it fills
    mLoadMode = mode;
}

TuningManager::~TuningManager()
{
    gTuningManager = nullptr;
}

TuningManager* TuningManager::GetInstance()
{
    return gTuningManager;
}

Signal& TuningManager::OnTuningChanged()
{
    static Signal signal;
    return signal;
}

void TuningManager::CreateOrReload(uint32_t mode)
{
    if (gTuningManager != nullptr) {
        Destroy();
    }
    auto* manager = new TuningManager(mode);
    manager->LoadAll();
    if (mode == 1 && !gContentUnlockHelper) {
        gContentUnlockHelper = std::make_unique<Gameplay::ContentUnlockHelper>();
    }
    OnTuningChanged().Dispatch();
}

void TuningManager::Destroy()
{
    gContentUnlockHelper.reset();
    if (gTuningManager == nullptr) {
        return;
    }
    // Freed buffers stay poisoned under AddressSanitizer, so a record kept across this
    // point fails loudly in the sanitizer builds instead of reading stale tuning.
    delete gTuningManager;
    OnTuningChanged().Dispatch();
}

const TuningManager::FileBuffer& TuningManager::GetFileBuffer(const std::string& relativePath)
{
    FileEntry& entry = mFileBuffers[relativePath];
    if (entry.mBytes.empty()) {
        const std::shared_ptr<FlatBufferFileContainer> container =
            FlatBufferFileContainer::Open(std::string(kTuningRoot) + relativePath);
        if (container) {
            zq::ByteVector bytes;
            FlatBufferFileContainer::ReadAll(container, bytes);
            entry.mBytes.assign(bytes.begin(), bytes.end());
            entry.mVerifiedAs = nullptr;
        }
    }
    return entry.mBytes;
}

const uint8_t* TuningManager::GetVerifiedFile(const std::string& relativePath, bool (*verify)(const uint8_t*, size_t))
{
    const FileBuffer& bytes = GetFileBuffer(relativePath);
    if (bytes.empty()) {
        return nullptr;
    }
    FileEntry& entry = mFileBuffers.find(relativePath)->second;
    if (entry.mVerifiedAs != verify) {
        entry.mVerifiedAs = verify;
        entry.mValid = verify(bytes.data(), bytes.size());
        if (!entry.mValid) {
            std::fprintf(stderr, "tuning: \"%s\" is malformed and is treated as missing\n", relativePath.c_str());
        }
    }
    return entry.mValid ? bytes.data() : nullptr;
}

uint32_t TuningManager::HashRelativePath(const std::string& relativePath)
{
    return Quarro::StdC::FNV1String32(relativePath.c_str(), Quarro::StdC::kFNV32OffsetBasis,
                                      Quarro::StdC::kFNVCaseAsIs);
}

void TuningManager::LoadTuningCategory(TuningCategory category, CategoryMap& map, FileNameSet* names, FileIndex* index)
{
    const TuningCategoryRow& row = GetTuningCategoryRow(category);
    const std::string folder = row.mFolder;
    const std::string folderPath = std::string(kTuningRoot) + folder;
    zq::VFS::Get()->ForEach(std::string_view(folderPath), [&](const auto& entryName) {
        const std::string name(entryName.c_str()); // up to the first NUL
        if (name.size() < 4 || name.find(".bin") == std::string::npos) {
            return;
        }
        const std::string relativePath = folder + "/" + name;
        if (names != nullptr && index != nullptr) {
            names->insert(relativePath); // before the read: an unreadable file is still named
        }
        InsertTuningEntry(relativePath, row, map, index);
    });
}

const flatbuffers::Table* TuningManager::InsertTuningEntry(const std::string& relativePath,
                                                           const TuningCategoryRow& row, CategoryMap& map,
                                                           FileIndex* index)
{
    const uint8_t* data = GetVerifiedFile(relativePath, row.mVerifyHolder);
    if (data == nullptr) {
        return nullptr;
    }
    const flatbuffers::Table* holder = RootTable(data);
    const auto* entries = holder->GetPointer<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::Table>>*>(
        SlotOffset(row.mEntriesSlot));
    if (entries == nullptr) {
        return holder;
    }
    std::set<Schema::TuningId>* ids = nullptr;
    if (index != nullptr) {
        // A hash already present (the same path, or a collision) keeps its first id set.
        const auto [it, inserted] = index->try_emplace(HashRelativePath(relativePath));
        ids = inserted ? &it->second : nullptr;
    }
    for (const flatbuffers::Table* record : *entries) {
        const Schema::TuningId id = ReadId(record, row);
        map[id] = record;
        if (ids != nullptr) {
            ids->insert(id);
        }
    }
    return holder;
}

void TuningManager::LoadSingleFile(TuningSingleFile file)
{
    const TuningSingleFileRow& row = kTuningSingleFileRows[static_cast<size_t>(file)];
    mSingleFiles[static_cast<size_t>(file)] =
        GetVerifiedFile(row.mPath, row.mVerifyRoot) == nullptr ? nullptr : RootTable(GetFileBuffer(row.mPath).data());
    if (mSingleFiles[static_cast<size_t>(file)] == nullptr) {
        return;
    }
    if (file == TuningSingleFile::GlobalTuningData) {
        ResolveGlobalTables(GetFileBuffer(row.mPath));
    }
    ResolvePlaceholderTables(file, GetFileBuffer(row.mPath));
}

void TuningManager::LoadAll()
{
    if (mLoadMode == 0) {
        LoadSingleFile(TuningSingleFile::GlobalTuningData);
        LoadTuningCategory(TuningCategory::UILayoutData,
                           mCategoryMaps[static_cast<size_t>(TuningCategory::UILayoutData)], nullptr, nullptr);
        LoadSingleFile(TuningSingleFile::UITuningData);
        BuildUIMaps();
        return;
    }

    // Venue records are kept only in the ordered venue map, filled from this temporary.
    CategoryMap venues;
    for (size_t i = 0; i < kTuningCategoryCount; ++i) {
        const auto category = static_cast<TuningCategory>(i);
        CategoryMap& map = category == TuningCategory::VenueData ? venues : mCategoryMaps[i];
        FileNameSet* names = nullptr;
        FileIndex* index = nullptr;
        if (category == TuningCategory::MTXStoreCatalogItemData) {
            names = &mCatalogItemFileNames;
            index = &mFileIdsByPathHash;
        } else if (category == TuningCategory::WishListData) {
            names = &mWishListFileNames;
            index = &mFileIdsByPathHash;
        }
        LoadTuningCategory(category, map, names, index);

        // The single files that follow this row, in their rank order.
        const size_t rowNumber = i + 1;
        for (uint8_t rank = 1; rank <= kTuningSingleFileCount; ++rank) {
            bool found = false;
            for (size_t f = 0; f < kTuningSingleFileCount; ++f) {
                if (kTuningSingleFileRows[f].mAfterRow == rowNumber && kTuningSingleFileRows[f].mRank == rank) {
                    LoadSingleFile(static_cast<TuningSingleFile>(f));
                    if (static_cast<TuningSingleFile>(f) == TuningSingleFile::GlobalTuningData) {
                        BuildGlobalTuningValue();
                    }
                    found = true;
                }
            }
            if (!found) {
                break;
            }
        }
    }
    BuildDerivedMaps(venues);
}

const std::string* TuningManager::FindCatalogItemFilePath(Schema::TuningId id) const
{
    for (const std::string& path : mCatalogItemFileNames) {
        const auto it = mFileIdsByPathHash.find(HashRelativePath(path));
        if (it != mFileIdsByPathHash.end() && it->second.count(id) != 0) {
            return &path;
        }
    }
    return nullptr;
}

} // namespace Pallo
