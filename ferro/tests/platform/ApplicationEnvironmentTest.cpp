// The application environment: language codes checked against the ISO lists (the iso-codes
// package's tables are the oracle), its folders, and the language and player ids it keeps.
#include "PlatformTestSupport.h"
#include "ferro/FerroNotificationCenter.h"
#include "ferro/FerroPersistence.h"
#include "ferro/FerroPlatformComponents.h"

#include "foundation/DeviceServices.h"
#include "foundation/Locale.h"

#include <arpa/inet.h>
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

TEST(ApplicationEnvironment, CarrierIdsArePaddedWithTheVerizonException)
{
    using host::foundation::CellularProvider;
    struct Case
    {
        std::optional<CellularProvider> provider;
        const char* id;
    };
    const Case cases[] = {
        {std::nullopt, "000000"},
        {CellularProvider{"310", std::nullopt, "Verizon"}, "310012"},
        {CellularProvider{"310", "", "Verizon"}, "310012"},
        {CellularProvider{"310", std::nullopt, "Verizon Wireless"}, "310000"},
        {CellularProvider{"1", "2", "Tiny"}, "001002"},
        {CellularProvider{std::nullopt, "26", std::nullopt}, "000026"},
        {CellularProvider{"234", "015", "Vodafone"}, "234015"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FerroApplicationEnvironment::carrierIdFor(c.provider), c.id);
    }
}

TEST(ApplicationEnvironment, IpAddressPrefersEn0ThenTheLastOtherAddress)
{
    using A = FerroApplicationEnvironment::InterfaceAddress;
    EXPECT_EQ(FerroApplicationEnvironment::chooseIPAddress({}), "127.0.0.1");
    EXPECT_EQ(FerroApplicationEnvironment::chooseIPAddress({{"lo", "127.0.0.1"}, {"eth0", "0.0.0.0"}}), "127.0.0.1");
    EXPECT_EQ(FerroApplicationEnvironment::chooseIPAddress(
                  {{"eth0", "10.1.2.3"}, {"en0", "192.168.0.9"}, {"eth1", "172.16.0.4"}}),
              "192.168.0.9");
    EXPECT_EQ(FerroApplicationEnvironment::chooseIPAddress({{"eth0", "10.1.2.3"}, {"eth1", "172.16.0.4"}}),
              "172.16.0.4");

    // This machine's own answer is a dotted IPv4 address that is neither unset nor loopback
    // unless the machine has no other.
    const std::string own = FerroApplicationEnvironment::getComponent()->getIPAddress();
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, own.c_str(), &parsed), 1) << own;
    EXPECT_NE(own, "0.0.0.0");
    // No interface is named "en0" on Linux, so no hardware address qualifies.
    EXPECT_EQ(FerroApplicationEnvironment::getComponent()->getMACAddress(), "");
}

TEST_F(EnvironmentStages, CreationReadsDeviceParametersCarrierAndBundle)
{
    auto* env = FerroApplicationEnvironment::getComponent();
    host::foundation::SetAdvertisingIdentity(
        host::foundation::AdvertisingIdentity{"6D92078A-8246-4BA4-AE5B-76104861E7DC", true});
    host::foundation::SetNamedPasteboardText("fb_app_attribution", "attr-123");
    host::foundation::SetCellularProvider(host::foundation::CellularProvider{"262", "1", "Telekom"});
    {
        ferro_test::LogCapture capture(0);
        env->initWithCore();
        EXPECT_TRUE(capture.contains("Facebook Attribution ID::attr-123"));
        EXPECT_TRUE(capture.contains("Carrier identifier [mccCode][mncCode]: 262001 carrier name: Telekom"));
    }
    const std::pair<const char*, std::string> expected[] = {
        {"idfa", "6D92078A-8246-4BA4-AE5B-76104861E7DC"},
        {"idfv", environment->GetVendorIdentifier()},
        {"systemName", "iOS"},
        {"systemVersion", "12.4"},
        {"deviceLanguage", host::foundation::PreferredLanguages().front()},
        {"limitAdTracking", "false"},
        {"platform", "iOS"},
        {"fbAttrId", "attr-123"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(env->getParameter(key), value) << key;
    }
    EXPECT_FALSE(env->getParameter("deviceLocale")->empty());
    EXPECT_EQ(env->getCarrier(), "262001");
    EXPECT_EQ(env->getCarrierName(), "Telekom");
    EXPECT_EQ(env->getApplicationBundleId(), "pallo.host");
    EXPECT_EQ(env->getApplicationName(), "Pallo");
    EXPECT_EQ(env->getApplicationVersion(), "1.0");
    EXPECT_EQ(env->getApplicationLanguageCode(), std::nullopt);

    // Without the advertising framework, with an empty attribution pasteboard and no SIM card.
    host::foundation::SetAdvertisingIdentity(std::nullopt);
    host::foundation::SetNamedPasteboardText("fb_app_attribution", "");
    host::foundation::SetCellularProvider(std::nullopt);
    {
        ferro_test::LogCapture capture(0);
        env->initWithCore();
        EXPECT_TRUE(capture.contains("Warning :: Facebook Attribution ID is nil"));
    }
    EXPECT_EQ(env->getIdentifierForAdvertiser(), std::nullopt);
    EXPECT_EQ(env->getParameter("idfa"), "");
    EXPECT_EQ(env->getParameter("limitAdTracking"), "true");
    EXPECT_EQ(env->getParameter("fbAttrId"), std::nullopt);
    EXPECT_EQ(env->getCarrier(), "000000");
    EXPECT_EQ(env->getCarrierName(), std::nullopt);
    host::foundation::SetCellularProvider(host::foundation::CellularProvider{"310", std::nullopt, "Verizon"});
    env->resume();
    EXPECT_EQ(env->getCarrier(), "310012");
    host::foundation::SetCellularProvider(std::nullopt);
    host::foundation::SetNamedPasteboardText("fb_app_attribution", std::nullopt);
}

TEST_F(EnvironmentStages, MissingBundleValuesAreFatalAndTheBundleIdIsReadAgain)
{
    app.reset();
    environment.reset();
    host::foundation::HostOptions options;
    options.dataRoot = root;
    options.headless = true;
    options.infoSettings = {{"CFBundleIdentifier", ""}, {"CFBundleVersion", ""}};
    std::string error;
    environment = host::foundation::Environment::Create(options, &error);
    ASSERT_TRUE(environment) << error;
    auto* env = FerroApplicationEnvironment::getComponent();
    env->initWithCore();
    ferro_test::LogCapture capture(0);
    EXPECT_EQ(env->getApplicationBundleId(), std::nullopt);
    EXPECT_EQ(env->getApplicationBundleId(), std::nullopt);
    EXPECT_EQ(env->getApplicationVersion(), std::nullopt);
    const auto lines = capture.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& l) {
                                return l.level == 600 &&
                                       l.message == "Expected non-empty string for plist property BundleIdentifier.";
                            }),
              2);
    EXPECT_TRUE(capture.contains("Expected non-empty string for plist property BundleVersion."));
}

} // namespace
