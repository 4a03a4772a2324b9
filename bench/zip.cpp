// Measures reading every file of a 100 MB zip archive through the zip file system beside
// minizip's own unzReadCurrentFile loop, on an archive written here with minizip's zip API.
#include "zq/PosixFileSystem.h"
#include "zq/ZipFileSystem.h"

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kArchiveBytes = 100u << 20; // uncompressed
constexpr size_t kFileBytes = 400u << 10;
constexpr size_t kChunk = 64u << 10;

// A scratch folder with the archive: 256 files of 400 KiB in 16 folders, each half a small
// alphabet and half noise, every eighth one stored, the others deflated at the default
// level. Written once and removed when the program ends.
class Data
{
public:
    static const Data& Get()
    {
        static const Data data;
        return data;
    }

    std::string mFolder;
    std::string mArchive;
    std::vector<zq::String> mPaths;
    uint64_t mTotalBytes = 0;

private:
    Data()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq_bench_zip_XXXXXX").string();
        mFolder = mkdtemp(pattern.data()) ? pattern : "/tmp";
        mArchive = mFolder + "/content.zip";
        zipFile zip = zipOpen64(mArchive.c_str(), APPEND_STATUS_CREATE);
        std::mt19937_64 random(11);
        std::vector<uint8_t> bytes(kFileBytes);
        for (size_t index = 0; index * kFileBytes < kArchiveBytes; ++index) {
            for (size_t i = 0; i < bytes.size(); i += 8) {
                const uint64_t r = random();
                for (size_t j = 0; j < 8; ++j) {
                    bytes[i + j] = (i / 8) % 2 ? static_cast<uint8_t>(r >> (8 * j)) : 'a' + (r >> (8 * j)) % 4;
                }
            }
            const std::string name = "folder" + std::to_string(index % 16) + "/file" + std::to_string(index) + ".bin";
            zip_fileinfo info{};
            const int method = index % 8 == 0 ? 0 : Z_DEFLATED;
            zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                  Z_DEFAULT_COMPRESSION, 0);
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
            zipCloseFileInZip(zip);
            mPaths.emplace_back(name.c_str());
            mTotalBytes += bytes.size();
        }
        zipClose(zip, nullptr);
    }

    ~Data()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
};

zq::Ref<zq::ZipFileSystem> Mount(const Data& data)
{
    return zq::MakeRef<zq::ZipFileSystem>(zq::PosixFileSystem().OpenRead(data.mArchive.c_str()));
}

// Mounting (indexing the central directory) and then every entry through OpenRead.
void BM_ZipFileSystemOpenRead(benchmark::State& state)
{
    const Data& data = Data::Get();
    for (auto _ : state) {
        const zq::Ref<zq::ZipFileSystem> zip = Mount(data);
        for (const zq::String& path : data.mPaths) {
            const zq::Ref<zq::IInputStream> in = zip->OpenRead(path);
            if (!in || in->GetSize() != static_cast<int64_t>(kFileBytes)) {
                state.SkipWithError("an entry did not read");
                return;
            }
            benchmark::DoNotOptimize(in->GetDirectPointer(1));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.mTotalBytes));
}
BENCHMARK(BM_ZipFileSystemOpenRead)->Unit(benchmark::kMillisecond);

// The same through MapFile, whose buffer is not zero-filled first.
void BM_ZipFileSystemMapFile(benchmark::State& state)
{
    const Data& data = Data::Get();
    for (auto _ : state) {
        const zq::Ref<zq::ZipFileSystem> zip = Mount(data);
        for (const zq::String& path : data.mPaths) {
            const zq::Ref<zq::MemoryMap> map = zip->MapFile(path, 0, 0);
            if (!map || map->GetLength() != kFileBytes) {
                state.SkipWithError("an entry did not map");
                return;
            }
            benchmark::DoNotOptimize(map->GetData());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.mTotalBytes));
}
BENCHMARK(BM_ZipFileSystemMapFile)->Unit(benchmark::kMillisecond);

// The peer: minizip over its own stdio functions, opening the archive and reading every
// entry with unzReadCurrentFile into one reused buffer, the CRC checked on closing.
void BM_MinizipReadCurrentFile(benchmark::State& state)
{
    const Data& data = Data::Get();
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        unzFile archive = unzOpen64(data.mArchive.c_str());
        uint64_t total = 0;
        for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
            unzOpenCurrentFile(archive);
            int got;
            while ((got = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
                total += static_cast<uint64_t>(got);
            }
            if (got < 0 || unzCloseCurrentFile(archive) != UNZ_OK) {
                state.SkipWithError("an entry did not read");
            }
        }
        unzClose(archive);
        if (total != data.mTotalBytes) {
            state.SkipWithError("the archive did not read whole");
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.mTotalBytes));
}
BENCHMARK(BM_MinizipReadCurrentFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
