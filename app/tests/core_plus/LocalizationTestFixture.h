// Test fixture: the game's text manager installed, the localization service created over a
// scratch "/published" tree.
#pragma once

#include "PublishedTree.h"

#include "core_plus/CustomTextManager.h"
#include "core_plus/localization/LocalizationService.h"
#include "locale/Locale.h"

#include "zq/text/ITextManager.h"

#include <cstdlib>

namespace pallo_test {

// The one process-wide text manager of the test program, installed on first use.
inline Pallo::CustomTextManager& InstalledTextManager()
{
    static Pallo::CustomTextManager* manager = [] {
        auto* created = new Pallo::CustomTextManager();
        zq::ITextManager::InstallIfNone(created);
        return created;
    }();
    return *manager;
}

inline std::string TablePath(const std::string& prefix, const std::string& code, bool platform = false)
{
    return "/published/flatbuffers/StringTable/" + prefix + code + (platform ? "_IOS.bin" : "_COMMON.bin");
}

class LocalizationTest : public PublishedTest
{
protected:
    using Service = Pallo::Localization::LocalizationService;

    void SetUp() override
    {
        PublishedTest::SetUp();
        ASSERT_EQ(zq::ITextManager::GetInstance(), &InstalledTextManager());
        ASSERT_TRUE(Service::Create());
        mService = Service::GetInstance();
        mService->SetErrorHook(
            [this](const char* message, const Pallo::Localization::ParseContext*) { mErrors.push_back(message); });
    }
    void TearDown() override
    {
        Service::Destroy();
        unsetenv("LANGUAGE");
        PublishedTest::TearDown();
    }

    // Writes the common table of a prefix and file code with the given texts.
    void WriteTable(const std::string& prefix, const std::string& code,
                    const std::vector<std::pair<std::string, std::string>>& texts, bool platform = false)
    {
        WritePublished(TablePath(prefix, code, platform), StringTable(texts));
    }
    void WriteTableByHash(const std::string& code, std::vector<std::pair<uint32_t, std::string>> texts)
    {
        WritePublished(TablePath("BASE_GAME_", code), StringTableByHash(std::move(texts)));
    }

    std::string Code() const { return Quarro::Locale::ToUtf8(mService->GetLanguageCode()); }
    std::string Text(const char* key)
    {
        std::string out;
        mService->GetString(Pallo::HashTextKey(key), out);
        return out;
    }

    Service* mService = nullptr;
    std::vector<std::string> mErrors;
};

} // namespace pallo_test
