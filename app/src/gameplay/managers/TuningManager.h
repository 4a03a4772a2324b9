// The tuning manager: every published tuning file, read once, its records filed by id.
#pragma once

#include "core_plus/Signal.h"
#include "gameplay/managers/TuningCategories.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Pallo {

// L(operation, id type, record type, id 0 misses at once): one plain look-up each.
#define PALLO_TUNING_LOOKUPS(L)                                                                                        \
    L(GetAgeStateData, AgeStateId, AgeStateData, true)                                                                 \
    L(GetAppointmentData, TuningId, AppointmentData, false)                                                            \
    L(GetAppointmentBundleData, TuningId, AppointmentBundleData, false)                                                \
    L(GetAspirationData, TuningId, AspirationData, false)                                                              \
    L(GetAutonomyData, TuningId, AutonomyData, false)                                                                  \
    L(GetBuffData, TuningId, BuffData, false)                                                                          \
    L(GetCADPartVFX, TuningId, CADPartVFX, false)                                                                      \
    L(GetCareerData, TuningId, CareerData, false)                                                                      \
    L(GetCelebrationInitData, CelebrationInitDataId, CelebrationInitData, false)                                       \
    L(GetCelebrationSequenceData, TuningId, CelebrationSequenceData, false)                                            \
    L(GetCelebrationTimeline, TuningId, CelebrationTimeline, false)                                                    \
    L(GetDailyTaskData, TuningId, DailyTaskData, false)                                                                \
    L(GetDailyTaskListData, TuningId, DailyTaskListData, false)                                                        \
    L(GetDoviObjectBaseData, TuningId, DoviObjectBaseData, false)                                                      \
    L(GetDoviObjectSkinData, TuningId, DoviObjectSkinData, false)                                                      \
    L(GetEventCategoryData, TuningId, EventCategoryData, false)                                                        \
    L(GetEventData, TuningId, EventData, false)                                                                        \
    L(GetEventEconomicData, TuningId, EventEconomicData, false)                                                        \
    L(GetEventRewardBonusData, TuningId, EventRewardBonusData, false)                                                  \
    L(GetFashionShopPartBoost, TuningId, FashionShopPartBoost, false)                                                  \
    L(GetFashionShopPartCad, TuningId, FashionShopPartCad, false)                                                      \
    L(GetFashionShopPartVFX, TuningId, FashionShopPartVFX, false)                                                      \
    L(GetFilteredRewardBonusData, TuningId, FilteredRewardBonusData, false)                                            \
    L(GetHeirloomCardData, TuningId, HeirloomCardData, false)                                                          \
    L(GetHeirloomData, HeirloomId, HeirloomData, false)                                                                \
    L(GetHobbyData, TuningId, HobbyData, false)                                                                        \
    L(GetInboxSystemMessageData, TuningId, InboxSystemMessageData, false)                                              \
    L(GetInteractionData, TuningId, InteractionData, false)                                                            \
    L(GetInteractionBundleData, TuningId, InteractionBundleData, false)                                                \
    L(GetLifestyleLevelData, LifestyleLevelId, LifestyleLevelData, false)                                              \
    L(GetLiveEventTuning, TuningId, LiveEventTuning, false)                                                            \
    L(GetLocomotionStyle, TuningId, LocomotionStyle, false)                                                            \
    L(GetLocomotionSuiteData, TuningId, LocomotionSuiteData, false)                                                    \
    L(GetLootData, TuningId, LootData, false)                                                                          \
    L(GetMilestoneNotificationData, TuningId, MilestoneNotificationData, false)                                        \
    L(FindStoreRecord, TuningId, MTXStoreCatalogItemData, false)                                                       \
    L(GetMTXStoreCategoryData, MTXStoreCategoryId, MTXStoreCategoryData, false)                                        \
    L(GetMTXStoreSkuTypeData, TuningId, MTXStoreSkuTypeData, false)                                                    \
    L(GetMysteryBoxData, TuningId, MysteryBoxData, false)                                                              \
    L(GetNpcTuningData, TuningId, NpcTuningData, false)                                                                \
    L(GetOfferCurveData, TuningId, OfferCurveData, false)                                                              \
    L(GetOfferTypeData, TuningId, OfferTypeData, false)                                                                \
    L(GetOutfitGroupData, TuningId, OutfitGroupData, false)                                                            \
    L(GetPartyTierData, TuningId, PartyTierData, false)                                                                \
    L(GetPartyTypeData, TuningId, PartyTypeData, false)                                                                \
    L(GetPermissionPackageData, TuningId, PermissionPackageData, false)                                                \
    L(GetQuestCategoryData, TuningId, QuestCategoryData, false)                                                        \
    L(GetQuestData, TuningId, QuestData, false)                                                                        \
    L(GetRelationshipBitData, RelationshipBitId, RelationshipBit, true)                                                \
    L(GetRelationshipCategory, TuningId, RelationshipCategory, false)                                                  \
    L(GetRelationshipLevel, TuningId, RelationshipLevel, false)                                                        \
    L(GetSequenceData, TuningId, SequenceData, false)                                                                  \
    L(GetSignatureNpcData, TuningId, SignatureNpcData, false)                                                          \
    L(GetSocialCategoryData, TuningId, SocialCategoryData, false)                                                      \
    L(GetSocialJigData, TuningId, SocialJigData, false)                                                                \
    L(GetStickerContest, TuningId, StickerContestServer, false)                                                        \
    L(GetStoryCategoryData, TuningId, StoryCategoryData, false)                                                        \
    L(GetStoryData, TuningId, StoryData, false)                                                                        \
    L(GetThoughtBubbleCollectionData, TuningId, ThoughtBubbleCollectionData, false)                                    \
    L(GetThoughtBubbleData, TuningId, ThoughtBubbleData, false)                                                        \
    L(GetTokenStoreData, TuningId, TokenStoreData, false)                                                              \
    L(GetTokenStoreDataEntry, TuningId, TokenStoreDataEntry, false)                                                    \
    L(GetTooltipData, TuningId, TooltipData, false)                                                                    \
    L(GetTraitBoostData, TuningId, TraitBoostData, false)                                                              \
    L(GetTraitData, TuningId, TraitData, false)                                                                        \
    L(GetTransactionData, TuningId, TransactionData, false)                                                            \
    L(GetTriptychScreenData, TuningId, TriptychScreenData, false)                                                      \
    L(GetTutorialCommandListTuning, TuningId, TutorialCommandListTuning, false)                                        \
    L(GetTutorialTuning, TuningId, TutorialTuning, false)                                                              \
    L(GetUILayoutData, TuningId, UILayoutData, true)                                                                   \
    L(GetWishData, TuningId, WishData, false)

