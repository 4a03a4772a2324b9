// Fuzzes tuning loading: the input is one category file (its category picked by the
// first byte) and also the UI and global single files of a reduced load, so verification,
// the slot-driven record reads and the UI indexes all see arbitrary bytes.
#include "gameplay/managers/TuningManager.h"

#include "zq/PosixFileSystem.h"
#include "zq/VFS.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& Tree()
{
    static const fs::path root = [] {
        char pattern[] = "/tmp/pallo-fuzz-tuning-XXXXXX";
        const fs::path path = mkdtemp(pattern);
        zq::VFS::Init();
        zq::VFS::Get()->Mount(zq::MakeRef<zq::PosixFileSystem>(), path.c_str(), "/published", false, true, 100);
        return path;
    }();
    return root;
}

void Write(const std::string& relativePath, const uint8_t* data, size_t size)
{
    const fs::path path = Tree() / "flatbuffers" / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const auto category = static_cast<Pallo::TuningCategory>(data[0] % Pallo::kTuningCategoryCount);
    const Pallo::TuningCategoryRow& row = Pallo::GetTuningCategoryRow(category);
    fs::remove_all(Tree() / "flatbuffers");
    Write(std::string(row.mFolder) + "/fuzz.bin", data + 1, size - 1);
    Write("UITuningData/UITuningData.bin", data + 1, size - 1);
    Write("GlobalTuningData/GlobalTuningData.bin", data + 1, size - 1);

    Pallo::TuningManager::CreateOrReload(0);
    Pallo::TuningManager* manager = Pallo::TuningManager::GetInstance();
    Pallo::TuningManager::CategoryMap map;
    Pallo::TuningManager::FileNameSet names;
    Pallo::TuningManager::FileIndex index;
    manager->LoadTuningCategory(category, map, &names, &index);
    uint64_t sum = 0;
    for (const auto& [id, record] : map) {
        sum += static_cast<uint64_t>(id) + record->GetField<uint8_t>(4, 0);
    }
    sum += manager->GetGlobalTuningField35Id() + manager->GetDerivedMaps().mUIEntryMapA.size();
    volatile uint64_t sink = sum;
    (void)sink;
    Pallo::TuningManager::Destroy();
    return 0;
}
