// The tuning categories: every folder below "/published/flatbuffers/" that the full load
// reads, with its holder and record types and where each holder and record keeps its
// entries and id. One loader serves all rows; the row order is the load order.
#pragma once

#include "schema/Tuning_generated.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Pallo {

// X(folder, holder type, record type, entries slot, id slot, id bits)
#define PALLO_TUNING_CATEGORIES(X)                                                                                     \
    X(AgeStateData, AgeStateDataHolder, AgeStateData, 1, 0, 64)                                                        \
    X(AppointmentData, AppointmentDataHolder, AppointmentData, 1, 0, 64)                                               \
    X(AppointmentBundleData, AppointmentBundleDataHolder, AppointmentBundleData, 1, 0, 64)                             \
    X(AppointmentConfirmationData, AppointmentConfirmationDataHolder, AppointmentConfirmationData, 1, 0, 64)           \
    X(AppointmentTierData, AppointmentTierDataHolder, AppointmentTierData, 1, 0, 64)                                   \
    X(AspirationData, AspirationDataHolder, AspirationData, 1, 0, 64)                                                  \
    X(AutonomyData, AutonomyDataHolder, AutonomyData, 0, 0, 64)                                                        \
    X(BuffData, BuffDataArray, BuffData, 0, 0, 64)                                                                     \
    X(InboxSystemMessageData, InboxSystemMessageDataHolder, InboxSystemMessageData, 0, 0, 64)                          \
    X(CareerListData, CareerDataArray, CareerData, 0, 0, 64)                                                           \
    X(CADPartVFX, CADPartVFXArray, CADPartVFX, 0, 0, 64)                                                               \
    X(Consumables, ConsumableDataArray, ConsumableData, 0, 0, 64)                                                      \
    X(DailyTaskData, DailyTaskDataHolder, DailyTaskData, 0, 0, 64)                                                     \
    X(DailyTaskListData, DailyTaskListDataHolder, DailyTaskListData, 0, 0, 64)                                         \
    X(EntityStateTuning, EntityStateTuningArray, EntityStateTuning, 2, 0, 64)                                          \
    X(EventData, EventDataHolder, EventData, 0, 0, 64)                                                                 \
    X(EventCategoryData, EventCategoryDataHolder, EventCategoryData, 0, 0, 64)                                         \
    X(EventRewardBonus, EventRewardBonusDataArray, EventRewardBonusData, 0, 0, 64)                                     \
    X(FashionShopPartBoostData, FashionShopPartBoostList, FashionShopPartBoost, 0, 0, 64)                              \
    X(FashionShopPartCadData, FashionShopPartCadList, FashionShopPartCad, 0, 0, 64)                                    \
    X(FashionShopPartVFXData, FashionShopPartVFXList, FashionShopPartVFX, 0, 0, 64)                                    \
    X(EventEconomicData, EventEconomicDataHolder, EventEconomicData, 0, 0, 64)                                         \
    X(FilteredRewardBonus, FilteredRewardBonusDataArray, FilteredRewardBonusData, 0, 0, 64)                            \
    X(HeirloomCardData, HeirloomCardDataArray, HeirloomCardData, 0, 6, 64)                                             \
    X(HeirloomData, HeirloomDataArray, HeirloomData, 0, 0, 64)                                                         \
    X(HobbyListData, HobbyDataArray, HobbyData, 0, 0, 64)                                                              \
    X(IndependentGateSetData, IndependentGateSetDataHolder, IndependentGateSetData, 0, 0, 64)                          \
    X(InteractionData, InteractionDataHolder, InteractionData, 1, 0, 64)                                               \
    X(InteractionBundleData, InteractionBundleDataHolder, InteractionBundleData, 1, 0, 64)                             \
    X(LiveEventData, LiveEventTuningArray, LiveEventTuning, 0, 0, 64)                                                  \
    X(LocalNotificationData, LocalNotificationDataArray, LocalNotificationDataEntry, 0, 0, 64)                         \
    X(LocomotionStyle, LocomotionStyleDataHolder, LocomotionStyle, 0, 0, 64)                                           \
    X(LocomotionSuiteData, LocomotionSuiteDataHolder, LocomotionSuiteData, 0, 0, 64)                                   \
    X(LandClearCurveData, LandClearCurveDataHolder, LandClearCurveData, 0, 0, 64)                                      \
    X(LifestyleLevelData, LifestyleLevelDataArray, LifestyleLevelData, 0, 0, 64)                                       \
    X(LootData, LootDataArray, LootData, 0, 0, 64)                                                                     \
    X(MilestoneNotificationData, MilestoneNotificationDataArray, MilestoneNotificationData, 0, 0, 64)                  \
    X(MilestoneUserActionData, MilestoneUserActionDataArray, MilestoneUserActionData, 0, 0, 64)                        \
    X(MTXStoreCatalogItemData, MTXStoreCatalogItemDataArray, MTXStoreCatalogItemData, 0, 0, 64)                        \
    X(MTXStoreCategoryData, MTXStoreCategoryDataArray, MTXStoreCategoryData, 0, 0, 64)                                 \
    X(MTXStoreSkuDetailViewTypeData, MTXStoreSkuDetailViewTypeDataArray, MTXStoreSkuDetailViewTypeData, 0, 0, 64)      \
    X(MTXStoreSkuTypeData, MTXStoreSkuTypeDataArray, MTXStoreSkuTypeData, 0, 0, 64)                                    \
    X(MTXStoreTypeData, MTXStoreTypeDataArray, MTXStoreTypeData, 0, 0, 64)                                             \
    X(MysteryBoxData, MysteryBoxDataArray, MysteryBoxData, 0, 0, 64)                                                   \
    X(NpcPoolTuningData, NpcTuningDataArray, NpcTuningData, 0, 0, 64)                                                  \
    X(OfferCurveData, OfferCurveDataHolder, OfferCurveData, 0, 1, 64)                                                  \
    X(OfferTypeData, OfferTypeDataHolder, OfferTypeData, 0, 0, 64)                                                     \
    X(OutfitData, OutfitDataArray, OutfitData, 0, 0, 64)                                                               \
    X(OutfitGroupData, OutfitGroupDataArray, OutfitGroupData, 0, 0, 64)                                                \
    X(PartyAttireData, PartyAttireDataArray, PartyAttireData, 0, 0, 64)                                                \
    X(PartyThemeData, PartyThemeDataArray, PartyThemeData, 0, 0, 64)                                                   \
    X(PartyTierData, PartyTierDataArray, PartyTierData, 0, 0, 64)                                                      \
    X(PartyData, PartyData, PartyTypeData, 0, 0, 64)                                                                   \
    X(PermissionPackageData, PermissionPackageDataHolder, PermissionPackageData, 0, 0, 64)                             \
    X(PersonaNameData, PersonaNameListData, PersonaNameData, 0, 0, 64)                                                 \
    X(PlayerLevelData, PlayerLevelDataHolder, PlayerLevelData, 0, 0, 64)                                               \
    X(PopulationSpecData, PopulationSpecDataHolder, PopulationSpecData, 0, 0, 64)                                      \
    X(ProbabilityRewardTableData, ProbabilityRewardTableDataArray, ProbabilityRewardTableData, 0, 1, 64)               \
    X(QuestCategoryData, QuestCategoryDataHolder, QuestCategoryData, 0, 0, 64)                                         \
    X(QuestData, QuestDataHolder, QuestData, 0, 0, 64)                                                                 \
    X(ScheduleData, ScheduleEntryDataHolder, ScheduleEntryData, 0, 0, 64)                                              \
    X(RelationshipBitData, RelationshipBitDataHolder, RelationshipBit, 1, 0, 64)                                       \
    X(RelationshipCategoryData, RelationshipCategoryDataHolder, RelationshipCategory, 1, 0, 64)                        \
    X(RelationshipLevelData, RelationshipLevelDataHolder, RelationshipLevel, 1, 0, 64)                                 \
    X(RushCurveData, RushCurveDataHolder, RushCurveData, 0, 0, 64)                                                     \
    X(SequenceData, SequenceDataHolder, SequenceData, 1, 0, 64)                                                        \
    X(SignatureNpcTuning, SignatureNpcDataArray, SignatureNpcData, 0, 0, 64)                                           \
    X(DoviObjectBaseData, DoviObjectBaseDataHolder, DoviObjectBaseData, 0, 0, 64)                                      \
    X(DoviObjectSkinData, DoviObjectSkinDataHolder, DoviObjectSkinData, 0, 0, 64)                                      \
    X(SocialCategoryData, SocialCategoryDataHolder, SocialCategoryData, 0, 0, 64)                                      \
    X(SocialJigData, SocialJigDataHolder, SocialJigData, 0, 0, 64)                                                     \
    X(StickerContestData, StickerContestArray, StickerContestServer, 0, 0, 64)                                         \
    X(StickerContestConfigurationData, StickerContestConfigurationArray, StickerContestConfiguration, 0, 0, 64)        \
    X(StoryCategoryData, StoryCategoryDataHolder, StoryCategoryData, 0, 0, 64)                                         \
    X(StoryData, StoryDataHolder, StoryData, 0, 0, 64)                                                                 \
    X(StoryStarterData, StoryStarterDataHolder, StoryStarterData, 0, 0, 64)                                            \
    X(CelebrationInitData, CelebrationInitDataHolder, CelebrationInitData, 1, 0, 64)                                   \
    X(CelebrationSequenceData, CelebrationSequenceDataHolder, CelebrationSequenceData, 1, 0, 64)                       \
    X(CelebrationTimelines, CelebrationTimelineHolder, CelebrationTimeline, 1, 0, 64)                                  \
    X(RelationshipTreeData, RelationshipTreeDataHolder, RelativeData, 0, 1, 32)                                        \
    X(TagData, HashTagDataArray, HashTagArray, 1, 0, 64)                                                               \
    X(TestResultData, TestResultDataHolder, TestResultData, 0, 0, 64)                                                  \
    X(ThoughtBubbleCollectionData, ThoughtBubbleCollectionDataArray, ThoughtBubbleCollectionData, 0, 0, 64)            \
    X(ThoughtBubbleData, ThoughtBubbleDataArray, ThoughtBubbleData, 0, 0, 64)                                          \
    X(TokenData, TokenDataArray, TokenData, 0, 0, 64)                                                                  \
    X(TokenStoreDataEntry, TokenStoreDataEntryArray, TokenStoreDataEntry, 0, 0, 64)                                    \
    X(TokenStoreData, TokenStoreDataArray, TokenStoreData, 0, 0, 64)                                                   \
    X(TooltipData, TooltipDataArray, TooltipData, 0, 0, 64)                                                            \
    X(TraitBoostData, TraitBoostDataArray, TraitBoostData, 0, 0, 64)                                                   \
    X(TraitTypes, TraitDataArray, TraitData, 0, 0, 64)                                                                 \
    X(TransactionData, TransactionDataArray, TransactionData, 0, 0, 64)                                                \
    X(TriptychScreenData, TriptychScreenDataArray, TriptychScreenData, 1, 0, 64)                                       \
    X(UILayoutData, UILayoutDataHolder, UILayoutData, 1, 0, 64)                                                        \
    X(VenueData, VenueDataHolder, VenueData, 1, 0, 32)                                                                 \
    X(WishListData, WishDataArray, WishData, 0, 0, 64)                                                                 \
    X(TutorialSegmentData, TutorialSegmentTuningArray, TutorialSegmentTuning, 0, 0, 64)                                \
    X(TutorialChainData, TutorialChainTuningArray, TutorialChainTuning, 0, 0, 64)                                      \
    X(TutorialCommandListData, TutorialCommandListTuningArray, TutorialCommandListTuning, 0, 0, 64)                    \
    X(TutorialData, TutorialTuningArray, TutorialTuning, 0, 0, 64)