// T(root file, getter, slot, table): tables at slots that older schemas declared as 32-bit
// placeholders; each is verified on its own when its file loads.
#define PALLO_TUNING_PLACEHOLDER_TABLES(T)                                                                             \
    T(GlobalTuningData, GetGlobalTuningField0, 0, GlobalTuningField0)                                                  \
    T(GlobalTuningData, GetGlobalTuningField1, 1, GlobalTuningField1)                                                  \
    T(GlobalTuningData, GetGlobalTuningField2, 2, GlobalTuningField2)                                                  \
    T(GlobalTuningData, GetGlobalTuningField6, 6, GlobalTuningField6)                                                  \
    T(GlobalTuningData, GetGlobalTuningField9, 9, GlobalTuningField9)                                                  \
    T(GlobalTuningData, GetGlobalTuningField11, 11, GlobalTuningField11)                                               \
    T(GlobalTuningData, GetGlobalTuningField14, 14, GlobalTuningField14)                                               \
    T(GlobalTuningData, GetGlobalTuningField16, 16, GlobalTuningField16)                                               \
    T(GlobalTuningData, GetGlobalTuningField17, 17, GlobalTuningField17)                                               \
    T(GlobalTuningData, GetGlobalTuningField18, 18, GlobalTuningField18)                                               \
    T(GlobalTuningData, GetGlobalTuningField24, 24, GlobalTuningField24)                                               \
    T(GlobalTuningData, GetGlobalTuningField27, 27, GlobalTuningField27)                                               \
    T(GlobalTuningData, GetGlobalTuningField28, 28, GlobalTuningField28)                                               \
    T(GlobalTuningData, GetGlobalTuningField29, 29, GlobalTuningField29)                                               \
    T(GlobalTuningData, GetGlobalTuningField30, 30, GlobalTuningField30)                                               \
    T(GlobalTuningData, GetGlobalTuningField33, 33, GlobalTuningField33)                                               \
    T(GlobalTuningData, GetGlobalTuningField34, 34, GlobalTuningField34)                                               \
    T(GlobalTuningData, GetGlobalTuningField36, 36, GlobalTuningField36)                                               \
    T(GlobalTuningData, GetGlobalTuningField37, 37, GlobalTuningField37)                                               \
    T(GlobalTuningData, GetGlobalTuningField40, 40, GlobalTuningField40)                                               \
    T(GlobalTuningData, GetGlobalTuningField46, 46, GlobalTuningField46)                                               \
    T(GlobalTuningData, GetGlobalTuningField47, 47, GlobalTuningField47)                                               \
    T(GlobalTuningData, GetGlobalTuningField48, 48, GlobalTuningField48)                                               \
    T(GlobalTuningData, GetGlobalTuningField50, 50, GlobalTuningField50)                                               \
    T(GlobalTuningData, GetGlobalTuningField51, 51, GlobalTuningField51)                                               \
    T(GlobalTuningData, GetGlobalTuningField55, 55, GlobalTuningField55)                                               \
    T(GlobalTuningData, GetGlobalTuningField56, 56, GlobalTuningField56)                                               \
    T(GlobalTuningData, GetGlobalTuningField57, 57, GlobalTuningField57)                                               \
    T(GlobalTuningData, GetGlobalTuningField41, 41, GlobalTuningField41)                                               \
    T(UITuningData, GetUITuningField0, 0, UITuningField0)                                                              \
    T(UITuningData, GetUITuningField1, 1, UITuningField1)                                                              \
    T(UITuningData, GetUITuningField15, 15, UITuningField15)                                                           \
    T(CommodityData, GetCommodityDataField0, 0, CommodityDataField0)                                                   \
    T(CommodityData, GetCommodityDataField1, 1, CommodityDataField1)                                                   \
    T(CommodityData, GetCommodityDataField2, 2, CommodityDataField2)

struct TuningIdHash
{
    size_t operator()(Schema::TuningId id) const noexcept { return static_cast<size_t>(id); }
};

