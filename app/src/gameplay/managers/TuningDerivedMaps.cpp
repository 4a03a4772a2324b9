// The indexes a load builds over its records and single files, in their fixed order.
#include "gameplay/managers/TuningManager.h"

#include "zq/stdc/FNV.h"

#include <algorithm>

namespace Pallo {

namespace {

float gGlobalTuningSlot39Value = 0.75f;
uint64_t sNextPersonaId = 1;
constexpr uint64_t kLastPersonaId = 99;

// FNV-1 continued over each string in turn, nothing between them.
uint32_t HashKeys(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* keys)
{
    uint32_t hash = Quarro::StdC::kFNV32OffsetBasis;
    if (keys != nullptr) {
        for (const flatbuffers::String* key : *keys) {
            hash = Quarro::StdC::FNV1_32(key->data(), key->size(), hash);
        }
    }
    return hash;
}

template <class Entry, class Key>
void FileOutOfCurrency(const flatbuffers::Vector<flatbuffers::Offset<Entry>>* entries,
                       std::map<Key, std::vector<const Entry*>>& lists)
{
    if (entries == nullptr) {
        return;
    }
    for (const Entry* entry : *entries) {
        if (entry->kind() != 0) {
            lists[entry->kind()].push_back(entry);
        }
    }
}

} // namespace

float TuningManager::GetGlobalTuningSlot39Value()
{
    return gGlobalTuningSlot39Value;
}

uint64_t TuningManager::GetNextPersonaId()
{
    return sNextPersonaId;
}

uint64_t TuningManager::GetGlobalTuningField35Id() const
{
    const auto* global = GetSingle<Schema::GlobalTuningData>();
    const auto* field = global != nullptr ? global->transaction_ref() : nullptr;
    return field != nullptr ? static_cast<uint64_t>(field->id()) : 0;
}

const Schema::CommodityDataField10* TuningManager::GetCommodityDataField10() const
{
    const auto* commodity = GetSingle<Schema::CommodityData>();
    return commodity != nullptr ? commodity->field10() : nullptr;
}

// A missing global file or sub-table keeps the value of the last load (0.75 at first).
void TuningManager::BuildGlobalTuningValue()
{
    const auto* global = GetSingle<Schema::GlobalTuningData>();
    if (global != nullptr && global->character_tuning() != nullptr) {
        gGlobalTuningSlot39Value = global->character_tuning()->value();
    }
}

void TuningManager::BuildUIMaps()
{
    const auto* ui = GetSingle<Schema::UITuningData>();
    if (ui != nullptr && ui->entries_a() != nullptr) {
        for (const Schema::UIEntryA* entry : *ui->entries_a()) {
            mDerived.mUIEntryMapA[entry->id()] = entry;
            mDerived.mUIEntryHashMapA[HashKeys(entry->keys())] = entry->id();
        }
        if (ui->entries_b() != nullptr) {
            for (const Schema::UIEntryB* entry : *ui->entries_b()) {
                mDerived.mUIEntryMapB[entry->id()] = entry;
            }
        }
    }
    mDerived.mHashToGenericNotificationMap.clear();
    if (ui != nullptr && ui->generic_notifications() != nullptr) {
        for (const Schema::GenericNotificationData* entry : *ui->generic_notifications()) {
            mDerived.mHashToGenericNotificationMap[entry->hash()] = entry;
        }
    }
}

void TuningManager::BuildDerivedMaps(const CategoryMap& venues)
{
    DerivedMaps& d = mDerived;
    ForEachRecord<Schema::AppointmentTierData>([&](Schema::TuningId, const Schema::AppointmentTierData* record) {
        d.mAppointmentTierMap[record->tier_key()] = record;
    });
    ForEachRecord<Schema::HeirloomCardData>([&](Schema::TuningId, const Schema::HeirloomCardData* record) {
        d.mHeirloomCardGroups[record->group()].push_back(record);
    });
    for (const auto& [id, record] : venues) {
        const auto* venue = reinterpret_cast<const Schema::VenueData*>(record);
        d.mVenueMap[venue->id()] = venue;
    }
    d.mTraitIds.reserve(GetCategoryMap(TuningCategory::TraitTypes).size());
    ForEachRecord<Schema::TraitData>([&](Schema::TuningId id, const Schema::TraitData*) {
        if (id != Schema::TuningId::None) {
            d.mTraitIds.push_back(id);
        }
    });
    if (const auto* outOfCurrency = GetSingle<Schema::OutOfCurrencyData>()) {
        FileOutOfCurrency(outOfCurrency->lists_a(), d.mOutOfCurrencyListsA);
        FileOutOfCurrency(outOfCurrency->lists_b(), d.mOutOfCurrencyListsB);
    }
    d.mMaxRelationshipLevel = 0;
    ForEachRecord<Schema::RelationshipLevel>([&](Schema::TuningId, const Schema::RelationshipLevel* record) {
        if (reinterpret_cast<const flatbuffers::Table*>(record)->CheckField(Schema::RelationshipLevel::VT_ID)) {
            d.mMaxRelationshipLevel = std::max(d.mMaxRelationshipLevel, static_cast<uint64_t>(record->id()));
        }
    });
    const auto* categories = GetSingle<Schema::AppointmentCategoryData>();
    if (categories != nullptr && categories->entries() != nullptr) {
        for (const Schema::AppointmentCategoryEntry* entry : *categories->entries()) {
            d.mAppointmentCategoryMap.emplace(entry->key(), entry);
        }
    }
    d.mEntityStateMap.clear();
    ForEachRecord<Schema::EntityStateTuning>([&](Schema::TuningId, const Schema::EntityStateTuning* record) {
        d.mEntityStateMap[record->state_hash()] = record;
    });
    ForEachRecord<Schema::TestResultData>([&](Schema::TuningId, const Schema::TestResultData* record) {
        d.mTestResultMap.emplace(record->kind(), record);
    });
    BuildUIMaps();
    const auto* commodity = GetSingle<Schema::CommodityData>();
    if (commodity != nullptr && commodity->profiles() != nullptr) {
        for (const Schema::CommodityProfileData* profile : *commodity->profiles()) {
            d.mCommodityProfileMap[profile->id()] = profile;
        }
    }
    d.mPersonaNameTuningIdToPersonaIdMap.clear();
    ForEachRecord<Schema::PersonaNameData>([&](Schema::TuningId, const Schema::PersonaNameData* record) {
        if (sNextPersonaId <= kLastPersonaId) {
            d.mPersonaNameTuningIdToPersonaIdMap[record->id()] = sNextPersonaId++;
        }
    });
    const auto* global = GetSingle<Schema::GlobalTuningData>();
    const auto* keyed = global != nullptr ? global->keyed_entries() : nullptr;
    if (keyed != nullptr && keyed->entries() != nullptr) {
        for (const Schema::GlobalTuningField58Entry* entry : *keyed->entries()) {
            d.mGlobalField58EntryMap.emplace(entry->key(), entry);
        }
    }
}

} // namespace Pallo
