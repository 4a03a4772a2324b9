// Salsa20/20 keystream and the key settings of the byte cipher's uses.
#include "zq/ByteCipher.h"

#include "zq/Assert.h"
#include "zq/LittleEndian.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <string.h>

namespace zq {

namespace {

void QuarterRound(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d)
{
    b ^= std::rotl(a + d, 7);
    c ^= std::rotl(b + a, 9);
    d ^= std::rotl(c + b, 13);
    a ^= std::rotl(d + c, 18);
}

// "expand 32-byte k"
constexpr uint32_t kSigma[4] = {0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};

} // namespace

Salsa20::Salsa20(const uint8_t (&key)[kKeySize], const uint8_t (&nonce)[kNonceSize])
{
    mInput[0] = kSigma[0];
    mInput[5] = kSigma[1];
    mInput[10] = kSigma[2];
    mInput[15] = kSigma[3];
    for (int i = 0; i < 4; ++i) {
        mInput[1 + i] = LoadLittleEndian<uint32_t>(key + 4 * i);
        mInput[11 + i] = LoadLittleEndian<uint32_t>(key + 16 + 4 * i);
    }
    mInput[6] = LoadLittleEndian<uint32_t>(nonce);
    mInput[7] = LoadLittleEndian<uint32_t>(nonce + 4);
    Seek(0);
}

Salsa20::~Salsa20()
{
    // The state holds the key; do not leave it on the stack or heap.
    explicit_bzero(mInput, sizeof(mInput));
    explicit_bzero(mKeystream, sizeof(mKeystream));
}

void Salsa20::Seek(uint64_t block)
{
    mInput[8] = uint32_t(block);
    mInput[9] = uint32_t(block >> 32);
    mnUsed = kBlockSize;
}

void Salsa20::NextBlock()
{
    uint32_t x[16];
    std::memcpy(x, mInput, sizeof(x));
    for (int round = 0; round < 20; round += 2) {
        // Column round, then row round.
        QuarterRound(x[0], x[4], x[8], x[12]);
        QuarterRound(x[5], x[9], x[13], x[1]);
        QuarterRound(x[10], x[14], x[2], x[6]);
        QuarterRound(x[15], x[3], x[7], x[11]);
        QuarterRound(x[0], x[1], x[2], x[3]);
        QuarterRound(x[5], x[6], x[7], x[4]);
        QuarterRound(x[10], x[11], x[8], x[9]);
        QuarterRound(x[15], x[12], x[13], x[14]);
    }
    for (int i = 0; i < 16; ++i) {
        StoreLittleEndian<uint32_t>(mKeystream + 4 * i, x[i] + mInput[i]);
    }
    explicit_bzero(x, sizeof(x));
    // The 64-bit counter: low word first, carrying into the high word.
    if (++mInput[8] == 0) {
        ++mInput[9];
    }
    mnUsed = 0;
}

void Salsa20::Process(const uint8_t* input, uint8_t* output, size_t count)
{
    while (count > 0) {
        if (mnUsed == kBlockSize) {
            NextBlock();
        }
        size_t n = kBlockSize - mnUsed;
        if (n > count) {
            n = count;
        }
        for (size_t i = 0; i < n; ++i) {
            output[i] = uint8_t(input[i] ^ mKeystream[mnUsed + i]);
        }
        mnUsed += n;
        input += n;
        output += n;
        count -= n;
    }
}

namespace ByteCipher {

namespace {

struct KeySlot
{
    Key mKey{};
    bool mSet = false;
};

std::mutex gKeyMutex;
KeySlot gKeys[2];

KeySlot& Slot(KeyUse use)
{
    return gKeys[use == KeyUse::Published ? 1 : 0];
}

ByteVector Apply(KeyUse use, const void* data, uint32_t count)
{
    ByteVector out;
    if (count == 0) {
        return out;
    }
    uint8_t key[Salsa20::kKeySize];
    {
        std::lock_guard<std::mutex> lock(gKeyMutex);
        const KeySlot& slot = Slot(use);
        if (!ZQ_ASSERT(slot.mSet) || !ZQ_ASSERT(data != nullptr)) {
            return out;
        }
        std::memcpy(key, slot.mKey.data(), sizeof(key));
    }
    static constexpr uint8_t kZeroNonce[Salsa20::kNonceSize] = {};
    Salsa20 cipher(key, kZeroNonce);
    explicit_bzero(key, sizeof(key));
    out.resize(count);
    cipher.Process(static_cast<const uint8_t*>(data), out.data(), count);
    return out;
}

} // namespace

void SetKey(KeyUse use, const Key& key)
{
    std::lock_guard<std::mutex> lock(gKeyMutex);
    Slot(use).mKey = key;
    Slot(use).mSet = true;
}

void ClearKey(KeyUse use)
{
    std::lock_guard<std::mutex> lock(gKeyMutex);
    explicit_bzero(Slot(use).mKey.data(), Slot(use).mKey.size());
    Slot(use).mSet = false;
}

bool HasKey(KeyUse use)
{
    std::lock_guard<std::mutex> lock(gKeyMutex);
    return Slot(use).mSet;
}

ByteVector EncryptRequest(const void* data, uint32_t count)
{
    return Apply(KeyUse::GameServer, data, count);
}

ByteVector DecryptResponse(const void* data, uint32_t count)
{
    return Apply(KeyUse::GameServer, data, count);
}

ByteVector DecryptPublished(const void* data, uint32_t count)
{
    return Apply(KeyUse::Published, data, count);
}

} // namespace ByteCipher

} // namespace zq
