// Reading the cipher keys from configuration; no key is built into the program.
#include "core_plus/CipherKeys.h"

#include <fstream>
#include <iterator>

namespace Pallo {

const CipherKeySetting kCipherKeySettings[2] = {
    {zq::ByteCipher::KeyUse::Published, "PALLO_PUBLISHED_KEY", "keys/published.key"},
    {zq::ByteCipher::KeyUse::GameServer, "PALLO_GAME_SERVER_KEY", "keys/game_server.key"},
};

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<zq::ByteCipher::Key> ParseCipherKey(const std::string& text)
{
    zq::ByteCipher::Key key{};
    if (text.size() == key.size()) {
        std::copy(text.begin(), text.end(), key.begin());
        // Raw bytes, unless they read as hex of the wrong length (which is refused below).
        bool allHex = true;
        for (char c : text) {
            allHex = allHex && HexValue(c) >= 0;
        }
        if (!allHex) {
            return key;
        }
    }
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const std::string hex = text.substr(first, last - first + 1);
    if (hex.size() != key.size() * 2) {
        return std::nullopt;
    }
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        key[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return key;
}

int ConfigureCipherKeys(const std::string& dataFolder, const std::function<const char*(const char*)>& getenv,
                        const std::function<void(const std::string&)>& report)
{
    int set = 0;
    for (const CipherKeySetting& setting : kCipherKeySettings) {
        std::string text;
        std::string source;
        if (const char* value = getenv(setting.mEnvironmentVariable); value && *value) {
            text = value;
            source = setting.mEnvironmentVariable;
        } else if (!dataFolder.empty()) {
            const std::string path = dataFolder + "/" + setting.mKeyFile;
            std::ifstream file(path, std::ios::binary);
            if (file) {
                text.assign(std::istreambuf_iterator<char>(file), {});
                source = path;
            }
        }
        if (source.empty()) {
            report(std::string("cipher key not configured: set ") + setting.mEnvironmentVariable +
                   " or the key file \"" + setting.mKeyFile + "\" in the user data folder");
            continue;
        }
        const std::optional<zq::ByteCipher::Key> key = ParseCipherKey(text);
        if (!key) {
            report("cipher key in " + source + " is malformed (want 64 hexadecimal digits or 32 bytes); ignored");
            continue;
        }
        zq::ByteCipher::SetKey(setting.mUse, *key);
        ++set;
    }
    return set;
}

} // namespace Pallo
