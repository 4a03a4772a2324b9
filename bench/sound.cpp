// The sound binding: the file hook's 64 KiB reads beside pread, and posting 1,000 events a frame beside a locked queue.
#include "zq/PosixFileSystem.h"
#include "zq/VFS.h"
#include "zq/asset/AssetManager.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/wwise/WwiseIOHookBlocking.h"
#include "zq/wwise/WwiseSoundManager.h"

#include "soundbank/SoundBankMaker.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace wwise = host::wwise;

constexpr uint32_t kBlock = 64 * 1024;
constexpr uint64_t kFileSize = 16 * 1024 * 1024;

// A scratch tree mounted at "/published" with one large file and one bank.
struct Tree
{
    Tree()
    {
        char pattern[] = "/tmp/zq_bench_sound_XXXXXX";
        root = mkdtemp(pattern);
        fs::create_directories(root / "published/audio");
        std::vector<char> bytes(kFileSize, 'x');
        std::ofstream(root / "published/audio/Large.bnk", std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
        const auto bank = tools::soundbank::MakeBank({*tools::soundbank::ParseEventSpec("Play_Tick=1000:1")},
                                                     (root / "published").string());
        std::ofstream(root / "published/audio/Bench.bnk", std::ios::binary)
            .write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
        zq::VFS::Init();
        zq::VFS::Get()->Mount(zq::MakeRef<zq::PosixFileSystem>(), (root / "published").c_str(), "/published", false,
                              true);
    }
    ~Tree()
    {
        zq::VFS::Shutdown();
        fs::remove_all(root);
    }
    fs::path root;
};

void HookRead64K(benchmark::State& state)
{
    Tree tree;
    wwise::StreamMgr* streams = wwise::StreamMgr::Create({});
    zq::sound::WwiseIOHookBlocking hook;
    hook.Init({}, "/published/", "audio/", "audio/");
    wwise::FileSystemFlags flags;
    wwise::FileDesc desc;
    bool sync = true;
    hook.OpenByName("Large.bnk", wwise::OpenMode::Read, &flags, sync, desc);
    std::vector<uint8_t> buffer(kBlock);
    uint64_t position = 0;
    for (auto _ : state) {
        wwise::TransferInfo transfer{position, kBlock, kBlock};
        benchmark::DoNotOptimize(hook.Read(desc, {}, buffer.data(), transfer));
        position = (position + kBlock) % kFileSize;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
    hook.Close(desc);
    hook.Term();
    streams->Destroy();
}
BENCHMARK(HookRead64K);

void Pread64K(benchmark::State& state)
{
    Tree tree;
    const int fd = open((tree.root / "published/audio/Large.bnk").c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(kBlock);
    uint64_t position = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pread(fd, buffer.data(), kBlock, off_t(position)));
        position = (position + kBlock) % kFileSize;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
    close(fd);
}
BENCHMARK(Pread64K);

// One frame: 1,000 posts on game objects, then the manager's frame.
void Post1000EventsPerFrame(benchmark::State& state)
{
    Tree tree;
    if (!zq::reflect::TypeRegistry::IsInitialized()) {
        zq::reflect::TypeRegistry::Init();
    }
    zq::sound::WwiseSoundManager::SetSecondaryAudioSilencedQuery([] { return false; });
    const char* banks[] = {"Bench.bnk", nullptr};
    zq::sound::WwiseSoundManager::CreateAndInitialize(banks, nullptr);
    zq::sound::WwiseSoundManager& manager = *zq::sound::WwiseSoundManager::Get();
    for (auto _ : state) {
        for (uint64_t i = 0; i < 1000; ++i) {
            benchmark::DoNotOptimize(manager.PostEvent("Play_Tick", 2000 + i % 64));
        }
        manager.Update();
        state.PauseTiming();
        wwise::SoundEngine::StopAll(wwise::kGlobalGameObject); // keep the voice list at one frame's worth
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    zq::sound::WwiseSoundManager::Term();
}
BENCHMARK(Post1000EventsPerFrame)->Unit(benchmark::kMicrosecond);

// The peer: 1,000 records pushed onto a mutex-guarded queue, the least a thread-safe post can cost.
void LockedQueue1000PerFrame(benchmark::State& state)
{
    struct Record
    {
        uint32_t event;
        uint64_t object;
        void* cookie;
    };
    std::mutex mutex;
    std::vector<Record> queue;
    for (auto _ : state) {
        for (uint64_t i = 0; i < 1000; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back({wwise::GetIDFromString("Play_Tick"), 2000 + i % 64, nullptr});
        }
        benchmark::DoNotOptimize(queue.data());
        queue.clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(LockedQueue1000PerFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
