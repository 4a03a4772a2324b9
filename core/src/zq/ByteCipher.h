// The byte cipher: Salsa20/20 with a zero nonce over game-server bodies and published containers.
#pragma once

#include "zq/IInputStream.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zq {

// Salsa20/20 with a 256-bit key and a 64-bit nonce, as its designer published it. Process
// XORs the keystream over bytes and remembers where in a block it stopped, so a run may be
// split into chunks of any size and the result equals one call over the whole run. Input
// and output may be the same buffer.
class Salsa20
{
public:
    static constexpr size_t kKeySize = 32;
    static constexpr size_t kNonceSize = 8;
    static constexpr size_t kBlockSize = 64;

    Salsa20(const uint8_t (&key)[kKeySize], const uint8_t (&nonce)[kNonceSize]);
    ~Salsa20();
    Salsa20(const Salsa20&) = delete;
    Salsa20& operator=(const Salsa20&) = delete;

    // Moves to keystream block `block` (the 64-bit block counter) at its first byte.
    void Seek(uint64_t block);
    void Process(const uint8_t* input, uint8_t* output, size_t count);

private:
    void NextBlock();

    uint32_t mInput[16];
    uint8_t mKeystream[kBlockSize];
    size_t mnUsed = kBlockSize; // keystream bytes of mKeystream already consumed
};

// The three uses of the cipher. Each call starts a fresh keystream (zero nonce, block 0), so
// the same call enciphers and deciphers, and calls share nothing but the key settings.
//
// The keys are deployment configuration and the code holds none: start-up reads the two
// 32-byte settings (the game-server key and the published-file key) and hands them over with
// SetKey before any body or published file is processed. A use whose key was never set
// reports a failed check and returns an empty vector, so nothing leaves enciphered under a
// guessed key and a published container fails to unpack instead of decoding to garbage.
namespace ByteCipher {

using Key = std::array<uint8_t, Salsa20::kKeySize>;

enum class KeyUse : int
{
    GameServer = 0, // request and response bodies
    Published = 1,  // payload of published "01EC" containers
};

// Installs (or replaces) the key of a use. Safe from any thread; calls in progress finish
// with the key they started with.
void SetKey(KeyUse use, const Key& key);
// Forgets the key of a use, as if it had never been set.
void ClearKey(KeyUse use);
bool HasKey(KeyUse use);

// Each returns `count` bytes: the input XORed with the keystream of the use's key.
ByteVector EncryptRequest(const void* data, uint32_t count);
ByteVector DecryptResponse(const void* data, uint32_t count);
ByteVector DecryptPublished(const void* data, uint32_t count);

} // namespace ByteCipher

} // namespace zq