// Everything handed out points into the manager's file buffers and lives exactly as long as
// the manager: Destroy and every reload free it all at once. Game thread only, no locks.
class TuningManager
{
public:
    // Iteration order of a category map is the unordered map's own; derived steps that walk
    // a map in order depend on it, so it must not change between a load and its readers.
    using CategoryMap = std::unordered_map<Schema::TuningId, const flatbuffers::Table*, TuningIdHash>;
    // 32-bit FNV-1 of a relative path -> the ids that file defined, ascending.
    using FileIndex = std::unordered_map<uint32_t, std::set<Schema::TuningId>>;
    // Relative paths, byte order.
    using FileNameSet = std::set<std::string>;
    using FileBuffer = std::vector<uint8_t>;
    // Callbacks of the iterations: a Visitor's result is ignored; an Until stops the walk at
    // the first true.
    template <class Record>
    using Visitor = std::function<void(const Record*)>;
    template <class Record>
    using Until = std::function<bool(const Record*)>;

    // Indexes built at the end of a load over the records and single files. Keyed maps
    // built from a category map follow that map's iteration order, so where two records
    // share a key the winner is fixed by it.
    struct DerivedMaps
    {
        std::map<uint32_t, const Schema::AppointmentCategoryEntry*> mAppointmentCategoryMap;
        std::unordered_map<uint64_t, const Schema::CommodityProfileData*> mCommodityProfileMap;
        std::unordered_map<Schema::TuningId, const Schema::UIEntryA*, TuningIdHash> mUIEntryMapA;
        std::unordered_map<Schema::TuningId, const Schema::UIEntryB*, TuningIdHash> mUIEntryMapB;
        std::unordered_map<uint64_t, const Schema::AppointmentTierData*> mAppointmentTierMap;
        std::map<uint32_t, std::vector<const Schema::HeirloomCardData*>> mHeirloomCardGroups;
        std::unordered_map<uint32_t, const Schema::GlobalTuningField58Entry*> mGlobalField58EntryMap;
        std::map<int8_t, std::vector<const Schema::OutOfCurrencyEntry*>> mOutOfCurrencyListsA;
        std::map<int8_t, std::vector<const Schema::OutOfCurrencyEntry*>> mOutOfCurrencyListsB;
        std::map<Schema::TuningId, uint64_t> mPersonaNameTuningIdToPersonaIdMap;
        std::map<int8_t, const Schema::TestResultData*> mTestResultMap;
        std::map<uint32_t, Schema::TuningId> mUIEntryHashMapA; // FNV-1 of an entry's keys
        std::vector<Schema::TuningId> mTraitIds;
        std::map<uint32_t, const Schema::VenueData*> mVenueMap; // venue records live only here
        std::unordered_map<uint32_t, const Schema::EntityStateTuning*> mEntityStateMap;
        std::unordered_map<uint32_t, const Schema::GenericNotificationData*> mHashToGenericNotificationMap;
        uint64_t mMaxRelationshipLevel = 0;
    };

    static constexpr const char* kTuningRoot = "/published/flatbuffers/";

    // Destroys the current manager (signalling null), builds and loads a new one with
    // mode (0 reduced, anything else full; 1 also creates the content-unlock helper) and
    // signals again with it.
    static void CreateOrReload(uint32_t mode);
    // Destroys the content-unlock helper and the manager; signals only when a manager existed.
    static void Destroy();
    static TuningManager* GetInstance();
    // Dispatched after every creation and destruction; listeners read GetInstance.
    static Signal& OnTuningChanged();

    TuningManager(const TuningManager&) = delete;
    TuningManager& operator=(const TuningManager&) = delete;

    uint32_t GetLoadMode() const { return mLoadMode; }

    // The bytes of one file below the tuning root, read on first request; empty when it
    // cannot be read (the next request tries again).
    const FileBuffer& GetFileBuffer(const std::string& relativePath);

    // One category folder: every entry whose name contains ".bin" is read, verified as the
    // row's holder, and its records filed under their ids (a later record replaces an
    // earlier one). names is filled only when index is given too.
    void LoadTuningCategory(TuningCategory category, CategoryMap& map, FileNameSet* names, FileIndex* index);
    // One category file; returns its holder, or null when the file is missing or malformed.
    const flatbuffers::Table* InsertTuningEntry(const std::string& relativePath, const TuningCategoryRow& row,
                                                CategoryMap& map, FileIndex* index);

    const CategoryMap& GetCategoryMap(TuningCategory category) const
    {
        return mCategoryMaps[static_cast<size_t>(category)];
    }

    template <class Record>
    const Record* Find(Schema::TuningId id) const
    {
        const CategoryMap& map = GetCategoryMap(TuningCategoryOf<Record>::kValue);
        const auto it = map.find(id);
        return it == map.end() ? nullptr : reinterpret_cast<const Record*>(it->second);
    }

    template <class Root>
    const Root* GetSingle() const
    {
        return static_cast<const Root*>(mSingleFiles[static_cast<size_t>(TuningSingleFileOf<Root>::kValue)]);
    }