// S(member stem, relative path, loaded after category row n (1-based), rank among files after n)
#define PALLO_TUNING_SINGLE_FILES(S)                                                                                   \
    S(AnimationMaskData, "AnimationMaskData/AnimationMaskData.bin", 1, 1)                                              \
    S(AppointmentCategoryData, "AppointmentCategoryData/AppointmentCategoryData.bin", 4, 1)                            \
    S(AppointmentSortingData, "AppointmentSortingData/AppointmentSortingData.bin", 4, 2)                               \
    S(AspirationGlobalData, "AspirationGlobalData/AspirationGlobalData.bin", 6, 1)                                     \
    S(CADGlobalTuningData, "CADGlobalTuningData/CADGlobalTuningData.bin", 10, 1)                                       \
    S(CommodityData, "CommodityData/CommodityData.bin", 11, 1)                                                         \
    S(ContentUnlockData, "ContentUnlockData/ContentUnlockData.bin", 99, 3)                                             \
    S(DailyTaskListGlobalTuningData, "DailyTaskListGlobalTuningData/DailyTaskListGlobalTuningData.bin", 14, 1)         \
    S(DooberTuningData, "DooberTuningData/DooberTuningData.bin", 14, 2)                                                \
    S(FashionShopGlobalTuning, "FashionShopGlobalTuning/FashionShopGlobalTuning.bin", 21, 1)                           \
    S(FashionShopReels, "FashionShopReelData/FashionShopReels.bin", 22, 1)                                             \
    S(FlyawayTextData, "FlyawayTextData/FlyawayTextData.bin", 23, 1)                                                   \
    S(GameVersionData, "GameVersionData/GameVersionData.bin", 23, 2)                                                   \
    S(GlobalTuningData, "GlobalTuningData/GlobalTuningData.bin", 23, 3)                                                \
    S(InboxData, "InboxData/InboxData.bin", 26, 1)                                                                     \
    S(LegacyScoreData, "LegacyScoreData/LegacyScoreData.bin", 99, 2)                                                   \
    S(MotiveData, "MotiveData/MotiveData.bin", 38, 1)                                                                  \
    S(MTXStoreGlobalData, "MTXStoreGlobalData/MTXStoreGlobalData.bin", 40, 1)                                          \
    S(NpcRandomizationTuning, "NpcRandomizationData/NPCRandomizationTuning.bin", 44, 1)                                \
    S(OutOfCurrencyData, "OutOfCurrencyData/OutOfCurrencyData.bin", 49, 1)                                             \
    S(PartyData, "PartyData/PartyData.bin", 50, 1)                                                                     \
    S(CrestalData, "CrestalData/CrestalData.bin", 56, 1)                                                               \
    S(PropData, "PropData/PropData.bin", 58, 1)                                                                        \
    S(PushNotificationData, "PushNotificationData/PushNotificationData.bin", 58, 2)                                    \
    S(RiskyActionData, "RiskyActionData/RiskyActionData.bin", 99, 4)                                                   \
    S(ScreenAudioContextData, "ScreenAudioContextData/ScreenAudioContextData.bin", 65, 1)                              \
    S(DoviObjectGlobalData, "DoviObjectGlobalData/DoviObjectGlobalData.bin", 99, 1)                                    \
    S(SkillGlobalData, "SkillGlobalData/SkillGlobalData.bin", 69, 1)                                                   \
    S(StoryGlobalData, "StoryGlobalData/StoryGlobalData.bin", 75, 1)                                                   \
    S(UIComponentTuningData, "UIComponentTuningData/UIComponentTuningData.bin", 92, 1)                                 \
    S(UITuningData, "UITuningData/UITuningData.bin", 93, 1)                                                            \
    S(VenueGlobalData, "VenueGlobalData/VenueGlobalData.bin", 94, 1)

