// Queries over the derived maps, iterations of categories and random picks of tuning.
#include "gameplay/RandomQuality.h"
#include "gameplay/managers/TuningManager.h"

#include <zq/Assert.h>

#include <utility>

namespace Pallo {

namespace {

bool Check(bool condition, const char* text)
{
    return ::zq::Assert(condition ? 1 : 0, text, __FILE__, __LINE__) != 0;
}

template <class Map, class Key>
auto FindIn(const Map& map, const Key& key) -> typename Map::mapped_type
{
    const auto it = map.find(key);
    return it == map.end() ? typename Map::mapped_type{} : it->second;
}

} // namespace

const Schema::AppointmentCategoryEntry* TuningManager::GetAppointmentCategoryEntry(uint32_t category) const
{
    return FindIn(mDerived.mAppointmentCategoryMap, category);
}

const Schema::AppointmentTierData* TuningManager::FindAppointmentTierData(uint64_t key) const
{
    return FindIn(mDerived.mAppointmentTierMap, key);
}

const std::vector<const Schema::HeirloomCardData*>* TuningManager::GetHeirloomCardGroup(uint32_t key) const
{
    const auto it = mDerived.mHeirloomCardGroups.find(key);
    return it == mDerived.mHeirloomCardGroups.end() ? nullptr : &it->second;
}

const Schema::VenueData* TuningManager::GetVenueData(uint32_t venue) const
{
    return FindIn(mDerived.mVenueMap, venue);
}

const Schema::TestResultData* TuningManager::GetTestResultData(int32_t kind) const
{
    // The keys are signed bytes: a kind outside their range can match none.
    if (kind < INT8_MIN || kind > INT8_MAX) {
        return nullptr;
    }
    return FindIn(mDerived.mTestResultMap, static_cast<int8_t>(kind));
}

const Schema::EntityStateTuning* TuningManager::GetEntityStateTuning(uint32_t state) const
{
    return FindIn(mDerived.mEntityStateMap, state);
}

const Schema::GlobalTuningField58Entry* TuningManager::GetGlobalTuningField58Entry(uint32_t key) const
{
    return FindIn(mDerived.mGlobalField58EntryMap, key);
}

const Schema::UIEntryA* TuningManager::GetUITuningField3Entry(uint64_t id) const
{
    return FindIn(mDerived.mUIEntryMapA, static_cast<Schema::TuningId>(id));
}

uint64_t TuningManager::FindUITuningField3Id(uint32_t hash) const
{
    return static_cast<uint64_t>(FindIn(mDerived.mUIEntryHashMapA, hash));
}

const Schema::UIEntryB* TuningManager::GetUITuningField4Entry(uint64_t id) const
{
    return FindIn(mDerived.mUIEntryMapB, static_cast<Schema::TuningId>(id));
}

const Schema::GenericNotificationData* TuningManager::GetGenericNotification(uint32_t hash) const
{
    const auto& map = mDerived.mHashToGenericNotificationMap;
    if (hash == 0 || map.empty()) {
        return nullptr;
    }
    const auto it = map.find(hash);
    if (!Check(it != map.end(), "itemIt != mHashToGenericNotificationMap.end()")) {
        return nullptr;
    }
    return it->second;
}

namespace {

// Every record, null ones reported with text and skipped; the callback's result is ignored.
template <class Record>
void VisitChecked(const TuningManager::CategoryMap& map, const TuningManager::Visitor<Record>& callback,
                  const char* text)
{
    for (const auto& [id, table] : map) {
        if (Check(table != nullptr, text) && callback) {
            callback(reinterpret_cast<const Record*>(table));
        }
    }
}

template <class Record>
void Visit(const TuningManager::CategoryMap& map, const TuningManager::Visitor<Record>& callback)
{
    if (!callback) {
        return;
    }
    for (const auto& [id, table] : map) {
        callback(reinterpret_cast<const Record*>(table));
    }
}

template <class Record>
void VisitUntil(const TuningManager::CategoryMap& map, const TuningManager::Until<Record>& callback)
{
    if (!callback) {
        return;
    }
    for (const auto& [id, table] : map) {
        if (callback(reinterpret_cast<const Record*>(table))) {
            return;
        }
    }
}

} // namespace

void TuningManager::IterateNpcTuning(const Visitor<Schema::NpcTuningData>& callback) const
{
    VisitChecked(GetCategoryMap(TuningCategory::NpcPoolTuningData), callback,
                 "Null NPC tuning data found in IterateNpcTuning().");
}

void TuningManager::IterateSignatureNpcTuning(const Visitor<Schema::SignatureNpcData>& callback) const
{
    VisitChecked(GetCategoryMap(TuningCategory::SignatureNpcTuning), callback,
                 "Null signature NPC tuning data found in IterateSignatureNpcTuning().");
}

void TuningManager::ForEachConsumableData(const Until<Schema::ConsumableData>& filterMethod) const
{
    if (!Check(static_cast<bool>(filterMethod), "filterMethod != nullptr")) {
        return;
    }
    for (const auto& entry : GetCategoryMap(TuningCategory::Consumables)) {
        if (!Check(entry.second != nullptr, "entry.second != nullptr")) {
            continue;
        }
        if (filterMethod(reinterpret_cast<const Schema::ConsumableData*>(entry.second))) {
            return;
        }
    }
}

void TuningManager::ForEachEventData(const Visitor<Schema::EventData>& callback) const
{
    Visit(GetCategoryMap(TuningCategory::EventData), callback);
}

void TuningManager::ForEachQuestData(const Visitor<Schema::QuestData>& callback) const
{
    Visit(GetCategoryMap(TuningCategory::QuestData), callback);
}

void TuningManager::ForEachScheduleEntryData(const Visitor<Schema::ScheduleEntryData>& callback) const
{
    Visit(GetCategoryMap(TuningCategory::ScheduleData), callback);
}

void TuningManager::ForEachHeirloomDataUntil(const Until<Schema::HeirloomData>& callback) const
{
    VisitUntil(GetCategoryMap(TuningCategory::HeirloomData), callback);
}

void TuningManager::ForEachCareerData(const Visitor<Schema::CareerData>& callback) const
{
    Visit(GetCategoryMap(TuningCategory::CareerListData), callback);
}

void TuningManager::ForEachCareerDataUntil(const Until<Schema::CareerData>& callback) const
{
    VisitUntil(GetCategoryMap(TuningCategory::CareerListData), callback);
}

void TuningManager::ForEachLiveEventTuning(const Visitor<Schema::LiveEventTuning>& callback) const
{
    Visit(GetCategoryMap(TuningCategory::LiveEventData), callback);
}

void TuningManager::ForEachTutorialTuning(const Visitor<Schema::TutorialTuning>& callback) const
{
    Visit(GetCategoryMap(TuningCategory::TutorialData), callback);
}

void TuningManager::ForEachTraitData(const Visitor<Schema::TraitData>& callback) const
{
    Visit(GetCategoryMap(TuningCategory::TraitTypes), callback);
}

void TuningManager::ForEachTraitDataUntil(const Until<Schema::TraitData>& callback) const
{
    VisitUntil(GetCategoryMap(TuningCategory::TraitTypes), callback);
}

void TuningManager::ForEachInboxSystemMessageData(const Visitor<Schema::InboxSystemMessageData>& callback) const
{
    Visit(GetCategoryMap(TuningCategory::InboxSystemMessageData), callback);
}

void TuningManager::ForEachStoryData(const Visitor<Schema::StoryData>& callback) const
{
    Visit(GetCategoryMap(TuningCategory::StoryData), callback);
}

void TuningManager::ForEachStoryStarterData(const Visitor<Schema::StoryStarterData>& callback) const
{
    Visit(GetCategoryMap(TuningCategory::StoryStarterData), callback);
}

void TuningManager::ForEachStoreItemIdUntil(const std::function<bool(Schema::TuningId)>& callback) const
{
    if (!callback) {
        return;
    }
    for (const auto& [id, table] : GetCategoryMap(TuningCategory::MTXStoreCatalogItemData)) {
        if (callback(id)) {
            return;
        }
    }
}

namespace {

// Each element in order until callback says stop; null elements are reported with nullText.
template <class Entry>
void WalkUntil(const flatbuffers::Vector<flatbuffers::Offset<Entry>>& list, const TuningManager::Until<Entry>& callback,
               const char* nullText)
{
    for (const Entry* entry : list) {
        if (!Check(entry != nullptr, nullText)) {
            continue;
        }
        if (callback(entry)) {
            return;
        }
    }
}

// The first entry at which the running weight passes r * total; null when the pool is empty
// or the weights sum to 0.
template <class Entry>
const Entry* PickByWeight(const flatbuffers::Vector<flatbuffers::Offset<Entry>>& pool)
{
    std::vector<const Entry*> dataPool;
    for (const Entry* entry : pool) {
        if (entry != nullptr) {
            dataPool.push_back(entry);
        }
    }
    if (!Check(!dataPool.empty(), "!dataPool.empty()")) {
        return nullptr;
    }
    // Summed as doubles so that huge weights cannot wrap around.
    double total = 0;
    for (const Entry* entry : dataPool) {
        total += static_cast<double>(entry->weight());
    }
    const double threshold = Gameplay::RandomQuality::Get().NextDouble() * total;
    double sum = 0;
    for (const Entry* entry : dataPool) {
        sum += static_cast<double>(entry->weight());
        if (sum > threshold) {
            return entry;
        }
    }
    return nullptr;
}

} // namespace

void TuningManager::ForEachRiskyActionThreshold(const Until<Schema::RiskyActionThreshold>& pFilterMethod) const
{
    if (!Check(static_cast<bool>(pFilterMethod), "pFilterMethod")) {
        return;
    }
    const auto* risky = GetSingle<Schema::RiskyActionData>();
    if (!Check(risky != nullptr, "mRiskyActionData") ||
        !Check(risky->confidence_thresholds() != nullptr, "mRiskyActionData->confidenceThresholds()")) {
        return;
    }
    WalkUntil(*risky->confidence_thresholds(), pFilterMethod, "pThreshold");
}

void TuningManager::ForEachProgressionMilestone(const Until<Schema::ProgressionMilestone>& pFilterMethod) const
{
    const auto* unlock = GetSingle<Schema::ContentUnlockData>();
    if (!Check(unlock != nullptr, "mContentUnlockData") ||
        !Check(unlock->milestone_data() != nullptr, "mContentUnlockData->milestoneData()") ||
        !Check(static_cast<bool>(pFilterMethod), "pFilterMethod")) {
        return;
    }
    WalkUntil(*unlock->milestone_data(), pFilterMethod, "pProgMilestoneData");
}

void TuningManager::ForEachPartyTypeEntry(const Visitor<Schema::PartyTypeData>& callback) const
{
    const auto* party = GetSingle<Schema::PartyData>();
    if (!callback || party == nullptr || party->entries() == nullptr) {
        return;
    }
    for (const Schema::PartyTypeData* entry : *party->entries()) {
        if (entry != nullptr) {
            callback(entry);
        }
    }
}

uint32_t TuningManager::FindHashTagValue(uint32_t key) const
{
    for (const auto& [id, table] : GetCategoryMap(TuningCategory::TagData)) {
        const auto* tags = reinterpret_cast<const Schema::HashTagArray*>(table)->tags();
        if (tags == nullptr) {
            continue;
        }
        for (const Schema::HashTagEntry* tag : *tags) {
            if (tag != nullptr && tag->key() == key) {
                return tag->value();
            }
        }
    }
    return 0;
}

void TuningManager::CollectTokenDataOfKind(uint8_t kind, std::vector<const Schema::TokenData*>& out) const
{
    out.clear();
    ForEachRecord<Schema::TokenData>([&](Schema::TuningId, const Schema::TokenData* token) {
        if (token->kind() == kind) {
            out.push_back(token);
        }
    });
}

const Schema::NpcGenderEntry* TuningManager::GetRandomNpcGender() const
{
    const auto* npc = GetSingle<Schema::NpcRandomizationTuning>();
    if (!Check(npc != nullptr, "mNpcRandomizationTuning") ||
        !Check(npc->gender_pool() != nullptr, "mNpcRandomizationTuning->genderPool()")) {
        return nullptr;
    }
    return PickByWeight(*npc->gender_pool());
}

const Schema::NpcAgeEntry* TuningManager::GetRandomNpcAge() const
{
    const auto* npc = GetSingle<Schema::NpcRandomizationTuning>();
    if (!Check(npc != nullptr, "mNpcRandomizationTuning") ||
        !Check(npc->age_pool() != nullptr, "mNpcRandomizationTuning->agePool()")) {
        return nullptr;
    }
    return PickByWeight(*npc->age_pool());
}

void TuningManager::PickRandomTraits(std::vector<Schema::TuningId>& out, int32_t count)
{
    out.clear();
    if (count <= 0) {
        return;
    }
    out.reserve(static_cast<size_t>(count));
    auto& ids = mDerived.mTraitIds;
    auto& random = Gameplay::RandomQuality::Get();
    for (size_t first = 0; out.size() < static_cast<size_t>(count) && first < ids.size(); ++first) {
        const size_t k = first + random.NextInt(static_cast<uint32_t>(ids.size() - first));
        out.push_back(ids[k]);
        std::swap(ids[first], ids[k]);
    }
}

bool TuningManager::FindCatalogFileForItem(Schema::TuningId id, std::string& path) const
{
    const std::string* found = FindCatalogItemFilePath(id);
    if (found == nullptr) {
        return false;
    }
    if (found != &path) {
        path = *found;
    }
    return true;
}

} // namespace Pallo