    // Look-ups by id: null on a miss. Three of them never find id 0.
#define PALLO_TUNING_LOOKUP(operation, idType, record, zeroMisses)                                                     \
    const Schema::record* operation(Schema::idType id) const                                                           \
    {                                                                                                                  \
        return zeroMisses && id == Schema::idType::None ? nullptr                                                      \
                                                        : Find<Schema::record>(static_cast<Schema::TuningId>(id));     \
    }
    PALLO_TUNING_LOOKUPS(PALLO_TUNING_LOOKUP)
#undef PALLO_TUNING_LOOKUP
    // The two categories keyed by a 32-bit number, zero-extended.
    const Schema::PlayerLevelData* GetPlayerLevelData(uint32_t level) const
    {
        return Find<Schema::PlayerLevelData>(static_cast<Schema::TuningId>(level));
    }
    const Schema::RelativeData* GetRelativeData(uint32_t id) const
    {
        return Find<Schema::RelativeData>(static_cast<Schema::TuningId>(id));
    }

    // Chained look-ups: null on any miss along the way.
    const Schema::PartyTierData* GetPartyTypeFirstTier(Schema::TuningId partyType) const;
    const Schema::StickerContestConfiguration* GetStickerContestConfiguration(Schema::TuningId contest) const;
    const Schema::StickerContestConfigurationData* GetStickerContestConfigurationData(Schema::TuningId contest) const;
    // The first permission package, in unlock order, that the level unlocks and that is tuned.
    const Schema::PermissionPackageData* GetLevelPermissionPackage(uint32_t level) const;
    // The cost of finishing early with remainingMs left on the curve, as a negative amount;
    // -1 when the curve or its points are missing.
    int64_t GetRushCost(Schema::TuningId curve, int64_t remainingMs) const;

    // How many of the single files were loaded.
    size_t GetSingleFileCount() const
    {
        size_t count = 0;
        for (const void* root : mSingleFiles) {
            count += root != nullptr;
        }
        return count;
    }

    // The step of the first land-clear curve of kind (in map order) numbered count, clamped
    // to 1 .. the number of steps; null when the curve has no steps or none has that number.
    const Schema::LandClearCurveStep* GetLandClearCurveStep(uint32_t kind, int32_t count) const;
    // The object curve of kind at x, as a fraction (the curves hold percent); 0 when no
    // curve of the kind reaches x.
    float GetObjectCurveValue(uint32_t kind, float x) const;

    // Single files whole: null when the file was not loaded.
    const Schema::AnimationMaskData* GetAnimationMaskData() const
    {
        return GetSingle<Schema::AnimationMaskData>();
    }
    const Schema::AppointmentSortingData* GetAppointmentSortingData() const
    {
        return GetSingle<Schema::AppointmentSortingData>();
    }
    const Schema::CADGlobalTuningData* GetCADGlobalTuningData() const
    {
        return GetSingle<Schema::CADGlobalTuningData>();
    }
    const Schema::CommodityData* GetCommodityData() const
    {
        return GetSingle<Schema::CommodityData>();
    }
    const Schema::CrestalData* GetCrestalData() const
    {
        return GetSingle<Schema::CrestalData>();
    }
    const Schema::DailyTaskListGlobalTuningData* GetDailyTaskListGlobalTuningData() const
    {
        return GetSingle<Schema::DailyTaskListGlobalTuningData>();
    }
    const Schema::DoviObjectGlobalData* GetDoviObjectGlobalData() const
    {
        return GetSingle<Schema::DoviObjectGlobalData>();
    }
    const Schema::FashionShopGlobalTuning* GetFashionShopGlobalTuning() const
    {
        return GetSingle<Schema::FashionShopGlobalTuning>();
    }
    const Schema::FashionShopReels* GetFashionShopReelData() const
    {
        return GetSingle<Schema::FashionShopReels>();
    }
    const Schema::GameVersionData* GetGameVersionData() const
    {
        return GetSingle<Schema::GameVersionData>();
    }
    const Schema::InboxData* GetInboxData() const
    {
        return GetSingle<Schema::InboxData>();
    }
    const Schema::MotiveData* GetMotiveData() const
    {
        return GetSingle<Schema::MotiveData>();
    }
    const Schema::MTXStoreGlobalData* GetMTXStoreGlobalData() const
    {
        return GetSingle<Schema::MTXStoreGlobalData>();
    }
    const Schema::PropData* GetPropData() const
    {
        return GetSingle<Schema::PropData>();
    }
    const Schema::ScreenAudioContextData* GetScreenAudioContextData() const
    {
        return GetSingle<Schema::ScreenAudioContextData>();
    }
    const Schema::StoryGlobalData* GetStoryGlobalData() const
    {
        return GetSingle<Schema::StoryGlobalData>();
    }

