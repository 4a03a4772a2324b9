// The two cipher keys from configuration: key files in the user's data folder or environment variables.
#pragma once

#include "zq/ByteCipher.h"

#include <functional>
#include <optional>
#include <string>

namespace Pallo {

// Where a key comes from: the environment variable wins over the key file.
struct CipherKeySetting
{
    zq::ByteCipher::KeyUse mUse;
    const char* mEnvironmentVariable; // "PALLO_PUBLISHED_KEY", "PALLO_GAME_SERVER_KEY"
    const char* mKeyFile;             // under the data folder: "keys/published.key", ...
};

extern const CipherKeySetting kCipherKeySettings[2];

// A key written as 64 hexadecimal digits (surrounding white space ignored), or exactly 32
// raw bytes; nothing for anything else.
std::optional<zq::ByteCipher::Key> ParseCipherKey(const std::string& text);

// Reads both keys and hands the ones found to ByteCipher::SetKey. A missing or malformed
// setting is reported by name (never the key itself) through report. Returns how many
// keys were set.
int ConfigureCipherKeys(const std::string& dataFolder, const std::function<const char*(const char*)>& getenv,
                        const std::function<void(const std::string&)>& report);

} // namespace Pallo
