// Cipher keys from configuration: the environment, key files, malformed settings.
#include "core_plus/CipherKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

TEST(CipherKeys, ParsesHexOrRawBytesOnly)
{
    const std::string hex(64, 'a');
    ASSERT_TRUE(Pallo::ParseCipherKey(hex));
    EXPECT_EQ((*Pallo::ParseCipherKey("  " + hex + "\n"))[0], 0xAA);
    EXPECT_EQ((*Pallo::ParseCipherKey(std::string(32, '\x01')))[31], 0x01);
    EXPECT_FALSE(Pallo::ParseCipherKey(std::string(63, 'a')));
    EXPECT_FALSE(Pallo::ParseCipherKey(std::string(62, 'a') + "zz"));
    EXPECT_FALSE(Pallo::ParseCipherKey(std::string(32, 'a'))); // hex of the wrong length
    EXPECT_FALSE(Pallo::ParseCipherKey(""));
}

TEST(CipherKeys, EnvironmentWinsOverKeyFileAndReportsNeverShowTheKey)
{
    char pattern[] = "/tmp/pallo-keys-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::create_directories(folder / "keys");
    std::ofstream(folder / "keys/published.key") << std::string(64, 'b');
    std::ofstream(folder / "keys/game_server.key") << "not a key";
    std::map<std::string, std::string> environment = {{"PALLO_PUBLISHED_KEY", std::string(64, 'c')}};
    auto getenv = [&](const char* name) -> const char* {
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    std::vector<std::string> reports;
    zq::ByteCipher::ClearKey(zq::ByteCipher::KeyUse::Published);
    zq::ByteCipher::ClearKey(zq::ByteCipher::KeyUse::GameServer);
    EXPECT_EQ(Pallo::ConfigureCipherKeys(folder, getenv, [&](const std::string& r) { reports.push_back(r); }), 1);
    EXPECT_TRUE(zq::ByteCipher::HasKey(zq::ByteCipher::KeyUse::Published));
    EXPECT_FALSE(zq::ByteCipher::HasKey(zq::ByteCipher::KeyUse::GameServer));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("game_server.key"), std::string::npos);
    EXPECT_EQ(reports[0].find("not a key"), std::string::npos);

    // A byte flipped by the environment's key shows which key was taken.
    const uint8_t plain[1] = {0};
    const auto fromEnvironment = zq::ByteCipher::DecryptPublished(plain, 1);
    environment.clear();
    reports.clear();
    EXPECT_EQ(Pallo::ConfigureCipherKeys(folder, getenv, [&](const std::string& r) { reports.push_back(r); }), 1);
    EXPECT_NE(zq::ByteCipher::DecryptPublished(plain, 1), fromEnvironment);
    fs::remove_all(folder);
    reports.clear();
    EXPECT_EQ(Pallo::ConfigureCipherKeys(folder, getenv, [&](const std::string& r) { reports.push_back(r); }), 0);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("PALLO_PUBLISHED_KEY"), std::string::npos);
    zq::ByteCipher::ClearKey(zq::ByteCipher::KeyUse::Published);
}

} // namespace