    // Fields of single files: null (or 0) when the file was not loaded or the field is absent.
    const Schema::GlobalTuningField59* GetGlobalTuningField59() const
    {
        return FieldOf(&Schema::GlobalTuningData::table59);
    }
    const Schema::ThoughtBubbleGlobalData* GetThoughtBubbleGlobalData() const
    {
        return FieldOf(&Schema::GlobalTuningData::thought_bubbles);
    }
    const Schema::GlobalTuningField61* GetGlobalTuningField61() const
    {
        return FieldOf(&Schema::GlobalTuningData::table61);
    }
    const Schema::GlobalTuningField62* GetGlobalTuningField62() const
    {
        return FieldOf(&Schema::GlobalTuningData::table62);
    }
    const Schema::GlobalTuningField64* GetGlobalTuningField64() const
    {
        return FieldOf(&Schema::GlobalTuningData::table64);
    }
    const Schema::GlobalTuningField65* GetGlobalTuningField65() const
    {
        return FieldOf(&Schema::GlobalTuningData::table65);
    }
    const Schema::GlobalTuningField67* GetGlobalTuningField67() const
    {
        return FieldOf(&Schema::GlobalTuningData::table67);
    }
    const Schema::GlobalTuningField69* GetGlobalTuningField69() const
    {
        return FieldOf(&Schema::GlobalTuningData::table69);
    }
    const Schema::UITuningField47* GetUITuningField47() const
    {
        return FieldOf(&Schema::UITuningData::table47);
    }
    const Schema::ReportContentUIData* GetReportContentUIData() const
    {
        return FieldOf(&Schema::UITuningData::report_content);
    }
    const Schema::UITuningField50* GetUITuningField50() const
    {
        return FieldOf(&Schema::UITuningData::table50);
    }
    const Schema::UITuningField51* GetUITuningField51() const
    {
        return FieldOf(&Schema::UITuningData::table51);
    }
    const Schema::UITuningField56* GetUITuningField56() const
    {
        return FieldOf(&Schema::UITuningData::table56);
    }
    const Schema::UITuningField57* GetUITuningField57() const
    {
        return FieldOf(&Schema::UITuningData::table57);
    }
    const Schema::MotiveTuning* GetMotiveTuning() const
    {
        return FieldOf(&Schema::MotiveData::motive);
    }
    const Schema::DoviObjectGlobalField2* GetDoviObjectGlobalField2() const
    {
        return FieldOf(&Schema::DoviObjectGlobalData::field2);
    }
    const Schema::FlyawayTextField0* GetFlyawayTextField0() const
    {
        return FieldOf(&Schema::FlyawayTextData::field0);
    }
    const Schema::FlyawayTextField1* GetFlyawayTextField1() const
    {
        return FieldOf(&Schema::FlyawayTextData::field1);
    }
    const Schema::InboxDataField0* GetInboxDataField0() const
    {
        return FieldOf(&Schema::InboxData::field0);
    }
    const Schema::DooberTuningField1* GetDooberTuningField1() const
    {
        return FieldOf(&Schema::DooberTuningData::field1);
    }
    const Schema::PushNotificationField0* GetPushNotificationField0() const
    {
        return FieldOf(&Schema::PushNotificationData::field0);
    }
    int32_t GetAspirationGlobalInt1() const
    {
        return FieldOf(&Schema::AspirationGlobalData::int1);
    }
    uint64_t GetAspirationGlobalValue3() const
    {
        return FieldOf(&Schema::AspirationGlobalData::value3);
    }
    int32_t GetPartyDataInt1() const
    {
        return FieldOf(&Schema::PartyData::int1);
    }
    uint64_t GetDoviObjectGlobalValue1() const
    {
        return FieldOf(&Schema::DoviObjectGlobalData::value1);
    }
    int32_t GetInboxDataInt2() const
    {
        return FieldOf(&Schema::InboxData::int2);
    }
    float GetVenueGlobalFloat1() const
    {
        return FieldOf(&Schema::VenueGlobalData::float1);
    }
    // The skewer settings; reports when the global tuning is missing.
    const Schema::DoviSkewerSlotGlobalData* GetDoviSkewerSlotGlobalData() const;
    // Reports when the global tuning is missing.
    const Schema::StickerContestGlobalData* GetGlobalTuningField68() const;
    // The float at slot 21 as an intensity 0..255: clamped to [0, 1] (NaN as 0), then scaled
    // and truncated.
    int32_t GetGlobalTuningByteField21() const;
    // Slot 54; -1 when the global tuning is not loaded.
    int32_t GetGlobalTuningField54() const;
    // Floats 5 and 6 of the commodity tuning.
    float GetCommodityDataFloat5() const;
    float GetCommodityDataFloat6() const;
    // The n-th text of the aspiration settings, counted from 1; null past the end or for 0.
    const char* GetAspirationGlobalText(uint32_t n) const;
    // Writes red, green, blue (alpha 1); black without the colour table; untouched when the
    // file was not loaded.
    void GetDoviObjectGlobalColor(float out[4]) const;
    // Writes both values (0 for absent ones); untouched when the file was not loaded.
    void GetDoviObjectGlobalIntPair(int32_t out[2]) const;

    // Walks the skewer slots in order until the callback says stop.
    void ForEachDoviSkewerSlot(const Until<Schema::DoviSkewerSlot>& filterMethod) const;
    // The skewer slot numbered slotNum from 0; null (reported) past the end.
    const Schema::DoviSkewerSlot* GetDoviSkewerSlot(uint32_t slotNum) const;

