#include "ferro/FerroEncryptor.h"

#include "ferro/FerroKeychain.h"
#include "ferro/FerroLog.h"
#include "ferro/FerroPlatformComponents.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace Quarro::Ferro {

namespace {

const char* kTitle = "Encryptor";
constexpr size_t kVectorLength = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string hex(const FerroEncryptor::Bytes& bytes)
{
    static const char* kDigits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The installation's secret: read from the keychain, or made and stored. A secret that cannot be
// stored is not used, or the content would be lost with the process.
std::optional<std::string> installationSecret()
{
    if (FerroKeychainWrapper::existsWithIdentifier(FerroEncryptor::kSecretIdentifier, "")) {
        auto secret = FerroKeychainUtility::readWithIdentifier(FerroEncryptor::kSecretIdentifier, "");
        if (secret && !secret->empty()) {
            return secret;
        }
    }
    auto random = FerroEncryptor::randomDataOfLength(32);
    if (!random) {
        return std::nullopt;
    }
    std::string secret = hex(*random);
    if (!FerroKeychainUtility::write(secret, FerroEncryptor::kSecretIdentifier, "")) {
        return std::nullopt;
    }
    return secret;
}

std::optional<FerroEncryptor::Bytes> runCipher(bool encipher, const FerroEncryptor::Key& key, const uint8_t* vector,
                                               const uint8_t* input, size_t length, FerroEncryptor::Bytes prefix)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), vector, encipher) != 1) {
        return std::nullopt;
    }
    FerroEncryptor::Bytes out = std::move(prefix);
    const size_t start = out.size();
    out.resize(start + length + kVectorLength);
    int produced = 0, last = 0;
    if (EVP_CipherUpdate(context.get(), out.data() + start, &produced, input, static_cast<int>(length)) != 1 ||
        EVP_CipherFinal_ex(context.get(), out.data() + start + produced, &last) != 1) {
        return std::nullopt;
    }
    out.resize(start + static_cast<size_t>(produced + last));
    return out;
}

} // namespace

FerroEncryptor::FerroEncryptor()
    : FerroEncryptor([]() -> std::optional<KeyMaterial> {
          auto secret = installationSecret();
          if (!secret) {
              return std::nullopt;
          }
          return KeyMaterial{*secret, FerroApplicationEnvironment::getComponent()->getMACAddress()};
      })
{}

FerroEncryptor::FerroEncryptor(KeySource source) : m_source(std::move(source)) {}

std::optional<FerroEncryptor::Key> FerroEncryptor::deriveKey(const std::string& password, const std::string& salt)
{
    Key key{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), kRounds,
                          EVP_sha1(), static_cast<int>(key.size()), key.data()) != 1) {
        return std::nullopt;
    }
    return key;
}

std::optional<FerroEncryptor::Key> FerroEncryptor::key()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_key) {
        auto material = m_source ? m_source() : std::nullopt;
        if (material) {
            ++m_derivations;
            m_key = deriveKey(material->password, material->salt);
        }
        if (!m_key) {
            FerroLog::getComponent()->write(600, kTitle, "Unable to create AES key for password, status -1");
        }
    }
    return m_key;
}

bool FerroEncryptor::initialize()
{
    return key().has_value();
}

int FerroEncryptor::derivationCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_derivations;
}

std::optional<FerroEncryptor::Bytes> FerroEncryptor::encrypt(const Bytes& plain)
{
    auto k = key();
    auto vector = k ? randomDataOfLength(kVectorLength) : std::nullopt;
    if (!vector) {
        return std::nullopt;
    }
    Bytes prefix = *vector;
    return runCipher(true, *k, vector->data(), plain.data(), plain.size(), std::move(prefix));
}

std::optional<FerroEncryptor::Bytes> FerroEncryptor::decrypt(const Bytes& blob)
{
    if (blob.size() < kVectorLength) {
        return std::nullopt;
    }
    auto k = key();
    if (!k) {
        return std::nullopt;
    }
    return runCipher(false, *k, blob.data(), blob.data() + kVectorLength, blob.size() - kVectorLength, {});
}

std::optional<FerroEncryptor::Bytes> FerroEncryptor::randomDataOfLength(size_t length)
{
    Bytes bytes(length);
    if (length > 0 && RAND_bytes(bytes.data(), static_cast<int>(length)) != 1) {
        FerroLog::getComponent()->write(500, kTitle, "Can't generate random bytes");
        return std::nullopt;
    }
    return bytes;
}

} // namespace Quarro::Ferro
