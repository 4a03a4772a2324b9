// Every test of this program keeps keychain items in a temporary folder, never the user's.
#include "keychain/Keychain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class TempKeychainFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ferro-keychain-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        host::keychain::SetStoreFolder(m_root + "/Keychains");
    }
    void TearDown() override
    {
        host::keychain::SetStoreFolder("");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

private:
    std::string m_root;
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new TempKeychainFolder);

} // namespace