    // Tables at global tuning slots declared as 32-bit placeholders, each verified on its
    // own at load: null (or the stated default) when absent or malformed.
    const Schema::RelationshipGlobalTuningData* GetRelationshipGlobalTuningData() const
    {
        return mGlobalTables.mRelationship;
    }
    int32_t GetRelationshipCardValue5() const;
    int32_t GetRelationshipCardValue6() const;
    // Reports a missing global tuning or relationship table.
    int32_t GetRelationshipGlobalValue11() const;
    const Schema::HeirloomSettings* GetGlobalTuningField12() const
    {
        return mGlobalTables.mHeirloom;
    }
    const Schema::PopulationSettings* GetGlobalTuningField13() const
    {
        return mGlobalTables.mPopulation;
    }
    // 5 for a table without the field, 3 without the table.
    int32_t GetPopulationSetting3() const;
    // 0 for a table without the field, 1 without the table.
    uint64_t GetPopulationSetting4() const;
    // 0 for a table without the field, 180 without the table.
    uint64_t GetPopulationSetting6() const;
    // 3 either way.
    uint32_t GetPopulationSetting8() const;
    const Schema::GlobalTuningField19* GetGlobalTuningField19() const
    {
        return mGlobalTables.mField19;
    }
    const Schema::GlobalTuningField19Table0* GetGlobalTuningField19Table0() const;
    // 0.1 for a table without the field, 0 without the table.
    float GetGlobalTuningField19Float2() const;
    int32_t GetGlobalTuningField26Int0() const;
    int32_t GetGlobalTuningField26Int1() const;
    int32_t GetGlobalTuningField26Int2() const;
    const Schema::TutorialSettings* GetGlobalTuningField38() const
    {
        return mGlobalTables.mTutorial;
    }
    // Kinds 1 to 6 read values 0 to 5; any other kind value 6.
    uint32_t GetGlobalTuningField42Value(int32_t kind) const;
    // The table of kind 0, 1 or 2; null for other kinds.
    const Schema::TraitUIKind* GetTraitUIData(int32_t kind) const;

    const Schema::UtilityBillSettings* GetGlobalTuningField31() const
    {
        return mGlobalTables.mUtilityBill;
    }
    // Each utility bill entry with the next one (null after the last), until the callback
    // says stop; nothing when the settings or list are absent.
    using UtilityBillPair = std::function<bool(const Schema::UtilityBillEntry*, const Schema::UtilityBillEntry*)>;
    void ForEachUtilityBillField5Pair(const UtilityBillPair& callback) const;
    void ForEachUtilityBillField6Pair(const UtilityBillPair& callback) const;

    // The aspiration ids for the current player's level: the pool of that level, else of
    // the greatest level below it; empty without a player or pools.
    void CollectAspirationIds(std::vector<uint64_t>& out) const;
    // The persona id tuned for personaNameId (0, reported, when none) and its translated
    // name; textOut is left alone when the name record is missing (reported).
    void ResolvePersonaName(Schema::TuningId personaNameId, uint64_t& personaIdOut, std::string& textOut) const;
    // A first (second) name: gender 1 and 2 pick their lists, any other gender either list
    // at random; context goes to the names table as it is.
    std::string GetRandomFirstName(int32_t gender, int32_t context) const;
    std::string GetRandomSecondName(int32_t gender, int32_t context) const;

#define PALLO_TUNING_PLACEHOLDER_GETTER(root, getter, slot, table)                                                     \
    const Schema::table* getter() const                                                                                \
    {                                                                                                                  \
        return mPlaceholderTables.m##getter;                                                                           \
    }
    PALLO_TUNING_PLACEHOLDER_TABLES(PALLO_TUNING_PLACEHOLDER_GETTER)
#undef PALLO_TUNING_PLACEHOLDER_GETTER
    const Schema::UITuningField0Field1* GetUITuningField0Field1() const
    {
        return GetUITuningField0() == nullptr ? nullptr : GetUITuningField0()->table1();
    }
    const Schema::OptInDialogTuning* GetOptInDialogTuning() const
    {
        return GetGlobalTuningField41() == nullptr ? nullptr : GetGlobalTuningField41()->opt_in_dialog();
    }
    // Field 0 of the table at slot 35; 0 when any of it is absent.
    int32_t GetGlobalTuningField35Int0() const
    {
        const auto* global = GetSingle<Schema::GlobalTuningData>();
        const auto* table = global == nullptr ? nullptr : global->transaction_ref();
        return table == nullptr ? 0 : static_cast<int32_t>(table->field0());
    }
    // Searches of those tables.
    // The value of the first slot-32 entry with key; 0 when none or without a value.
    uint64_t GetGlobalTuningField32Value(uint32_t key) const;
    // The text of the first tuned key entry with key; null without one or its text.
    const char* GetTunedKeyText(uint64_t key) const;
    // The value of the threshold with the greatest key not above level (the last of equal
    // keys); 0 when none is.
    uint32_t GetHeirloomThresholdValue(uint32_t level) const;
    // The first entry with key that has a table. Reports missing heirloom settings.
    const Schema::HeirloomEntryData* GetHeirloomSettingsEntry7(uint32_t key) const;
    // The value of the first entry with key. Reports missing heirloom settings.
    uint32_t GetHeirloomSettingsValue15(uint8_t key) const;
    // Whether the tutorial step at position names id in its id fields or id list.
    bool TutorialStepMentionsId(uint64_t id, int32_t position) const;

    // Look-ups in the derived maps: null (or 0) on a miss.
    const Schema::AppointmentCategoryEntry* GetAppointmentCategoryEntry(uint32_t category) const;
    const Schema::AppointmentTierData* FindAppointmentTierData(uint64_t key) const;
    const std::vector<const Schema::HeirloomCardData*>* GetHeirloomCardGroup(uint32_t key) const;
    const Schema::VenueData* GetVenueData(uint32_t venue) const;
    const Schema::TestResultData* GetTestResultData(int32_t kind) const;
    const Schema::EntityStateTuning* GetEntityStateTuning(uint32_t state) const;
    const Schema::GlobalTuningField58Entry* GetGlobalTuningField58Entry(uint32_t key) const;
    const Schema::UIEntryA* GetUITuningField3Entry(uint64_t id) const;
    uint64_t FindUITuningField3Id(uint32_t hash) const;
    const Schema::UIEntryB* GetUITuningField4Entry(uint64_t id) const;
    // Hash 0 and an empty map miss quietly; any other miss is reported.
    const Schema::GenericNotificationData* GetGenericNotification(uint32_t hash) const;
    uint32_t GetPlayerLevelCount() const
    {
        return static_cast<uint32_t>(GetCategoryMap(TuningCategory::PlayerLevelData).size());
    }
    uint32_t GetTraitCount() const
    {
        return static_cast<uint32_t>(GetCategoryMap(TuningCategory::TraitTypes).size());
    }