enum class TuningCategory : uint8_t
{
#define PALLO_TUNING_ENUM(folder, holder, record, entries, id, bits) folder,
    PALLO_TUNING_CATEGORIES(PALLO_TUNING_ENUM)
#undef PALLO_TUNING_ENUM
};

inline constexpr size_t kTuningCategoryCount = 99;

struct TuningCategoryRow
{
    const char* mFolder;
    uint8_t mEntriesSlot; // field index of the records vector in the holder
    uint8_t mIdSlot;      // field index of the id in the record
    uint8_t mIdBits;      // 64, or 32 widened with zero upper bits
    bool (*mVerifyHolder)(const uint8_t* data, size_t size);
};

extern const std::array<TuningCategoryRow, kTuningCategoryCount> kTuningCategoryRows;

inline const TuningCategoryRow& GetTuningCategoryRow(TuningCategory category)
{
    return kTuningCategoryRows[static_cast<size_t>(category)];
}

// The category whose records have type Record, for typed look-ups.
template <class Record>
struct TuningCategoryOf;
#define PALLO_TUNING_TRAIT(folder, holder, record, entries, id, bits)                                                  \
    template <>                                                                                                        \
    struct TuningCategoryOf<Schema::record>                                                                            \
    {                                                                                                                  \
        static constexpr TuningCategory kValue = TuningCategory::folder;                                               \
    };
