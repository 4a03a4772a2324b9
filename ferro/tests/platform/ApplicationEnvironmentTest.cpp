// The application environment: language codes checked against the ISO lists (the iso-codes
// package's tables are the oracle), its folders, and the language and player ids it keeps.
#include "PlatformTestSupport.h"
#include "ferro/FerroNotificationCenter.h"
#include "ferro/FerroPersistence.h"
#include "ferro/FerroPlatformComponents.h"

#include <json/reader.h>

#include <filesystem>
#include <fstream>

using namespace Quarro::Ferro;

namespace {

std::vector<std::string> isoCodes(const std::string& file, const std::string& table)
{
    std::ifstream in("/usr/share/iso-codes/json/" + file);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::vector<std::string> codes;
    if (in && Json::parseFromStream(builder, in, &root, &errors)) {
        for (const auto& entry : root[table]) {
            if (entry.isMember("alpha_2")) {
                codes.push_back(entry["alpha_2"].asString());
            }
        }
    }
    return codes;
}

struct Counter : FerroNotificationObserver
{
    void onNotificationReceived(const FerroNotification& n) override { names.push_back(n.name); }
    std::vector<std::string> names;
};

TEST(ApplicationEnvironment, LanguageCodesAreNormalisedAndCheckedAgainstTheIsoLists)
{
    struct Case
    {
        std::optional<std::string> code;
        std::optional<std::string> result;
        std::vector<std::string> complaints;
    };
    const Case cases[] = {
        {"en_US", "en-US", {}},
        {"zh-Hant-TW", "zh-Hant-TW", {}},
        {"EN", "EN", {"Malformed language code EN"}},
        {"qq-QQ", "qq-QQ", {"Unknown language field qq", "Unknown region field QQ"}},
        {"", std::nullopt, {"Language parameter is nil or empty"}},
        {std::nullopt, std::nullopt, {"Language parameter is nil or empty"}},
    };
    for (const Case& c : cases) {
        ferro_test::LogCapture capture(0);
        EXPECT_EQ(FerroApplicationEnvironment::validatedLanguageCode(c.code), c.result);
        for (const auto& complaint : c.complaints) {
            EXPECT_TRUE(capture.contains(complaint)) << complaint;
        }
        if (c.complaints.empty()) {
            EXPECT_FALSE(capture.contains("Unknown")) << capture.all();
        }
    }

    const auto languages = isoCodes("iso_639-2.json", "639-2");
    const auto countries = isoCodes("iso_3166-1.json", "3166-1");
    ASSERT_GT(languages.size(), 150u);
    ASSERT_GT(countries.size(), 240u);
    ferro_test::LogCapture capture(0);
    for (const auto& language : languages) {
        // "bh" (a collective code) was withdrawn from the two-letter list; the platform dropped it.
        if (language != "bh") {
            FerroApplicationEnvironment::validatedLanguageCode(language);
        }
    }
    for (const auto& country : countries) {
        FerroApplicationEnvironment::validatedLanguageCode("en-" + country);
    }
    EXPECT_FALSE(capture.contains("Unknown")) << capture.all();
}

class EnvironmentStages : public ferro_test::HostAppTest
{
};

TEST_F(EnvironmentStages, FoldersAreMadeTempIsEmptiedAndTheLanguageIsKept)
{
    auto* env = FerroApplicationEnvironment::getComponent();
    const std::string temp = *FerroApplicationEnvironment::getTempPath();
    EXPECT_EQ(*FerroApplicationEnvironment::getDocumentPath(),
              environment->GetFolders().GetDocumentsPath() + "/Ferro/live");
    std::filesystem::create_directories(temp + "/old/deeper");
    std::ofstream(temp + "/stale.txt") << "x";
    env->setup();
    EXPECT_TRUE(std::filesystem::is_directory(*FerroApplicationEnvironment::getDocumentPath()));
    EXPECT_TRUE(std::filesystem::is_directory(temp));
    EXPECT_TRUE(std::filesystem::is_empty(temp));

    auto counter = std::make_shared<Counter>();
    FerroNotificationCenter::defaultCenter().addObserver(counter, "ferro.notification.languageChange");
    env->setApplicationLanguageCode("fr_CA");
    env->setApplicationLanguageCode("fr-CA"); // the same from the game: stored again, not announced
    EXPECT_EQ(counter->names.size(), 1u);
    EXPECT_EQ(env->getApplicationLanguageCode(), "fr-CA");
    EXPECT_EQ(env->getShortApplicationLanguageCode(), "fr");
    auto store =
        FerroPersistenceService::getPersistenceForFerroComponent(FerroApplicationEnvironment::kComponentId, Document);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getStringValue("language"), "fr-CA");

    store->setValue(PlistObject("de-DE"), "language");
    env->setGameSpecifiedPlayerId("player-7");
    env->restore();
    EXPECT_EQ(env->getApplicationLanguageCode(), "de-DE");
    EXPECT_EQ(env->getGameSpecifiedPlayerId(), "player-7");
    EXPECT_EQ(counter->names.size(), 1u) << "a restored language is not announced";
    FerroNotificationCenter::defaultCenter().removeObserver(counter.get());
    FerroPersistenceService::cleanPersistenceReferenceForFerroComponent(FerroApplicationEnvironment::kComponentId,
                                                                        Document);
}

} // namespace
