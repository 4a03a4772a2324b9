// Tuning beside peers: id look-ups in a 10k-record category beside std::unordered_map and
// absl::flat_hash_map, and the full load beside reading (and verifying) the same bytes.
#include "core_plus/FlatBufferFileContainer.h"
#include "gameplay/managers/TuningManager.h"

#include "zq/PosixFileSystem.h"
#include "zq/VFS.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 10000;
constexpr int kRecordsPerFile = 200;

// A category file built by slot: a holder with records whose ids sit at the row's slots.
std::vector<uint8_t> CategoryFile(const Pallo::TuningCategoryRow& row, uint64_t firstId, int count)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    std::vector<flatbuffers::Offset<flatbuffers::Table>> records;
    for (int i = 0; i < count; ++i) {
        const auto start = builder.StartTable();
        const auto slot = static_cast<flatbuffers::voffset_t>(4 + 2 * row.mIdSlot);
        if (row.mIdBits == 32) {
            builder.AddElement<uint32_t>(slot, static_cast<uint32_t>(firstId + i), 0);
        } else {
            builder.AddElement<uint64_t>(slot, firstId + i, 0);
        }
        records.push_back(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
    }
    const auto vector = builder.CreateVector(records);
    const auto start = builder.StartTable();
    builder.AddOffset(static_cast<flatbuffers::voffset_t>(4 + 2 * row.mEntriesSlot), vector);
    builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

// A published tree mounted once: LootData with 10k records in 50 files, every other
// category with one file of 200 records, every single file empty.
struct TreeFile
{
    std::string mPath;
    bool (*mVerify)(const uint8_t*, size_t);
};

const std::vector<TreeFile>& Tree()
{
    static const std::vector<TreeFile> files = [] {
        char pattern[] = "/tmp/pallo-bench-tuning-XXXXXX";
        const fs::path root = mkdtemp(pattern);
        zq::VFS::Init();
        zq::VFS::Get()->Mount(zq::MakeRef<zq::PosixFileSystem>(), root.c_str(), "/published", false, true, 100);
        std::vector<TreeFile> written;
        const auto write = [&](const std::string& relative, auto verify, const std::vector<uint8_t>& bytes) {
            const fs::path path = root / "flatbuffers" / relative;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            written.push_back({relative, verify});
        };
        std::mt19937_64 random(7);
        for (size_t i = 0; i < Pallo::kTuningCategoryCount; ++i) {
            const auto& row = Pallo::kTuningCategoryRows[i];
            const int files = static_cast<Pallo::TuningCategory>(i) == Pallo::TuningCategory::LootData
                                  ? kRecords / kRecordsPerFile
                                  : 1;
            for (int f = 0; f < files; ++f) {
                write(std::string(row.mFolder) + "/File" + std::to_string(f) + ".bin", row.mVerifyHolder,
                      CategoryFile(row, (random() >> 8) + 1, kRecordsPerFile));
            }
        }
        flatbuffers::FlatBufferBuilder empty(64);
        const auto start = empty.StartTable();
        empty.Finish(flatbuffers::Offset<flatbuffers::Table>(empty.EndTable(start)));
        for (const auto& row : Pallo::kTuningSingleFileRows) {
            if (std::string(row.mPath) != "PartyData/PartyData.bin") {
                write(row.mPath, row.mVerifyRoot,
                      {empty.GetBufferPointer(), empty.GetBufferPointer() + empty.GetSize()});
            }
        }
        return written;
    }();
    return files;
}

const Pallo::TuningManager& Manager()
{
    if (Pallo::TuningManager::GetInstance() == nullptr || Pallo::TuningManager::GetInstance()->GetLoadMode() != 1) {
        Tree();
        Pallo::TuningManager::CreateOrReload(1);
    }
    return *Pallo::TuningManager::GetInstance();
}

std::vector<Pallo::Schema::TuningId> Keys(bool hits)
{
    std::vector<Pallo::Schema::TuningId> keys;
    for (const auto& [id, record] : Manager().GetCategoryMap(Pallo::TuningCategory::LootData)) {
        keys.push_back(hits ? id : static_cast<Pallo::Schema::TuningId>(static_cast<uint64_t>(id) ^ (1ull << 62)));
    }
    std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    return keys;
}

void BM_TuningLookup(benchmark::State& state)
{
    const auto& manager = Manager();
    const auto keys = Keys(state.range(0) != 0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.GetLootData(keys[i++ % keys.size()]));
    }
}
BENCHMARK(BM_TuningLookup)->ArgName("hit")->Arg(1)->Arg(0);

template <class Map>
void LookupInPeer(benchmark::State& state)
{
    Map map;
    for (const auto& [id, record] : Manager().GetCategoryMap(Pallo::TuningCategory::LootData)) {
        map.emplace(static_cast<uint64_t>(id), record);
    }
    const auto keys = Keys(state.range(0) != 0);
    size_t i = 0;
    for (auto _ : state) {
        const auto it = map.find(static_cast<uint64_t>(keys[i++ % keys.size()]));
        benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
    }
}

void BM_StdUnorderedMapLookup(benchmark::State& state)
{
    LookupInPeer<std::unordered_map<uint64_t, const flatbuffers::Table*>>(state);
}
BENCHMARK(BM_StdUnorderedMapLookup)->ArgName("hit")->Arg(1)->Arg(0);

void BM_AbslFlatHashMapLookup(benchmark::State& state)
{
    LookupInPeer<absl::flat_hash_map<uint64_t, const flatbuffers::Table*>>(state);
}
BENCHMARK(BM_AbslFlatHashMapLookup)->ArgName("hit")->Arg(1)->Arg(0);

// The full load (which verifies every file) beside reading the same files, with and
// without verifying each as its holder. Goal: the load within 1.5x of read + verify.
void BM_TuningFullLoad(benchmark::State& state)
{
    Tree();
    for (auto _ : state) {
        Pallo::TuningManager::CreateOrReload(1);
    }
}
BENCHMARK(BM_TuningFullLoad)->Unit(benchmark::kMillisecond);

void ReadTree(benchmark::State& state, bool verify)
{
    const auto& files = Tree();
    for (auto _ : state) {
        size_t valid = 0;
        for (const TreeFile& file : files) {
            zq::ByteVector bytes;
            Pallo::FlatBufferFileContainer::ReadAll(
                Pallo::FlatBufferFileContainer::Open("/published/flatbuffers/" + file.mPath), bytes);
            if (verify) {
                valid += file.mVerify(bytes.data(), bytes.size());
            }
        }
        benchmark::DoNotOptimize(valid);
    }
}

void BM_ReadSameBytes(benchmark::State& state)
{
    ReadTree(state, false);
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);

void BM_ReadAndVerifySameBytes(benchmark::State& state)
{
    ReadTree(state, true);
}
BENCHMARK(BM_ReadAndVerifySameBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
