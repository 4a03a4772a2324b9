// Accessors of single tuning files that carry their own defaults or checks.
#include "gameplay/managers/TuningManager.h"

#include <zq/Assert.h>

#include <bit>
#include <cmath>

namespace Pallo {

namespace {

bool Check(bool condition, const char* text)
{
    return ::zq::Assert(condition ? 1 : 0, text, __FILE__, __LINE__) != 0;
}

} // namespace

const Schema::DoviSkewerSlotGlobalData* TuningManager::GetDoviSkewerSlotGlobalData() const
{
    const auto* global = GetSingle<Schema::GlobalTuningData>();
    return Check(global != nullptr, "mGlobalTuningData") ? global->dovi_skewer_slot_global_data() : nullptr;
}

const Schema::StickerContestGlobalData* TuningManager::GetGlobalTuningField68() const
{
    const auto* global = GetSingle<Schema::GlobalTuningData>();
    return Check(global != nullptr, "mGlobalTuningData") ? global->sticker_contests() : nullptr;
}

int32_t TuningManager::GetGlobalTuningByteField21() const
{
    // The slot holds a float; older schemas declared it as a 32-bit placeholder.
    float x = std::bit_cast<float>(FieldOf(&Schema::GlobalTuningData::field21));
    if (x - 1.0f >= 0.0f) {
        x = 1.0f;
    }
    if (!(x > 0.0f)) { // negative and NaN
        x = 0.0f;
    }
    return static_cast<int32_t>(x * 255.0f);
}

int32_t TuningManager::GetGlobalTuningField54() const
{
    const auto* global = GetSingle<Schema::GlobalTuningData>();
    return global == nullptr ? -1 : static_cast<int32_t>(global->field54());
}

float TuningManager::GetCommodityDataFloat5() const
{
    return std::bit_cast<float>(FieldOf(&Schema::CommodityData::field5));
}

float TuningManager::GetCommodityDataFloat6() const
{
    return std::bit_cast<float>(FieldOf(&Schema::CommodityData::field6));
}

const char* TuningManager::GetAspirationGlobalText(uint32_t n) const
{
    const auto* texts = FieldOf(&Schema::AspirationGlobalData::texts);
    if (n == 0 || texts == nullptr || texts->size() < n) {
        return nullptr;
    }
    const flatbuffers::String* text = texts->Get(n - 1);
    return text == nullptr ? nullptr : text->c_str();
}

void TuningManager::GetDoviObjectGlobalColor(float out[4]) const
{
    const auto* dovi = GetSingle<Schema::DoviObjectGlobalData>();
    if (dovi == nullptr) {
        return;
    }
    const Schema::DoviObjectColor* color = dovi->color();
    out[0] = color == nullptr ? 0.0f : color->red();
    out[1] = color == nullptr ? 0.0f : color->green();
    out[2] = color == nullptr ? 0.0f : color->blue();
    out[3] = 1.0f;
}

void TuningManager::GetDoviObjectGlobalIntPair(int32_t out[2]) const
{
    const auto* dovi = GetSingle<Schema::DoviObjectGlobalData>();
    if (dovi == nullptr) {
        return;
    }
    const Schema::DoviObjectIntPair* pair = dovi->int_pair();
    out[0] = pair == nullptr ? 0 : pair->first();
    out[1] = pair == nullptr ? 0 : pair->second();
}

namespace {

const flatbuffers::Vector<flatbuffers::Offset<Schema::DoviSkewerSlot>>*
SkewerSlots(const Schema::GlobalTuningData* global)
{
    if (!Check(global != nullptr, "mGlobalTuningData")) {
        return nullptr;
    }
    const auto* skewer = global->dovi_skewer_slot_global_data();
    const auto* slots = skewer == nullptr ? nullptr : skewer->skewer_slots();
    Check(slots != nullptr, "mGlobalTuningData->doviSkewerSlotGlobalData()->skewerSlots()");
    return slots;
}

} // namespace

void TuningManager::ForEachDoviSkewerSlot(const Until<Schema::DoviSkewerSlot>& filterMethod) const
{
    if (!Check(static_cast<bool>(filterMethod), "filterMethod")) {
        return;
    }
    const auto* slots = SkewerSlots(GetSingle<Schema::GlobalTuningData>());
    if (slots == nullptr) {
        return;
    }
    for (const Schema::DoviSkewerSlot* pSlotData : *slots) {
        if (!Check(pSlotData != nullptr, "pSlotData")) {
            continue;
        }
        if (filterMethod(pSlotData)) {
            return;
        }
    }
}

const Schema::DoviSkewerSlot* TuningManager::GetDoviSkewerSlot(uint32_t slotNum) const
{
    const auto* slots = SkewerSlots(GetSingle<Schema::GlobalTuningData>());
    if (slots == nullptr || !Check(slots->size() > slotNum,
                                   "mGlobalTuningData->doviSkewerSlotGlobalData()->skewerSlots()->size() > slotNum")) {
        return nullptr;
    }
    return slots->Get(slotNum);
}

} // namespace Pallo
