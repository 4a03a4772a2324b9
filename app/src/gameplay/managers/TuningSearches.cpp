// Linear searches of the small keyed lists inside single tuning files.
#include "gameplay/QualityLevel.h"
#include "gameplay/managers/TuningManager.h"

#include <zq/Assert.h>

namespace Pallo {

namespace {

// The first non-null entry whose key(entry) equals key; null for a missing list.
template <class Entry, class Key, class KeyOf>
const Entry* FirstMatch(const flatbuffers::Vector<flatbuffers::Offset<Entry>>* list, Key key, KeyOf keyOf)
{
    if (list == nullptr) {
        return nullptr;
    }
    for (const Entry* entry : *list) {
        if (entry != nullptr && keyOf(entry) == key) {
            return entry;
        }
    }
    return nullptr;
}

template <class Entry>
const Entry* FirstByKey(const flatbuffers::Vector<flatbuffers::Offset<Entry>>* list, uint64_t key)
{
    return FirstMatch(list, key, [](const Entry* entry) { return entry->key(); });
}

} // namespace

const Schema::RiskyActionEntry* TuningManager::FindRiskyActionEntry7(uint64_t key) const
{
    const auto* risky = GetSingle<Schema::RiskyActionData>();
    return risky == nullptr ? nullptr : FirstByKey(risky->entries7(), key);
}

const Schema::RiskyActionEntry* TuningManager::FindRiskyActionEntry10(uint64_t key) const
{
    const auto* risky = GetSingle<Schema::RiskyActionData>();
    return risky == nullptr ? nullptr : FirstByKey(risky->entries10(), key);
}

const Schema::FashionShopReelEntry* TuningManager::FindFashionShopReelField1Entry(uint64_t key) const
{
    const auto* reels = GetSingle<Schema::FashionShopReels>();
    return reels == nullptr ? nullptr : FirstByKey(reels->entries1(), key);
}

const Schema::FashionShopReelEntry* TuningManager::FindFashionShopReelField2Entry(uint64_t key) const
{
    const auto* reels = GetSingle<Schema::FashionShopReels>();
    return reels == nullptr ? nullptr : FirstByKey(reels->entries2(), key);
}

const Schema::FashionShopReelEntry* TuningManager::FindFashionShopReelField3Entry(uint64_t key) const
{
    const auto* reels = GetSingle<Schema::FashionShopReels>();
    return reels == nullptr ? nullptr : FirstByKey(reels->entries3(), key);
}

const Schema::InboxEntry* TuningManager::GetInboxEntryOfKind(int8_t kind) const
{
    const auto* inbox = GetSingle<Schema::InboxData>();
    return inbox == nullptr ? nullptr
                            : FirstMatch(inbox->entries(), kind, [](const Schema::InboxEntry* e) { return e->kind(); });
}

const Schema::ReportContentCategory* TuningManager::GetReportContentCategory(int16_t kind) const
{
    const auto* ui = GetSingle<Schema::UITuningData>();
    const Schema::ReportContentUIData* report = ui == nullptr ? nullptr : ui->report_content();
    if (!::zq::Assert(report != nullptr ? 1 : 0, "pReportContentUIData", __FILE__, __LINE__)) {
        return nullptr;
    }
    return FirstMatch(report->categories(), kind, [](const Schema::ReportContentCategory* e) { return e->kind(); });
}

const Schema::VenueGlobalEntryData* TuningManager::GetVenueGlobalEntry(uint32_t key) const
{
    const auto* venues = GetSingle<Schema::VenueGlobalData>();
    const auto* entry = venues == nullptr ? nullptr : FirstByKey(venues->entries(), key);
    return entry == nullptr ? nullptr : entry->data();
}

const Schema::DooberKindTable* TuningManager::GetDooberKindTable(uint32_t kind) const
{
    const auto* doober = GetSingle<Schema::DooberTuningData>();
    const auto* tables = doober == nullptr ? nullptr : doober->kind_tables();
    if (tables == nullptr) {
        return nullptr;
    }
    switch (kind) {
    case 0:
    case 2:
        return tables->table0();
    case 3:
        return tables->table1();
    default:
        return nullptr;
    }
}

uint32_t TuningManager::GetDooberQualityValue() const
{
    const auto* doober = GetSingle<Schema::DooberTuningData>();
    if (doober == nullptr) {
        return 0;
    }
    const auto* entry = FirstMatch(doober->quality_values(), GetDeviceQualityLevel(),
                                   [](const Schema::DooberQualityEntry* e) { return e->quality(); });
    return entry == nullptr ? 0 : entry->value();
}

const Schema::DooberEntryData* TuningManager::FindDooberTuningEntry(uint32_t kind, uint64_t id) const
{
    const auto* doober = GetSingle<Schema::DooberTuningData>();
    const auto* lists = doober == nullptr ? nullptr : doober->entry_lists();
    if (lists == nullptr) {
        return nullptr;
    }
    const auto byId = [id](const flatbuffers::Vector<flatbuffers::Offset<Schema::DooberIdEntry>>* list) {
        const auto* entry = FirstMatch(list, id, [](const Schema::DooberIdEntry* e) { return e->id(); });
        return entry == nullptr ? nullptr : entry->data();
    };
    switch (kind) {
    case 17:
        return byId(lists->list2());
    case 25:
        return byId(lists->list3());
    case 18:
        return byId(lists->list1());
    default: {
        const auto* entry = FirstMatch(lists->by_kind(), static_cast<uint8_t>(kind),
                                       [](const Schema::DooberKindEntry* e) { return e->kind(); });
        return entry == nullptr ? nullptr : entry->data();
    }
    }
}

} // namespace Pallo
