// The encryptor's blob format against openssl's own tool, its key handling, and the keychain
// wrapper's statuses and log lines.
#include "../core/LogCapture.h"
#include "ferro/FerroEncryptor.h"
#include "ferro/FerroKeychain.h"
#include "keychain/Keychain.h"

#include "HexText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace Quarro::Ferro;
using Bytes = FerroEncryptor::Bytes;

namespace {

FerroEncryptor fixedKey(const std::string& password, const std::string& salt = "AA-BB-CC-DD-EE-FF")
{
    return FerroEncryptor([=] { return FerroEncryptor::KeyMaterial{password, salt}; });
}

TEST(FerroEncryptor, BlobsHaveTheVectorAndPaddedCiphertextAndDecipherRoundTrip)
{
    FerroEncryptor encryptor = fixedKey("secret");
    for (auto [plain, blob] : {std::pair<size_t, size_t>{0, 32}, {16, 48}, {17, 48}, {1000, 1024}}) {
        Bytes input(plain);
        for (size_t i = 0; i < plain; ++i) {
            input[i] = static_cast<uint8_t>(i * 7);
        }
        auto first = encryptor.encrypt(input);
        auto second = encryptor.encrypt(input);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->size(), blob) << plain;
        EXPECT_NE(*first, *second) << "each blob draws its own vector";
        EXPECT_EQ(encryptor.decrypt(*first), input);
        EXPECT_EQ(encryptor.decrypt(*second), input);
    }
    EXPECT_EQ(encryptor.derivationCount(), 1) << "the key is derived once per encryptor";
    EXPECT_FALSE(encryptor.decrypt(Bytes(15, 1)));
}

TEST(FerroEncryptor, ABlobUnderAnotherKeyOrDamagedIsRefused)
{
    auto blob = fixedKey("one").encrypt(Bytes(40, 'x'));
    ASSERT_TRUE(blob);
    // A wrong key leaves random padding: refused unless the last byte happens to look like padding.
    auto other = fixedKey("two").decrypt(*blob);
    EXPECT_TRUE(!other || *other != Bytes(40, 'x'));
    auto salted = fixedKey("one", "").decrypt(*blob);
    EXPECT_TRUE(!salted || *salted != Bytes(40, 'x'));
    Bytes truncated(blob->begin(), blob->end() - 3);
    EXPECT_FALSE(fixedKey("one").decrypt(truncated));
}

TEST(FerroEncryptor, OpensslDeciphersTheBlobWithTheDerivedKey)
{
    const Bytes plain{'p', 'e', 'r', 's', 'i', 's', 't', '\n'};
    auto blob = fixedKey("secret").encrypt(plain);
    ASSERT_TRUE(blob);
    auto key = FerroEncryptor::deriveKey("secret", "AA-BB-CC-DD-EE-FF");
    ASSERT_TRUE(key);
    // PBKDF2 itself checked by openssl's kdf tool.
    const std::string kdf = "openssl kdf -keylen 32 -kdfopt digest:SHA1 -kdfopt pass:secret "
                            "-kdfopt salt:AA-BB-CC-DD-EE-FF -kdfopt iter:997 PBKDF2 2>/dev/null";
    if (FILE* pipe = popen(kdf.c_str(), "r")) {
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        pclose(pipe);
        if (read) {
            std::string expected;
            for (char c : std::string(line)) {
                if (std::isxdigit(static_cast<unsigned char>(c))) {
                    expected += static_cast<char>(std::tolower(c));
                }
            }
            EXPECT_EQ(expected, ferro_test::hexText(key->data(), key->size()));
        }
    }
    const auto file = std::filesystem::temp_directory_path() / ("ferro-blob-" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(blob->data() + 16), blob->size() - 16);
    const std::string command = "openssl enc -d -aes-256-cbc -K " + ferro_test::hexText(key->data(), key->size()) +
                                " -iv " + ferro_test::hexText(blob->data(), 16) + " -in " + file.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer, pipe);
    EXPECT_EQ(pclose(pipe), 0);
    std::filesystem::remove(file);
    EXPECT_EQ(Bytes(buffer, buffer + n), plain);
}

TEST(FerroEncryptor, TheInstallationSecretIsMadeOnceKeptInTheKeychainAndNeverLogged)
{
    FerroKeychainWrapper::cleanWithIdentifier(FerroEncryptor::kSecretIdentifier, "");
    ferro_test::LogCapture capture(0);
    FerroEncryptor first;
    auto blob = first.encrypt({1, 2, 3});
    ASSERT_TRUE(blob);
    auto secret = FerroKeychainUtility::readWithIdentifier(FerroEncryptor::kSecretIdentifier, "");
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->size(), 64u);
    EXPECT_EQ(FerroEncryptor().decrypt(*blob), (Bytes{1, 2, 3})) << "a later encryptor finds the same secret";
    EXPECT_FALSE(capture.all().find(*secret) != std::string::npos) << capture.all();
}

TEST(FerroEncryptor, ConcurrentCallsOnOneEncryptorStayCorrect)
{
    FerroEncryptor encryptor = fixedKey("shared");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                Bytes plain(static_cast<size_t>(t * 13 + i), static_cast<uint8_t>(t));
                auto blob = encryptor.encrypt(plain);
                if (!blob || encryptor.decrypt(*blob) != plain) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(encryptor.derivationCount(), 1);
}

TEST(FerroKeychainWrapper, WritesReplaceReadsOfAbsentItemsAreLoggedWithoutData)
{
    ferro_test::LogCapture capture(0);
    EXPECT_TRUE(FerroKeychainWrapper::writeData({1}, "[COMPONENT]x", "group"));
    EXPECT_TRUE(FerroKeychainWrapper::writeData({2, 2}, "[COMPONENT]x", "group"));
    EXPECT_EQ(FerroKeychainWrapper::readDataWithIdentifier("[COMPONENT]x", "group"), (Bytes{2, 2}));
    EXPECT_FALSE(FerroKeychainWrapper::existsWithIdentifier("[COMPONENT]x", ""));
    EXPECT_FALSE(FerroKeychainWrapper::readDataWithIdentifier("never", ""));
    EXPECT_TRUE(
        capture.contains("SecItemCopyMatching failed with status -25300. [Access group:(null) | Identifier:never]"));
    EXPECT_TRUE(FerroKeychainUtility::write("pa55word", "cred", ""));
    EXPECT_EQ(FerroKeychainUtility::readWithIdentifier("cred", ""), "pa55word");
    EXPECT_TRUE(FerroKeychainUtility::cleanWithIdentifier("cred", ""));
    EXPECT_FALSE(FerroKeychainUtility::existsWithIdentifier("cred", ""));
    EXPECT_FALSE(capture.contains("pa55word"));
}

} // namespace
