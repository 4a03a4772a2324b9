// Tests for the byte cipher against the published Salsa20 vectors and libsodium's keystream.
#include "zq/ByteCipher.h"
#include "zq/Assert.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using zq::Salsa20;
namespace ByteCipher = zq::ByteCipher;

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Keystream bytes [offset, offset + count) of key and nonce.
std::vector<uint8_t> Keystream(const uint8_t (&key)[32], const uint8_t (&nonce)[8], uint64_t offset, size_t count)
{
    Salsa20 cipher(key, nonce);
    cipher.Seek(offset / Salsa20::kBlockSize);
    std::vector<uint8_t> skip(offset % Salsa20::kBlockSize);
    cipher.Process(skip.data(), skip.data(), skip.size());
    std::vector<uint8_t> out(count);
    cipher.Process(out.data(), out.data(), count);
    return out;
}

void CopyHex(const std::string& hex, uint8_t* out, size_t n)
{
    std::vector<uint8_t> bytes = FromHex(hex);
    ASSERT_EQ(bytes.size(), n);
    std::memcpy(out, bytes.data(), n);
}

// The eSTREAM verified vectors of the 256-bit key.
TEST(ByteCipher, EStreamVectors)
{
    struct Case
    {
        const char* key;
        const char* nonce;
        uint64_t offset;
        const char* stream;
    };
    const Case cases[] = {
        {"8000000000000000000000000000000000000000000000000000000000000000", "0000000000000000", 0,
         "E3BE8FDD8BECA2E3EA8EF9475B29A6E7003951E1097A5C38D23B7A5FAD9F6844"
         "B22C97559E2723C7CBBD3FE4FC8D9A0744652A83E72A9C461876AF4D7EF1A117"},
        {"8000000000000000000000000000000000000000000000000000000000000000", "0000000000000000", 192,
         "57BE81F47B17D9AE7C4FF15429A73E10ACF250ED3A90A93C711308A74C6216A9"
         "ED84CD126DA7F28E8ABF8BB63517E1CA98E712F4FB2E1A6AED9FDC73291FAA17"},
        {"8000000000000000000000000000000000000000000000000000000000000000", "0000000000000000", 256,
         "958211C4BA2EBD5838C635EDB81F513A91A294E194F1C039AEEC657DCE40AA7E"
         "7C0AF57CACEFA40C9F14B71A4B3456A63E162EC7D8D10B8FFB1810D71001B618"},
        {"8000000000000000000000000000000000000000000000000000000000000000", "0000000000000000", 448,
         "696AFCFD0CDDCC83C7E77F11A649D79ACDC3354E9635FF137E929933A0BD6F53"
         "77EFA105A3A4266B7C0D089D08F1E855CC32B15B93784A36E56A76CC64BC8477"},
        {"0053A6F94C9FF24598EB3E91E4378ADD3083D6297CCF2275C81B6EC11467BA0D", "0D74DB42A91077DE", 0,
         "F5FAD53F79F9DF58C4AEA0D0ED9A9601F278112CA7180D565B420A48019670EA"
         "F24CE493A86263F677B46ACE1924773D2BB25571E1AA8593758FC382B1280B71"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " @" + std::to_string(c.offset));
        uint8_t key[32];
        uint8_t nonce[8];
        CopyHex(c.key, key, 32);
        CopyHex(c.nonce, nonce, 8);
        EXPECT_EQ(Keystream(key, nonce, c.offset, 64), FromHex(c.stream));
    }
}

// The designer's expansion example: k0 = 1..16, k1 = 201..216, n = 101..116 (nonce, then the
// little-endian block counter).
TEST(ByteCipher, DesignersExpansionExample)
{
    uint8_t key[32];
    uint8_t nonce[8];
    for (int i = 0; i < 16; ++i) {
        key[i] = uint8_t(1 + i);
        key[16 + i] = uint8_t(201 + i);
    }
    for (int i = 0; i < 8; ++i) {
        nonce[i] = uint8_t(101 + i);
    }
    uint64_t counter = 0;
    for (int i = 7; i >= 0; --i) {
        counter = (counter << 8) | uint64_t(109 + i);
    }
    const std::vector<uint8_t> expected = {
        69,  37,  68,  39,  41,  15,  107, 193, 255, 139, 122, 6,   170, 233, 217, 98,  89,  144, 182, 106, 21, 51,
        200, 65,  239, 49,  222, 34,  215, 114, 40,  126, 104, 197, 7,   225, 197, 153, 31,  2,   102, 78,  76, 176,
        84,  245, 246, 184, 177, 160, 133, 130, 6,   72,  149, 119, 192, 195, 132, 236, 234, 103, 246, 74};
    Salsa20 cipher(key, nonce);
    cipher.Seek(counter);
    std::vector<uint8_t> block(64, 0);
    cipher.Process(block.data(), block.data(), block.size());
    EXPECT_EQ(block, expected);
}