PALLO_TUNING_CATEGORIES(PALLO_TUNING_TRAIT)
#undef PALLO_TUNING_TRAIT

enum class TuningSingleFile : uint8_t
{
#define PALLO_TUNING_SINGLE_ENUM(stem, path, after, rank) stem,
    PALLO_TUNING_SINGLE_FILES(PALLO_TUNING_SINGLE_ENUM)
#undef PALLO_TUNING_SINGLE_ENUM
};

inline constexpr size_t kTuningSingleFileCount = 32;

struct TuningSingleFileRow
{
    const char* mPath;
    uint8_t mAfterRow; // loaded right after this category row (1-based)
    uint8_t mRank;     // order among the files loaded after the same row
    bool (*mVerifyRoot)(const uint8_t* data, size_t size);
};

extern const std::array<TuningSingleFileRow, kTuningSingleFileCount> kTuningSingleFileRows;

template <class Root>
struct TuningSingleFileOf;
#define PALLO_TUNING_SINGLE_TRAIT(stem, path, after, rank)                                                             \
    template <>                                                                                                        \
    struct TuningSingleFileOf<Schema::stem>                                                                            \
    {                                                                                                                  \
        static constexpr TuningSingleFile kValue = TuningSingleFile::stem;                                             \
    };
PALLO_TUNING_SINGLE_FILES(PALLO_TUNING_SINGLE_TRAIT)
#undef PALLO_TUNING_SINGLE_TRAIT

} // namespace Pallo