    const CategoryMap& GetAspirationDataMap() const
    {
        return GetCategoryMap(TuningCategory::AspirationData);
    }
    const CategoryMap& GetHeirloomDataMap() const
    {
        return GetCategoryMap(TuningCategory::HeirloomData);
    }
    const CategoryMap& GetPermissionPackageDataMap() const
    {
        return GetCategoryMap(TuningCategory::PermissionPackageData);
    }
    const CategoryMap& GetSocialCategoryDataMap() const
    {
        return GetCategoryMap(TuningCategory::SocialCategoryData);
    }
    const CategoryMap& GetTokenDataMap() const
    {
        return GetCategoryMap(TuningCategory::TokenData);
    }
    const CategoryMap& GetTraitDataMap() const
    {
        return GetCategoryMap(TuningCategory::TraitTypes);
    }

    // Iterations in map order.
    void IterateNpcTuning(const Visitor<Schema::NpcTuningData>& callback) const;
    void IterateSignatureNpcTuning(const Visitor<Schema::SignatureNpcData>& callback) const;
    void ForEachConsumableData(const Until<Schema::ConsumableData>& filterMethod) const;
    void ForEachEventData(const Visitor<Schema::EventData>& callback) const;
    void ForEachQuestData(const Visitor<Schema::QuestData>& callback) const;
    void ForEachScheduleEntryData(const Visitor<Schema::ScheduleEntryData>& callback) const;
    void ForEachHeirloomDataUntil(const Until<Schema::HeirloomData>& callback) const;
    void ForEachCareerData(const Visitor<Schema::CareerData>& callback) const;
    void ForEachCareerDataUntil(const Until<Schema::CareerData>& callback) const;
    void ForEachLiveEventTuning(const Visitor<Schema::LiveEventTuning>& callback) const;
    void ForEachTutorialTuning(const Visitor<Schema::TutorialTuning>& callback) const;
    void ForEachTraitData(const Visitor<Schema::TraitData>& callback) const;
    void ForEachTraitDataUntil(const Until<Schema::TraitData>& callback) const;
    void ForEachInboxSystemMessageData(const Visitor<Schema::InboxSystemMessageData>& callback) const;
    void ForEachStoryData(const Visitor<Schema::StoryData>& callback) const;
    void ForEachStoryStarterData(const Visitor<Schema::StoryStarterData>& callback) const;
    void ForEachStoreItemIdUntil(const std::function<bool(Schema::TuningId)>& callback) const;

    // Walks of lists in single files, in vector order, stopping at the first true. Each
    // missing piece (callback, file, list) is reported and ends the walk; null elements
    // are reported and skipped.
    void ForEachRiskyActionThreshold(const Until<Schema::RiskyActionThreshold>& pFilterMethod) const;
    void ForEachProgressionMilestone(const Until<Schema::ProgressionMilestone>& pFilterMethod) const;
    // Every party type of the party file; nothing when the file or list is absent.
    void ForEachPartyTypeEntry(const Visitor<Schema::PartyTypeData>& callback) const;

    // The value of the first hash tag with key, over the tag records in map order; 0 when none.
    uint32_t FindHashTagValue(uint32_t key) const;
    // The token records of kind, in map order.
    void CollectTokenDataOfKind(uint8_t kind, std::vector<const Schema::TokenData*>& out) const;

    // Entries drawn from the NPC randomisation pools by weight (1 when untuned); null when
    // the file or pool is missing or empty (reported) or the weights sum to 0.
    const Schema::NpcGenderEntry* GetRandomNpcGender() const;
    const Schema::NpcAgeEntry* GetRandomNpcAge() const;

    // Up to count distinct trait ids, each uniform over those not yet picked (a partial
    // Fisher-Yates shuffle that leaves the trait ids permuted for the next call).
    void PickRandomTraits(std::vector<Schema::TuningId>& out, int32_t count);
    // Copies into path the name of the store-catalogue file that defined id.
    bool FindCatalogFileForItem(Schema::TuningId id, std::string& path) const;

