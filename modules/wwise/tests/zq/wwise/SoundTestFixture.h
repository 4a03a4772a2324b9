// A published tree of synthesised banks mounted at "/published", with the asset manager and the sound manager's life
// cycle.
#pragma once

#include "zq/PosixFileSystem.h"
#include "zq/VFS.h"
#include "zq/asset/AssetManager.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/wwise/WwiseSoundManager.h"

#include "soundbank/SoundBankMaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zq::sound::test {

namespace fs = std::filesystem;

// The posix file system with a probe called before each open, to act at the moment the engine reads.
class ProbedFileSystem : public PosixFileSystem
{
public:
    Ref<IInputStream> OpenRead(StringRange path) override
    {
        if (mOnOpen) {
            mOnOpen(std::string(path.begin(), path.size()));
        }
        return PosixFileSystem::OpenRead(path);
    }
    std::function<void(const std::string&)> mOnOpen;
};

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zq_sound_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        fs::create_directories(mRoot / "published/audio");
        fs::create_directories(mRoot / "published/sound");
        fs::create_directories(mRoot / "wav");
        if (!reflect::TypeRegistry::IsInitialized()) {
            reflect::TypeRegistry::Init();
        }
        static bool registered = false;
        if (!registered) {
            reflect::TypeRegistry::Init2();
            registered = true;
        }
        VFS::Init();
        VFS::Get()->Mount(mFiles, (mRoot / "published").c_str(), "/published", false, true);
        thalo::AssetManager::Init(true);
        thalo::AssetManager::SetFileAccess({[](const char* path) {
                                                VFS* vfs = VFS::Get();
                                                return vfs != nullptr && vfs->IsFile(path);
                                            },
                                            nullptr});
        WwiseSoundManager::SetSecondaryAudioSilencedQuery([this] { return mSecondaryAudioSilenced.load(); });
    }

    void TearDown() override
    {
        WwiseSoundManager::Term();
        WwiseSoundManager::SetSecondaryAudioSilencedQuery(nullptr);
        thalo::AssetManager::DeInit();
        thalo::AssetManager::SetFileAccess({});
        VFS::Shutdown();
        std::error_code ignored;
        fs::remove_all(mRoot, ignored);
    }

    // Writes a bank made by the bank tool under published/<folder>/<name>.
    void WriteBank(const std::string& folder, const std::string& name, const std::vector<std::string>& events)
    {
        std::vector<tools::soundbank::EventSpec> specs;
        for (const std::string& text : events) {
            auto spec = tools::soundbank::ParseEventSpec(text);
            ASSERT_TRUE(spec) << text;
            specs.push_back(*spec);
        }
        WriteBytes(folder, name, tools::soundbank::MakeBank(specs, (mRoot / "wav").string()));
    }
    void WriteBytes(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(mRoot / "published" / folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Starts the manager with the given banks, bank sub-path "audio/".
    static WwiseSoundManager& Start(std::vector<const char*> banks = {}, Ref<WwiseSoundManagerConfig> config = nullptr)
    {
        banks.push_back(nullptr);
        WwiseSoundManager::CreateAndInitialize(banks.data(), std::move(config));
        return *WwiseSoundManager::Get();
    }

    // Polls until done() or about five seconds have passed.
    static bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500; ++i) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    fs::path mRoot;
    Ref<ProbedFileSystem> mFiles = MakeRef<ProbedFileSystem>();
    std::atomic<bool> mSecondaryAudioSilenced{false};
};

} // namespace zq::sound::test
