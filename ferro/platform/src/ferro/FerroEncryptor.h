// Enciphers and deciphers byte blobs with AES-256-CBC (PKCS#7 padding) under a key derived once
// per encryptor with PBKDF2-HMAC-SHA1 (997 rounds, 32 bytes). A blob is a 16-byte random
// initialisation vector followed by the ciphertext.
//
// The password is a random secret made for this installation and kept in the keychain; the salt
// is the device's network hardware address text. Every call uses a cipher context of its own, so
// one encryptor serves stores on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quarro::Ferro {

class FerroEncryptor
{
public:
    using Bytes = std::vector<uint8_t>;
    using Key = std::array<uint8_t, 32>;

    struct KeyMaterial
    {
        std::string password;
        std::string salt;
    };
    // Yields the password and salt, or nullopt when they cannot be had (no key, nothing enciphered).
    using KeySource = std::function<std::optional<KeyMaterial>()>;

    static constexpr int kRounds = 997;
    // The keychain item (default group) that holds this installation's secret.
    static constexpr const char* kSecretIdentifier = "com.quarro.ferro.persistence.encryptor.secret";

    // The installation's secret from the keychain (made and stored on first use) and the
    // application environment's hardware address.
    FerroEncryptor();
    explicit FerroEncryptor(KeySource source);

    // Derives the key once; later calls return at once. False (fatal line) when no key could be made.
    bool initialize();
    std::optional<Bytes> encrypt(const Bytes& plain);
    // Nullopt for a short blob or one that fails to decipher or unpad (a wrong key, damage).
    std::optional<Bytes> decrypt(const Bytes& blob);

    static std::optional<Bytes> randomDataOfLength(size_t length);
    static std::optional<Key> deriveKey(const std::string& password, const std::string& salt);
    // How many keys this encryptor derived (once, unless derivation failed).
    int derivationCount() const;

private:
    std::optional<Key> key();

    KeySource m_source;
    mutable std::mutex m_lock; // guards the two fields below
    std::optional<Key> m_key;
    int m_derivations = 0;
};

} // namespace Quarro::Ferro
