// The SDK's keychain access: one byte blob (or string) per identifier and access group, kept as
// a generic-password item of the platform keychain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quarro::Ferro {

// An empty access group is left out of the query: the item lives in the default group. Any thread.
class FerroKeychainWrapper
{
public:
    static bool writeData(const std::vector<uint8_t>& data, const std::string& identifier,
                          const std::string& accessGroup);
    // Absence is logged like any other failure (status -25300).
    static std::optional<std::vector<uint8_t>> readDataWithIdentifier(const std::string& identifier,
                                                                      const std::string& accessGroup);
    static bool cleanWithIdentifier(const std::string& identifier, const std::string& accessGroup);
    static bool existsWithIdentifier(const std::string& identifier, const std::string& accessGroup);
};

// The same for strings, as UTF-8 bytes.
class FerroKeychainUtility
{
public:
    static bool write(const std::string& value, const std::string& identifier, const std::string& accessGroup);
    static std::optional<std::string> readWithIdentifier(const std::string& identifier, const std::string& accessGroup);
    static bool cleanWithIdentifier(const std::string& identifier, const std::string& accessGroup);
    static bool existsWithIdentifier(const std::string& identifier, const std::string& accessGroup);
};

} // namespace Quarro::Ferro
