// The category table against its transcription: folders in load order and the rows that
// keep their records or ids elsewhere than slot 0, or their ids in 32 bits.
#include "gameplay/managers/TuningCategories.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

const char* const kLoadOrder =
    "AgeStateData AppointmentData AppointmentBundleData AppointmentConfirmationData AppointmentTierData "
    "AspirationData AutonomyData BuffData InboxSystemMessageData CareerListData CADPartVFX Consumables "
    "DailyTaskData DailyTaskListData EntityStateTuning EventData EventCategoryData EventRewardBonus "
    "FashionShopPartBoostData FashionShopPartCadData FashionShopPartVFXData EventEconomicData "
    "FilteredRewardBonus HeirloomCardData HeirloomData HobbyListData IndependentGateSetData InteractionData "
    "InteractionBundleData LiveEventData LocalNotificationData LocomotionStyle LocomotionSuiteData "
    "LandClearCurveData LifestyleLevelData LootData MilestoneNotificationData MilestoneUserActionData "
    "MTXStoreCatalogItemData MTXStoreCategoryData MTXStoreSkuDetailViewTypeData MTXStoreSkuTypeData "
    "MTXStoreTypeData MysteryBoxData NpcPoolTuningData OfferCurveData OfferTypeData OutfitData OutfitGroupData "
    "PartyAttireData PartyThemeData PartyTierData PartyData PermissionPackageData PersonaNameData "
    "PlayerLevelData PopulationSpecData ProbabilityRewardTableData QuestCategoryData QuestData ScheduleData "
    "RelationshipBitData RelationshipCategoryData RelationshipLevelData RushCurveData SequenceData "
    "SignatureNpcTuning DoviObjectBaseData DoviObjectSkinData SocialCategoryData SocialJigData "
    "StickerContestData StickerContestConfigurationData StoryCategoryData StoryData StoryStarterData "
    "CelebrationInitData CelebrationSequenceData CelebrationTimelines RelationshipTreeData TagData "
    "TestResultData ThoughtBubbleCollectionData ThoughtBubbleData TokenData TokenStoreDataEntry TokenStoreData "
    "TooltipData TraitBoostData TraitTypes TransactionData TriptychScreenData UILayoutData VenueData "
    "WishListData TutorialSegmentData TutorialChainData TutorialCommandListData TutorialData";

// folder -> (entries slot, id slot, id bits) where any differs from (0, 0, 64).
const std::map<std::string, std::tuple<int, int, int>> kDiffering = {
    {"AgeStateData", {1, 0, 64}},
    {"AppointmentData", {1, 0, 64}},
    {"AppointmentBundleData", {1, 0, 64}},
    {"AppointmentConfirmationData", {1, 0, 64}},
    {"AppointmentTierData", {1, 0, 64}},
    {"AspirationData", {1, 0, 64}},
    {"EntityStateTuning", {2, 0, 64}},
    {"HeirloomCardData", {0, 6, 64}},
    {"InteractionData", {1, 0, 64}},
    {"InteractionBundleData", {1, 0, 64}},
    {"OfferCurveData", {0, 1, 64}},
    {"ProbabilityRewardTableData", {0, 1, 64}},
    {"RelationshipBitData", {1, 0, 64}},
    {"RelationshipCategoryData", {1, 0, 64}},
    {"RelationshipLevelData", {1, 0, 64}},
    {"SequenceData", {1, 0, 64}},
    {"CelebrationInitData", {1, 0, 64}},
    {"CelebrationSequenceData", {1, 0, 64}},
    {"CelebrationTimelines", {1, 0, 64}},
    {"RelationshipTreeData", {0, 1, 32}},
    {"TagData", {1, 0, 64}},
    {"TriptychScreenData", {1, 0, 64}},
    {"UILayoutData", {1, 0, 64}},
    {"VenueData", {1, 0, 32}},
};

TEST(TuningCategoryTable, MatchesTheTranscription)
{
    std::istringstream words(kLoadOrder);
    std::vector<std::string> folders{std::istream_iterator<std::string>(words), {}};
    ASSERT_EQ(folders.size(), Pallo::kTuningCategoryCount);
    for (size_t i = 0; i < folders.size(); ++i) {
        const Pallo::TuningCategoryRow& row = Pallo::kTuningCategoryRows[i];
        EXPECT_EQ(row.mFolder, folders[i]) << "row " << i + 1;
        const auto it = kDiffering.find(folders[i]);
        const auto expected = it == kDiffering.end() ? std::tuple{0, 0, 64} : it->second;
        EXPECT_EQ(std::tuple(int{row.mEntriesSlot}, int{row.mIdSlot}, int{row.mIdBits}), expected) << folders[i];
        EXPECT_NE(row.mVerifyHolder, nullptr);
    }
}

TEST(TuningCategoryTable, SingleFilesFollowTheirRows)
{
    std::map<std::pair<int, int>, std::string> order;
    for (const auto& row : Pallo::kTuningSingleFileRows) {
        EXPECT_TRUE(order.emplace(std::pair{int{row.mAfterRow}, int{row.mRank}}, row.mPath).second) << row.mPath;
        EXPECT_GE(row.mAfterRow, 1);
        EXPECT_LE(row.mAfterRow, 99);
    }
    EXPECT_EQ(order.size(), Pallo::kTuningSingleFileCount);
    // Spot checks across the table: the global file after row 23, third; the last four after row 99.
    EXPECT_EQ(order.at({23, 3}), "GlobalTuningData/GlobalTuningData.bin");
    EXPECT_EQ(order.at({99, 1}), "DoviObjectGlobalData/DoviObjectGlobalData.bin");
    EXPECT_EQ(order.at({99, 4}), "RiskyActionData/RiskyActionData.bin");
    EXPECT_EQ(order.at({44, 1}), "NpcRandomizationData/NPCRandomizationTuning.bin");
}

} // namespace
