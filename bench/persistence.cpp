// SDK persistence: a 1,000-entry store synchronised and reloaded, plain and enciphered, beside a
// plain write-and-rename of the same file bytes.
#include "ferro/FerroPersistence.h"
#include "foundation/Environment.h"
#include "foundation/Folders.h"
#include "keychain/Keychain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Quarro::Ferro;

namespace {

struct Fixture
{
    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-persistence-XXXXXX").string();
        root = mkdtemp(pattern.data());
        host::foundation::HostOptions options;
        options.dataRoot = root;
        options.headless = true;
        std::string error;
        environment = host::foundation::Environment::Create(options, &error);
        host::keychain::SetStoreFolder(root + "/Keychains");
    }
    ~Fixture()
    {
        environment.reset();
        std::filesystem::remove_all(root);
    }
    std::string root;
    std::unique_ptr<host::foundation::Environment> environment;
};

Fixture& fixture()
{
    static Fixture sFixture;
    return sFixture;
}

std::shared_ptr<FerroEncryptor> encryptor()
{
    static auto sEncryptor = std::make_shared<FerroEncryptor>([] {
        return FerroEncryptor::KeyMaterial{"bench-secret", ""};
    });
    return sEncryptor;
}

std::shared_ptr<FerroPersistence> filledStore(const std::string& id, bool enciphered)
{
    auto store = std::make_shared<FerroPersistence>(id, Document, encryptor(), "");
    store->setEncryption(enciphered);
    for (int i = 0; i < 1000; ++i) {
        store->setValue(PlistObject("value number " + std::to_string(i) + " of the benchmark store"),
                        "key." + std::to_string(i));
    }
    return store;
}

void BM_StoreSynchronizeAndReload(benchmark::State& state)
{
    fixture();
    const bool enciphered = state.range(0) != 0;
    const std::string id = enciphered ? "[COMPONENT]bench.enc" : "[COMPONENT]bench.plain";
    auto store = filledStore(id, enciphered);
    int64_t round = 0;
    for (auto _ : state) {
        store->setValue(PlistObject(round++), "counter");
        store->synchronize();
        auto loaded = std::make_shared<FerroPersistence>(id, Document, encryptor(), "");
        loaded->restore();
        benchmark::DoNotOptimize(loaded->hasKey("key.999"));
    }
    state.counters["key_derivations"] = encryptor()->derivationCount();
}
BENCHMARK(BM_StoreSynchronizeAndReload)->Arg(0)->Arg(1)->ArgName("enciphered");

// The floor: the same file bytes written by temporary file, flush and rename, then read back.
void BM_WriteAndRenameSameBytes(benchmark::State& state)
{
    fixture();
    const bool enciphered = state.range(0) != 0;
    const std::string id = enciphered ? "[COMPONENT]bench.enc" : "[COMPONENT]bench.plain";
    auto store = filledStore(id, enciphered);
    store->synchronize();
    const std::string path = *FerroPersistence::getPersistencePath(id, Document);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string copy = path + ".copy";
    for (auto _ : state) {
        std::string error, back;
        host::foundation::WriteFileAtomically(copy, bytes, &error);
        host::foundation::ReadFile(copy, &back, &error);
        benchmark::DoNotOptimize(back.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_WriteAndRenameSameBytes)->Arg(0)->Arg(1)->ArgName("enciphered");

} // namespace

BENCHMARK_MAIN();