// The low counter word carries into the high one, as libsodium's counter does.
TEST(ByteCipher, CounterCarriesIntoHighWord)
{
    ASSERT_GE(sodium_init(), 0);
    uint8_t key[32];
    uint8_t nonce[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 32; ++i) {
        key[i] = uint8_t(i * 7 + 3);
    }
    const uint64_t firstBlock = 0xFFFFFFFFull;
    std::vector<uint8_t> ours = Keystream(key, nonce, firstBlock * 64, 128);
    std::vector<uint8_t> zeros(128, 0), theirs(128);
    crypto_stream_salsa20_xor_ic(theirs.data(), zeros.data(), zeros.size(), nonce, firstBlock, key);
    EXPECT_EQ(ours, theirs);
}

class ByteCipherKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        std::mt19937 rng(1234);
        for (auto& b : mServerKey) {
            b = uint8_t(rng());
        }
        for (auto& b : mPublishedKey) {
            b = uint8_t(rng());
        }
        ByteCipher::SetKey(ByteCipher::KeyUse::GameServer, mServerKey);
        ByteCipher::SetKey(ByteCipher::KeyUse::Published, mPublishedKey);
    }
    void TearDown() override
    {
        ByteCipher::ClearKey(ByteCipher::KeyUse::GameServer);
        ByteCipher::ClearKey(ByteCipher::KeyUse::Published);
        zq::SetAssertObserver(nullptr);
    }

    static std::vector<uint8_t> Sodium(const ByteCipher::Key& key, const std::vector<uint8_t>& input)
    {
        static const uint8_t kZeroNonce[crypto_stream_salsa20_NONCEBYTES] = {};
        std::vector<uint8_t> out(input.size());
        crypto_stream_salsa20_xor(out.data(), input.data(), input.size(), kZeroNonce, key.data());
        return out;
    }

    ByteCipher::Key mServerKey{};
    ByteCipher::Key mPublishedKey{};
};

std::vector<uint8_t> ToStd(const zq::ByteVector& v)
{
    return std::vector<uint8_t>(v.begin(), v.end());
}

// Every use against libsodium's crypto_stream_salsa20 with a zero nonce, over random lengths
// and contents, many of them not a multiple of the block size.
TEST_F(ByteCipherKeys, MatchesLibsodiumOverRandomLengths)
{
    std::mt19937 rng(42);
    std::vector<size_t> lengths = {1, 63, 64, 65, 127, 128, 129, 4095, 4097};
    for (int i = 0; i < 40; ++i) {
        lengths.push_back(rng() % 20000);
    }
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> input(length);
        for (auto& b : input) {
            b = uint8_t(rng());
        }
        const uint32_t n = uint32_t(length);
        EXPECT_EQ(ToStd(ByteCipher::EncryptRequest(input.data(), n)), Sodium(mServerKey, input));
        EXPECT_EQ(ToStd(ByteCipher::DecryptResponse(input.data(), n)), Sodium(mServerKey, input));
        EXPECT_EQ(ToStd(ByteCipher::DecryptPublished(input.data(), n)), Sodium(mPublishedKey, input));
    }
}

