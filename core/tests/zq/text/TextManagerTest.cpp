// Tests of the text manager: missing-key texts, installation, and ordinal texts looked up by placeholder formatting.
#include "zq/text/TextManager.h"

#include "zq/Format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// A manager with a fixed table, installed before any test asks for the instance.
class TableTextManager : public zq::ITextManager
{
public:
    const char* GetString(const char* key) override
    {
        const char* text = FindString(key);
        return text ? text : "";
    }
    const char* FindString(const char* key) override
    {
        auto found = mTexts.find(key ? key : "");
        return found != mTexts.end() ? found->second.c_str() : nullptr;
    }
    void SetShowMissingStrings(bool) override {}
    bool GetShowMissingStrings() const override { return false; }

    std::map<std::string, std::string> mTexts{{"ORDINAL_1", "first"}, {"ORDINAL_2", ""}, {"RANG_3", "troisieme"}};
};

TableTextManager gTable;
const bool gInstalled = (zq::ITextManager::InstallIfNone(&gTable), true);

std::string Str(const quarrostl::string& s)
{
    return std::string(s.data(), s.size());
}

TEST(TextManager, InstalledManagerIsTheInstance)
{
    EXPECT_TRUE(gInstalled);
    EXPECT_EQ(zq::ITextManager::GetInstance(), &gTable);
    // A second installation does not replace the first.
    TableTextManager other;
    zq::ITextManager::InstallIfNone(&other);
    EXPECT_EQ(zq::ITextManager::GetInstance(), &gTable);
}

TEST(TextManager, OrdinalsUseNonEmptyTexts)
{
    EXPECT_EQ(Str(zq::Format("{0:o}", 1)), "first");
    EXPECT_EQ(Str(zq::Format("{0:o}", 2)), "2nd"); // an empty text falls back
    EXPECT_EQ(Str(zq::Format("{0:o}", 3)), "3rd");

    zq::format::Locale french;
    french.mName = "FRE_FR";
    french.mOrdinalKeyPattern = "RANG_%d";
    EXPECT_EQ(Str(zq::Format(french, "{0:o}", 3)), "troisieme");
    EXPECT_EQ(Str(zq::Format(french, "{0:o}", 4)), "4");
}

TEST(TextManager, EngineManagerShowsMissingKeysOnlyWhenAsked)
{
    zq::TextManager* manager = zq::TextManager::GetInstance();
    EXPECT_EQ(manager, zq::TextManager::GetInstance());
    EXPECT_TRUE(manager->IsRegistered());
    EXPECT_EQ(manager->FindString("MENU_TITLE"), nullptr);
    EXPECT_STREQ(manager->GetString("MENU_TITLE"), "");

    manager->SetShowMissingStrings(true);
    EXPECT_TRUE(manager->GetShowMissingStrings());
    const char* missing = manager->GetString("MENU_TITLE");
    EXPECT_STREQ(missing, "XXXXX[MENU_TITLE]XXXXX");
    EXPECT_EQ(manager->GetString("MENU_TITLE"), missing); // made once, remembered
    EXPECT_STREQ(manager->GetString(nullptr), "XXXXX[]XXXXX");
    // A key with printf directives is copied, not interpreted.
    EXPECT_STREQ(manager->GetString("%s%n"), "XXXXX[%s%n]XXXXX");

    manager->SetShowMissingStrings(false);
    EXPECT_STREQ(manager->GetString("MENU_TITLE"), "");
}

TEST(TextManagerConcurrency, MissingTextsFromManyThreads)
{
    zq::TextManager* manager = zq::TextManager::GetInstance();
    manager->SetShowMissingStrings(true);
    std::vector<std::thread> threads;
    std::vector<std::string> results(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, manager, &results] {
            for (int i = 0; i < 200; ++i) {
                const std::string key = "KEY_" + std::to_string(i);
                const char* text = manager->GetString(key.c_str());
                if (i == 199) {
                    results[t] = text;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    manager->SetShowMissingStrings(false);
    for (const std::string& result : results) {
        EXPECT_EQ(result, "XXXXX[KEY_199]XXXXX");
    }
}

} // namespace
