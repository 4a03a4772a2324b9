#include "ferro/FerroKeychain.h"

#include "ferro/FerroLog.h"
#include "keychain/Keychain.h"

namespace Quarro::Ferro {

namespace {

const char* kTitle = "FerroKeychainWrapper";

// Names the item, never its data.
void logFailure(const char* call, int status, const std::string& identifier, const std::string& accessGroup)
{
    FerroLog::getComponent()->write(500, kTitle,
                                    std::string(call) + " failed with status " + std::to_string(status) +
                                        ". [Access group:" + (accessGroup.empty() ? "(null)" : accessGroup) +
                                        " | Identifier:" + identifier + "]");
}

} // namespace

bool FerroKeychainWrapper::writeData(const std::vector<uint8_t>& data, const std::string& identifier,
                                     const std::string& accessGroup)
{
    if (identifier.empty()) {
        return false;
    }
    const host::keychain::ItemQuery query{accessGroup, identifier};
    const int found = host::keychain::ItemExists(query);
    if (found == host::keychain::kStatusItemNotFound) {
        const int status = host::keychain::ItemAdd(query, data);
        if (status != host::keychain::kStatusSuccess) {
            logFailure("SecItemAdd", status, identifier, accessGroup);
        }
        return status == host::keychain::kStatusSuccess;
    }
    if (found == host::keychain::kStatusSuccess) {
        const int status = host::keychain::ItemUpdate(query, data);
        if (status != host::keychain::kStatusSuccess) {
            logFailure("SecItemUpdate", status, identifier, accessGroup);
        }
        return status == host::keychain::kStatusSuccess;
    }
    return false;
}

std::optional<std::vector<uint8_t>> FerroKeychainWrapper::readDataWithIdentifier(const std::string& identifier,
                                                                                 const std::string& accessGroup)
{
    std::vector<uint8_t> data;
    const int status = host::keychain::ItemCopy({accessGroup, identifier}, &data);
    if (status != host::keychain::kStatusSuccess) {
        logFailure("SecItemCopyMatching", status, identifier, accessGroup);
        return std::nullopt;
    }
    return data;
}

bool FerroKeychainWrapper::cleanWithIdentifier(const std::string& identifier, const std::string& accessGroup)
{
    return host::keychain::ItemDelete({accessGroup, identifier}) == host::keychain::kStatusSuccess;
}

bool FerroKeychainWrapper::existsWithIdentifier(const std::string& identifier, const std::string& accessGroup)
{
    return host::keychain::ItemExists({accessGroup, identifier}) == host::keychain::kStatusSuccess;
}

bool FerroKeychainUtility::write(const std::string& value, const std::string& identifier,
                                 const std::string& accessGroup)
{
    return FerroKeychainWrapper::writeData(std::vector<uint8_t>(value.begin(), value.end()), identifier, accessGroup);
}

std::optional<std::string> FerroKeychainUtility::readWithIdentifier(const std::string& identifier,
                                                                    const std::string& accessGroup)
{
    auto data = FerroKeychainWrapper::readDataWithIdentifier(identifier, accessGroup);
    return data ? std::optional<std::string>(std::string(data->begin(), data->end())) : std::nullopt;
}

bool FerroKeychainUtility::cleanWithIdentifier(const std::string& identifier, const std::string& accessGroup)
{
    return FerroKeychainWrapper::cleanWithIdentifier(identifier, accessGroup);
}

bool FerroKeychainUtility::existsWithIdentifier(const std::string& identifier, const std::string& accessGroup)
{
    return FerroKeychainWrapper::existsWithIdentifier(identifier, accessGroup);
}

} // namespace Quarro::Ferro
