// Measures file reading through the POSIX and virtual file systems beside plain read(2), and
// gzip decompression through the engine's gzip stream beside zlib's gzread, on data made here.
#include "zq/GZipInputStream.h"
#include "zq/GZipOutputStream.h"
#include "zq/PosixFileSystem.h"
#include "zq/VFS.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFileSize = 100u << 20;
constexpr size_t kChunk = 64u << 10;

// A scratch folder with a 100 MB file of half text, half noise, and its gzip form,
// written once and removed when the program ends.
class Data
{
public:
    static const Data& Get()
    {
        static const Data data;
        return data;
    }

    std::string mFolder;
    std::string mPlain;
    std::string mGzip;

private:
    Data()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq_bench_files_XXXXXX").string();
        mFolder = mkdtemp(pattern.data()) ? pattern : "/tmp";
        mPlain = mFolder + "/plain.bin";
        mGzip = mFolder + "/plain.bin.gz";

        const zq::Ref<zq::PosixFileSystem> fs = zq::MakeRef<zq::PosixFileSystem>();
        const zq::Ref<zq::IOutputStream> plain = fs->OpenWrite(mPlain.c_str());
        const zq::Ref<zq::IOutputStream> gzipFile = fs->OpenWrite(mGzip.c_str());
        zq::GZipOutputStream gzip(gzipFile.Get(), 4096);
        std::mt19937_64 random(5);
        std::vector<uint8_t> block(kChunk);
        for (size_t written = 0; written < kFileSize; written += block.size()) {
            for (size_t i = 0; i < block.size(); i += 8) {
                const uint64_t r = random();
                for (size_t j = 0; j < 8; ++j) {
                    // Every other 8-byte group is a small alphabet, so deflate has work of both kinds.
                    block[i + j] = (i / 8) % 2 ? static_cast<uint8_t>(r >> (8 * j)) : 'a' + (r >> (8 * j)) % 4;
                }
            }
            plain->Write(block.data(), block.size());
            gzip.Write(block.data(), block.size());
        }
        gzip.Close();
        plain->Close();
    }

    ~Data()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
};

void BM_PosixFileSystemOpenRead(benchmark::State& state)
{
    const Data& data = Data::Get();
    const zq::Ref<zq::PosixFileSystem> fs = zq::MakeRef<zq::PosixFileSystem>();
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        const zq::Ref<zq::IInputStream> in = fs->OpenRead(data.mPlain.c_str());
        uint64_t total = 0;
        while (const uint64_t got = in->Read(buffer.data(), buffer.size())) {
            total += got;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_PosixFileSystemOpenRead)->Unit(benchmark::kMillisecond);

void BM_PosixFileSystemMapFile(benchmark::State& state)
{
    const Data& data = Data::Get();
    const zq::Ref<zq::PosixFileSystem> fs = zq::MakeRef<zq::PosixFileSystem>();
    for (auto _ : state) {
        const zq::Ref<zq::MemoryMap> map = fs->MapFile(data.mPlain.c_str(), 0, 0);
        // Touch every byte, as a reader of the bytes in place would.
        const auto* bytes = static_cast<const uint64_t*>(map->GetData());
        uint64_t sum = 0;
        for (size_t i = 0; i < map->GetLength() / 8; ++i) {
            sum += bytes[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_PosixFileSystemMapFile)->Unit(benchmark::kMillisecond);

// The same file as a virtual path: resolution (normalising, the mount walk, the existence
// and containment checks) happens once per open, then the POSIX stream reads.
void BM_VFSOpenRead(benchmark::State& state)
{
    const Data& data = Data::Get();
    const zq::Ref<zq::VFS> vfs = zq::MakeRef<zq::VFS>();
    vfs->Mount(zq::MakeRef<zq::PosixFileSystem>(), data.mFolder.c_str(), "/bench", false, true);
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        const zq::Ref<zq::IInputStream> in = vfs->OpenRead("/bench/plain.bin");
        uint64_t total = 0;
        while (const uint64_t got = in->Read(buffer.data(), buffer.size())) {
            total += got;
        }
        if (total != kFileSize) {
            state.SkipWithError("the virtual file system read the wrong bytes");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_VFSOpenRead)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state)
{
    const Data& data = Data::Get();
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        const int fd = open(data.mPlain.c_str(), O_RDONLY);
        uint64_t total = 0;
        ssize_t got;
        while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
            total += static_cast<uint64_t>(got);
        }
        close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_GZipInputStream(benchmark::State& state)
{
    const Data& data = Data::Get();
    const zq::Ref<zq::PosixFileSystem> fs = zq::MakeRef<zq::PosixFileSystem>();
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        const zq::Ref<zq::IInputStream> file = fs->OpenRead(data.mGzip.c_str());
        zq::GZipInputStream in(file.Get(), static_cast<uint32_t>(state.range(0)));
        uint64_t total = 0;
        while (const uint64_t got = in.Read(buffer.data(), buffer.size())) {
            total += got;
        }
        if (total != kFileSize || in.HasError()) {
            state.SkipWithError("gzip stream read the wrong bytes");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
// The engine's loaders use 4096-byte buffers; the larger one shows what the buffer costs.
BENCHMARK(BM_GZipInputStream)->Arg(4096)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

void BM_Gzread(benchmark::State& state)
{
    const Data& data = Data::Get();
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        gzFile file = gzopen(data.mGzip.c_str(), "rb");
        uint64_t total = 0;
        int got;
        while ((got = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
            total += static_cast<uint64_t>(got);
        }
        gzclose(file);
        if (total != kFileSize) {
            state.SkipWithError("gzread read the wrong bytes");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Gzread)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