TEST_F(ByteCipherKeys, RoundTripsAndRestartsEveryCall)
{
    std::string text = "key=value&other=1 followed by a binary part \x01\x02\x03";
    zq::ByteVector enciphered = ByteCipher::EncryptRequest(text.data(), uint32_t(text.size()));
    ASSERT_EQ(enciphered.size(), text.size());
    EXPECT_NE(std::string(enciphered.begin(), enciphered.end()), text);
    // One key serves both directions of the game-server traffic.
    zq::ByteVector back = ByteCipher::DecryptResponse(enciphered.data(), uint32_t(enciphered.size()));
    EXPECT_EQ(std::string(back.begin(), back.end()), text);
    // Nonce and counter restart at zero, so a second call gives the same bytes.
    EXPECT_EQ(ByteCipher::EncryptRequest(text.data(), uint32_t(text.size())), enciphered);
    // The published-file key is a different key.
    EXPECT_NE(ByteCipher::DecryptPublished(text.data(), uint32_t(text.size())), enciphered);
    EXPECT_TRUE(ByteCipher::EncryptRequest(text.data(), 0).empty());
    EXPECT_TRUE(ByteCipher::EncryptRequest(nullptr, 0).empty());
}

// 65 bytes take block 0 whole and one byte of block 1.
TEST_F(ByteCipherKeys, SixtyFiveBytesUseTwoBlocks)
{
    std::vector<uint8_t> zeros(65, 0);
    zq::ByteVector out = ByteCipher::EncryptRequest(zeros.data(), 65);
    uint8_t key[32];
    std::memcpy(key, mServerKey.data(), 32);
    const uint8_t nonce[8] = {};
    EXPECT_EQ(ToStd(out), Keystream(key, nonce, 0, 65));
    std::vector<uint8_t> block1(64), zeros64(64, 0);
    crypto_stream_salsa20_xor_ic(block1.data(), zeros64.data(), 64, nonce, 1, mServerKey.data());
    EXPECT_EQ(out[64], block1[0]);
}

// Chunks of any size, enciphered in place, give the same bytes as one call over the whole run.
TEST_F(ByteCipherKeys, ChunkedInPlaceEqualsOneShot)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> input(5000);
    for (auto& b : input) {
        b = uint8_t(rng());
    }
    const std::vector<uint8_t> expected = Sodium(mServerKey, input);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<uint8_t> buffer = input;
        uint8_t key[32];
        std::memcpy(key, mServerKey.data(), 32);
        const uint8_t nonce[8] = {};
        Salsa20 cipher(key, nonce);
        size_t at = 0;
        while (at < buffer.size()) {
            size_t n = std::min<size_t>(buffer.size() - at, rng() % 200);
            cipher.Process(buffer.data() + at, buffer.data() + at, n);
            at += n;
        }
        ASSERT_EQ(buffer, expected) << "trial " << trial;
    }
}

int gFailedChecks = 0;

// Without a configured key nothing is enciphered: the call reports a failed check and
// returns no bytes rather than using a guessed key.
TEST_F(ByteCipherKeys, MissingKeyFailsInsteadOfGuessing)
{
    ByteCipher::ClearKey(ByteCipher::KeyUse::Published);
    EXPECT_FALSE(ByteCipher::HasKey(ByteCipher::KeyUse::Published));
    EXPECT_TRUE(ByteCipher::HasKey(ByteCipher::KeyUse::GameServer));
    gFailedChecks = 0;
    zq::SetAssertObserver([](const char*, const char*, int) { ++gFailedChecks; });
    const char text[] = "payload";
    EXPECT_TRUE(ByteCipher::DecryptPublished(text, sizeof(text)).empty());
    EXPECT_EQ(gFailedChecks, 1);
    EXPECT_EQ(ByteCipher::EncryptRequest(text, sizeof(text)).size(), sizeof(text));
    EXPECT_EQ(gFailedChecks, 1);
}

// Calls share nothing but the key settings, so threads may encipher at once.
TEST(ByteCipherConcurrency, ParallelCallsAgree)
{
    ByteCipher::Key key{};
    key[0] = 0x80;
    ByteCipher::SetKey(ByteCipher::KeyUse::GameServer, key);
    std::vector<uint8_t> input(1000, 0x5A);
    const zq::ByteVector expected = ByteCipher::EncryptRequest(input.data(), uint32_t(input.size()));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (ByteCipher::EncryptRequest(input.data(), uint32_t(input.size())) != expected) {
                    ++mismatches[t];
                }
                ByteCipher::SetKey(ByteCipher::KeyUse::GameServer, key);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ByteCipher::ClearKey(ByteCipher::KeyUse::GameServer);
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