    // Linear searches of keyed lists in single files: the first entry whose key matches,
    // null (or 0) when the file, the list or a match is missing. A key of 0 also matches
    // an entry without its key field.
    const Schema::RiskyActionEntry* FindRiskyActionEntry7(uint64_t key) const;
    const Schema::RiskyActionEntry* FindRiskyActionEntry10(uint64_t key) const;
    const Schema::FashionShopReelEntry* FindFashionShopReelField1Entry(uint64_t key) const;
    const Schema::FashionShopReelEntry* FindFashionShopReelField2Entry(uint64_t key) const;
    const Schema::FashionShopReelEntry* FindFashionShopReelField3Entry(uint64_t key) const;
    const Schema::InboxEntry* GetInboxEntryOfKind(int8_t kind) const;
    // Reports when the report-content table is missing.
    const Schema::ReportContentCategory* GetReportContentCategory(int16_t kind) const;
    const Schema::VenueGlobalEntryData* GetVenueGlobalEntry(uint32_t key) const;
    // Kinds 0 and 2 give the first table, 3 the second, any other null.
    const Schema::DooberKindTable* GetDooberKindTable(uint32_t kind) const;
    // The value tuned for the device quality level.
    uint32_t GetDooberQualityValue() const;
    // Kinds 17, 25 and 18 search an id list by id; any other kind the kind list by its low byte.
    const Schema::DooberEntryData* FindDooberTuningEntry(uint32_t kind, uint64_t id) const;

    const FileIndex& GetFileIdsByPathHash() const
    {
        return mFileIdsByPathHash;
    }
    const FileNameSet& GetCatalogItemFileNames() const
    {
        return mCatalogItemFileNames;
    }
    const FileNameSet& GetWishListFileNames() const
    {
        return mWishListFileNames;
    }
    const DerivedMaps& GetDerivedMaps() const
    {
        return mDerived;
    }

    // Slot 1 of the table at slot 35 of the global tuning; 0 when any of it is absent.
    uint64_t GetGlobalTuningField35Id() const;
    // The table at slot 10 of the commodity tuning, or null.
    const Schema::CommodityDataField10* GetCommodityDataField10() const;

    // Copied from the global tuning by every full load (0.75 until then); survives reloads.
    static float GetGlobalTuningSlot39Value();
    // The next persona id for persona names; counts on across reloads, never above 99.
    static uint64_t GetNextPersonaId();

    // The relative path of the store-catalogue file that defined id, or null.
    const std::string* FindCatalogItemFilePath(Schema::TuningId id) const;

    // Hash of a relative path for the file index: 32-bit FNV-1, bytes as they are.
    static uint32_t HashRelativePath(const std::string& relativePath);

private:
    explicit TuningManager(uint32_t mode);
    ~TuningManager();

    struct FileEntry
    {
        FileBuffer mBytes;
        bool (*mVerifiedAs)(const uint8_t*, size_t) = nullptr; // the check last run, if any
        bool mValid = false;
    };

    // A field of a single file read by getter, or the field type's zero when the file is missing.
    template <class Root, class Result>
    Result FieldOf(Result (Root::*getter)() const) const
    {
        const Root* root = GetSingle<Root>();
        return root == nullptr ? Result{} : (root->*getter)();
    }

    struct GlobalTables
    {
        const Schema::RelationshipGlobalTuningData* mRelationship = nullptr;
        const Schema::HeirloomSettings* mHeirloom = nullptr;
        const Schema::PopulationSettings* mPopulation = nullptr;
        const Schema::GlobalTuningField19* mField19 = nullptr;
        const Schema::GlobalTuningField26* mField26 = nullptr;
        const Schema::TutorialSettings* mTutorial = nullptr;
        const Schema::GlobalTuningField42* mField42 = nullptr;
        const Schema::TraitUIData* mTraitUI = nullptr;
        const Schema::TunedKeys* mTunedKeys = nullptr;
        const Schema::UtilityBillSettings* mUtilityBill = nullptr;
        const flatbuffers::Vector<flatbuffers::Offset<Schema::GlobalTuningField32Entry>>* mField32 = nullptr;
    };
    struct PlaceholderTables
    {
#define PALLO_TUNING_PLACEHOLDER_MEMBER(root, getter, slot, table) const Schema::table* m##getter = nullptr;
        PALLO_TUNING_PLACEHOLDER_TABLES(PALLO_TUNING_PLACEHOLDER_MEMBER)
#undef PALLO_TUNING_PLACEHOLDER_MEMBER
    };
    // Follows and verifies the placeholder-slot tables of file.
    void ResolvePlaceholderTables(TuningSingleFile file, const FileBuffer& bytes);

    // Follows and verifies the tables of the global tuning's placeholder slots.
    void ResolveGlobalTables(const FileBuffer& bytes);

    void LoadAll();
    void LoadSingleFile(TuningSingleFile file);
    void BuildGlobalTuningValue();
    void BuildDerivedMaps(const CategoryMap& venues);
    void BuildUIMaps();
    template <class Record, class Function>
    void ForEachRecord(Function&& function) const
    {
        for (const auto& [id, record] : GetCategoryMap(TuningCategoryOf<Record>::kValue)) {
            function(id, reinterpret_cast<const Record*>(record));
        }
    }
    // The root of a file checked with verify (once per file and check); null when missing
    // or malformed, which is logged the first time.
    const uint8_t* GetVerifiedFile(const std::string& relativePath, bool (*verify)(const uint8_t*, size_t));

    uint32_t mLoadMode = 0;
    // Node-based, so buffers never move while later files are added.
    std::unordered_map<std::string, FileEntry> mFileBuffers;
    FileIndex mFileIdsByPathHash;
    std::array<CategoryMap, kTuningCategoryCount> mCategoryMaps;
    FileNameSet mCatalogItemFileNames;
    FileNameSet mWishListFileNames;
    DerivedMaps mDerived;
    std::array<const void*, kTuningSingleFileCount> mSingleFiles{};
    GlobalTables mGlobalTables;
    PlaceholderTables mPlaceholderTables;
};

} // namespace Pallo
