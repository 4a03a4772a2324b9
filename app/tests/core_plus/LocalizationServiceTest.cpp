// The localization service: choosing the language, the table search order, escapes and reloads.
#include "LocalizationTestFixture.h"

#include "core_plus/PendingTexts.h"
#include "core_plus/localization/Translate.h"
#include "locale/Locale.h"
#include "streaming/StreamingSignals.h"

namespace {

using namespace pallo_test;

class LocalizationServiceTest : public LocalizationTest
{
};

// Device language (through the platform's preferred languages) to the chosen code, with
// the tables present deciding the end of it.
TEST_F(LocalizationServiceTest, DeviceLanguageToChosenCode)
{
    struct Case
    {
        const char* environment; // LANGUAGE, as the device reports it
        std::vector<std::string> tables;
        const char* afterInit;
        const char* afterLoad;
        bool loads;
    };
    const Case cases[] = {
        {"nb_NO", {"NOR_NO", "ENG_US"}, "no-no", "no-no", true},
        {"nn_NO", {"ENG_US"}, "no-no", "en-us", true},
        {"ja_JP", {"JPN_JP", "ENG_US"}, "en-us", "en-us", true},
        {"zh_HK", {"CHS_CN"}, "en-us", "zh-cn", true},
        {"es_MX", {"SPA_ES"}, "es-mx", "es-es", true},
        {"de_AT", {"GER_DE"}, "de-de", "de-de", true},
        {"pt_PT", {"ENG_US"}, "pt-pt", "en-us", true},
        {"xx_YY", {}, "en-us", "en-us", false}, // no tables at all: nothing loads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        ClearPublished();
        for (const std::string& code : c.tables) {
            WriteTable("BASE_GAME_", code, {{"hello", code}});
        }
        setenv("LANGUAGE", c.environment, 1);
        EXPECT_TRUE(mService->InitLanguage(nullptr));
        EXPECT_EQ(Code(), c.afterInit);
        EXPECT_EQ(mService->LoadStringTables(), c.loads);
        EXPECT_EQ(Code(), c.afterLoad);
        if (c.loads) {
            char32_t current[8];
            Quarro::Locale::GetLocaleString(Quarro::Locale::LocaleName, 0, current, 8, nullptr);
            EXPECT_EQ(Quarro::Locale::ToUtf8(current), c.afterLoad);
        }
    }
    // es-mx switched to es-es: its tables and its locale data.
    ClearPublished();
    WriteTable("BASE_GAME_", "SPA_ES", {{"hello", "hola"}});
    ASSERT_TRUE(mService->InitLanguage(U"ES-MX"));
    ASSERT_TRUE(mService->LoadStringTables());
    EXPECT_EQ(Text("hello"), "hola");
    char32_t symbol[8];
    Quarro::Locale::GetLocaleString(Quarro::Locale::CurrencySymbol, 0, symbol, 8, nullptr);
    EXPECT_EQ(std::u32string(symbol), U"€");
}

TEST_F(LocalizationServiceTest, ExplicitCodesAndEmptyDeviceList)
{
    EXPECT_TRUE(mService->InitLanguage(U"zh-tw"));
    EXPECT_EQ(Code(), "en-us");
    EXPECT_TRUE(mService->InitLanguage(U"Fr-FR"));
    EXPECT_EQ(Code(), "fr-fr");
    EXPECT_TRUE(mService->InitLanguage(U""));
    EXPECT_EQ(Code(), "en-us");
}

TEST_F(LocalizationServiceTest, EightTablesSearchedInOrder)
{
    const char* prefixes[] = {"BASE_GAME_", "CLIENT_008_", "CLIENT_009_", "SYSTEM_"};
    for (const char* prefix : prefixes) {
        for (bool platform : {false, true}) {
            const std::string name = std::string(prefix) + (platform ? "IOS" : "COMMON");
            WriteTable(prefix, "ENG_US", {{"which", name}, {"only_" + name, name}}, platform);
        }
    }
    ASSERT_TRUE(mService->InitLanguage(U"en-us"));
    ASSERT_TRUE(mService->LoadStringTables());
    std::list<std::string> expected;
    for (auto prefix = std::rbegin(prefixes); prefix != std::rend(prefixes); ++prefix) {
        expected.push_back(TablePath(*prefix, "ENG_US", true));
        expected.push_back(TablePath(*prefix, "ENG_US", false));
    }
    // Records of earlier tests stay listed (unloaded) behind these.
    std::list<std::string> paths = InstalledTextManager().GetTablePaths();
    paths.resize(expected.size());
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(Text("which"), "SYSTEM_IOS");
    EXPECT_EQ(Text("only_BASE_GAME_COMMON"), "BASE_GAME_COMMON");
}

TEST_F(LocalizationServiceTest, EscapesAreUndone)
{
    WriteTable("BASE_GAME_", "ENG_US",
               {{"lines", "one\\ntwo"}, {"nbsp", "a\\^b"}, {"other", "c\\td\\"}, {"both", "\\\\n\\^"}});
    ASSERT_TRUE(mService->InitLanguage(U"en-us"));
    ASSERT_TRUE(mService->LoadStringTables());
    EXPECT_EQ(Text("lines"), "one\ntwo");
    EXPECT_EQ(Text("nbsp"), "a\xA0"
                            "b");
    EXPECT_EQ(Text("other"), "c\\td\\");
    EXPECT_EQ(Text("both"), "\\\n\xA0");
    std::string out = "stale";
    EXPECT_FALSE(mService->Translate(Pallo::HashTextKey("missing"), out, nullptr));
    EXPECT_EQ(out, "");
    InstalledTextManager().SetShowMissingStrings(true);
    EXPECT_FALSE(mService->GetString(0x1A2B, out));
    EXPECT_EQ(out, "*** 1A2B ***");
    InstalledTextManager().SetShowMissingStrings(false);
}

TEST_F(LocalizationServiceTest, SetLanguageAndStreamingChangesReload)
{
    WriteTable("BASE_GAME_", "ENG_US", {{"hello", "hello"}});
    WriteTable("BASE_GAME_", "FRE_FR", {{"hello", "bonjour"}});
    ASSERT_TRUE(mService->InitLanguage(U"en-us"));
    ASSERT_TRUE(mService->LoadStringTables());
    EXPECT_EQ(Text("hello"), "hello");

    const uint64_t flushes = Pallo::UiHooks::GetFlushPendingTextsCount();
    mService->SetLanguage(U"FR-fr");
    EXPECT_EQ(Code(), "fr-fr");
    EXPECT_EQ(mService->GetLocaleIndex(), 7);
    EXPECT_EQ(Text("hello"), "bonjour");
    EXPECT_EQ(Pallo::UiHooks::GetFlushPendingTextsCount(), flushes + 1);
    mService->SetLanguage(U"fr-fr"); // same row: no reload
    EXPECT_EQ(Pallo::UiHooks::GetFlushPendingTextsCount(), flushes + 1);

    // A streamed package replaced a table: the listener reloads.
    WriteTable("BASE_GAME_", "FRE_FR", {{"hello", "salut"}});
    Pallo::Streaming::GetListenerRegistry().Dispatch();
    EXPECT_EQ(Text("hello"), "salut");

    // A locale without tables unloads everything; null goes back to en-us.
    mService->SetLanguage(U"pt-pt");
    EXPECT_EQ(Text("hello"), "");
    mService->SetLanguage(nullptr);
    EXPECT_EQ(Text("hello"), "hello");

    std::string out;
    EXPECT_TRUE(Pallo::Gameplay::Localization::TranslateForLanguage(out, Pallo::HashTextKey("hello"), U"fr-fr"));
    EXPECT_EQ(out, "salut");
    EXPECT_EQ(Code(), "en-us");
}

TEST_F(LocalizationServiceTest, LanguageAndCountryParts)
{
    std::string language = "untouched", country = "untouched", region = "untouched";
    EXPECT_FALSE(mService->GetLanguage(language));
    EXPECT_FALSE(mService->GetCountry(country));
    EXPECT_EQ(language, "untouched");
    ASSERT_TRUE(mService->InitLanguage(U"en-us"));
    EXPECT_TRUE(mService->GetLanguage(language));
    EXPECT_TRUE(mService->GetCountry(country));
    EXPECT_FALSE(mService->GetRegion(region));
    EXPECT_EQ(language, "en");
    EXPECT_EQ(country, "us");
    EXPECT_EQ(region, "untouched");
}

TEST_F(LocalizationServiceTest, SingleInstanceAndDestroy)
{
    EXPECT_FALSE(Service::Create());
    WriteTable("BASE_GAME_", "ENG_US", {{"hello", "hello"}});
    ASSERT_TRUE(mService->InitLanguage(U"en-us"));
    ASSERT_TRUE(mService->LoadStringTables());
    Service::Destroy();
    EXPECT_EQ(Service::GetInstance(), nullptr);
    EXPECT_EQ(InstalledTextManager().FindString("hello"), nullptr);
    std::string out;
    EXPECT_FALSE(Pallo::Gameplay::Localization::TranslateString(out, Pallo::HashTextKey("hello")));
    Pallo::Streaming::GetListenerRegistry().Dispatch(); // the listener went with the service
    ASSERT_TRUE(Service::Create());
    mService = Service::GetInstance();
}

} // namespace
