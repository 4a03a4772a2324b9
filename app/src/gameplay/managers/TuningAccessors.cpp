// Accessors of single tuning files that carry their own defaults or checks.
#include "core_plus/localization/Translate.h"
#include "gameplay/NamesTable.h"
#include "gameplay/PlayerRecord.h"
#include "gameplay/RandomQuality.h"
#include "gameplay/managers/TuningManager.h"

#include <zq/Assert.h>

#include "schema/Verify.h"

#include <algorithm>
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

namespace Pallo {

namespace {

// The table that a 32-bit placeholder slot of root points at, verified as T within bytes;
// null when the slot is absent or the table malformed. The slot itself passed the file's
// verifier as a scalar, so only where it points is checked here.
template <class T>
const T* VerifiedTableAt(const flatbuffers::Table* root, int slot, const TuningManager::FileBuffer& bytes)
{
    const uint8_t* field = root->GetAddressOf(static_cast<flatbuffers::voffset_t>(4 + 2 * slot));
    if (field == nullptr) {
        return nullptr;
    }
    const size_t at =
        static_cast<size_t>(field - bytes.data()) + flatbuffers::ReadScalar<flatbuffers::uoffset_t>(field);
    if (at >= bytes.size()) {
        return nullptr;
    }
    const auto* table = reinterpret_cast<const T*>(bytes.data() + at);
    flatbuffers::Verifier verifier(bytes.data(), bytes.size(), Schema::kVerifyMaxDepth, Schema::kVerifyMaxTables);
    return verifier.VerifyTable(table) ? table : nullptr;
}

// The vector of tables at a 32-bit placeholder slot of root, verified within bytes.
template <class T>
const flatbuffers::Vector<flatbuffers::Offset<T>>* VerifiedTablesAt(const flatbuffers::Table* root, int slot,
                                                                    const TuningManager::FileBuffer& bytes)
{
    const uint8_t* field = root->GetAddressOf(static_cast<flatbuffers::voffset_t>(4 + 2 * slot));
    if (field == nullptr) {
        return nullptr;
    }
    const size_t at =
        static_cast<size_t>(field - bytes.data()) + flatbuffers::ReadScalar<flatbuffers::uoffset_t>(field);
    if (at >= bytes.size()) {
        return nullptr;
    }
    const auto* vector = reinterpret_cast<const flatbuffers::Vector<flatbuffers::Offset<T>>*>(bytes.data() + at);
    flatbuffers::Verifier verifier(bytes.data(), bytes.size(), Schema::kVerifyMaxDepth, Schema::kVerifyMaxTables);
    return verifier.VerifyVector(vector) && verifier.VerifyVectorOfTables(vector) ? vector : nullptr;
}

} // namespace

void TuningManager::ResolveGlobalTables(const FileBuffer& bytes)
{
    const auto* root = reinterpret_cast<const flatbuffers::Table*>(GetSingle<Schema::GlobalTuningData>());
    GlobalTables& t = mGlobalTables;
    t.mRelationship = VerifiedTableAt<Schema::RelationshipGlobalTuningData>(root, 4, bytes);
    t.mHeirloom = VerifiedTableAt<Schema::HeirloomSettings>(root, 12, bytes);
    t.mPopulation = VerifiedTableAt<Schema::PopulationSettings>(root, 13, bytes);
    t.mField19 = VerifiedTableAt<Schema::GlobalTuningField19>(root, 19, bytes);
    t.mField26 = VerifiedTableAt<Schema::GlobalTuningField26>(root, 26, bytes);
    t.mTutorial = VerifiedTableAt<Schema::TutorialSettings>(root, 38, bytes);
    t.mField42 = VerifiedTableAt<Schema::GlobalTuningField42>(root, 42, bytes);
    t.mTraitUI = VerifiedTableAt<Schema::TraitUIData>(root, 43, bytes);
    t.mTunedKeys = VerifiedTableAt<Schema::TunedKeys>(root, 52, bytes);
    t.mUtilityBill = VerifiedTableAt<Schema::UtilityBillSettings>(root, 31, bytes);
    t.mField32 = VerifiedTablesAt<Schema::GlobalTuningField32Entry>(root, 32, bytes);
}

int32_t TuningManager::GetRelationshipCardValue5() const
{
    return mGlobalTables.mRelationship == nullptr ? 0 : mGlobalTables.mRelationship->value5();
}

int32_t TuningManager::GetRelationshipCardValue6() const
{
    return mGlobalTables.mRelationship == nullptr ? 0 : mGlobalTables.mRelationship->value6();
}

int32_t TuningManager::GetRelationshipGlobalValue11() const
{
    if (!Check(GetSingle<Schema::GlobalTuningData>() != nullptr, "mGlobalTuningData") ||
        !Check(mGlobalTables.mRelationship != nullptr, "mGlobalTuningData->relationshipGlobalTuningData()")) {
        return 0;
    }
    return mGlobalTables.mRelationship->value11();
}

int32_t TuningManager::GetPopulationSetting3() const
{
    return mGlobalTables.mPopulation == nullptr ? 3 : mGlobalTables.mPopulation->setting3();
}

uint64_t TuningManager::GetPopulationSetting4() const
{
    return mGlobalTables.mPopulation == nullptr ? 1 : mGlobalTables.mPopulation->setting4();
}

uint64_t TuningManager::GetPopulationSetting6() const
{
    return mGlobalTables.mPopulation == nullptr ? 180 : mGlobalTables.mPopulation->setting6();
}

uint32_t TuningManager::GetPopulationSetting8() const
{
    return mGlobalTables.mPopulation == nullptr ? 3 : mGlobalTables.mPopulation->setting8();
}

const Schema::GlobalTuningField19Table0* TuningManager::GetGlobalTuningField19Table0() const
{
    return mGlobalTables.mField19 == nullptr ? nullptr : mGlobalTables.mField19->table0();
}

float TuningManager::GetGlobalTuningField19Float2() const
{
    return mGlobalTables.mField19 == nullptr ? 0.0f : mGlobalTables.mField19->float2();
}

int32_t TuningManager::GetGlobalTuningField26Int0() const
{
    return mGlobalTables.mField26 == nullptr ? 0 : mGlobalTables.mField26->int0();
}

int32_t TuningManager::GetGlobalTuningField26Int1() const
{
    return mGlobalTables.mField26 == nullptr ? 0 : mGlobalTables.mField26->int1();
}

int32_t TuningManager::GetGlobalTuningField26Int2() const
{
    return mGlobalTables.mField26 == nullptr ? 0 : mGlobalTables.mField26->int2();
}

uint32_t TuningManager::GetGlobalTuningField42Value(int32_t kind) const
{
    const Schema::GlobalTuningField42* t = mGlobalTables.mField42;
    if (t == nullptr) {
        return 0;
    }
    switch (kind) {
    case 1:
        return t->value0();
    case 2:
        return t->value1();
    case 3:
        return t->value2();
    case 4:
        return t->value3();
    case 5:
        return t->value4();
    case 6:
        return t->value5();
    default:
        return t->value6();
    }
}

const Schema::TraitUIKind* TuningManager::GetTraitUIData(int32_t kind) const
{
    const Schema::TraitUIData* t = mGlobalTables.mTraitUI;
    if (t == nullptr) {
        return nullptr;
    }
    switch (kind) {
    case 0:
        return t->kind0();
    case 1:
        return t->kind1();
    case 2:
        return t->kind2();
    default:
        return nullptr;
    }
}

const char* TuningManager::GetTunedKeyText(uint64_t key) const
{
    const Schema::TunedKeys* keys = mGlobalTables.mTunedKeys;
    if (keys == nullptr || keys->entries() == nullptr) {
        return nullptr;
    }
    for (const Schema::TunedKeyEntry* entry : *keys->entries()) {
        if (entry != nullptr && entry->key() == key) {
            return entry->text() == nullptr ? nullptr : entry->text()->c_str();
        }
    }
    return nullptr;
}

uint32_t TuningManager::GetHeirloomThresholdValue(uint32_t level) const
{
    const Schema::HeirloomSettings* heirloom = mGlobalTables.mHeirloom;
    if (heirloom == nullptr || heirloom->thresholds() == nullptr) {
        return 0;
    }
    uint32_t best = 0;
    uint32_t result = 0;
    for (const Schema::HeirloomThreshold* entry : *heirloom->thresholds()) {
        if (entry == nullptr || entry->key() > level || entry->key() < best) {
            continue;
        }
        result = entry->value();
        best = entry->key();
    }
    return result;
}

const Schema::HeirloomEntryData* TuningManager::GetHeirloomSettingsEntry7(uint32_t key) const
{
    const Schema::HeirloomSettings* heirloom = mGlobalTables.mHeirloom;
    if (!Check(heirloom != nullptr, "Null heirloom data retrieved") || heirloom->entries7() == nullptr) {
        return nullptr;
    }
    for (const Schema::HeirloomEntry7* entry : *heirloom->entries7()) {
        if (entry != nullptr && entry->key() == key && entry->data() != nullptr) {
            return entry->data();
        }
    }
    return nullptr;
}

uint32_t TuningManager::GetHeirloomSettingsValue15(uint8_t key) const
{
    const Schema::HeirloomSettings* heirloom = mGlobalTables.mHeirloom;
    if (!Check(heirloom != nullptr, "Null heirloom data retrieved") || heirloom->values15() == nullptr) {
        return 0;
    }
    for (const Schema::HeirloomValueEntry* entry : *heirloom->values15()) {
        if (entry != nullptr && entry->key() == key) {
            return entry->value();
        }
    }
    return 0;
}

bool TuningManager::TutorialStepMentionsId(uint64_t id, int32_t position) const
{
    const Schema::TutorialSettings* tutorial = mGlobalTables.mTutorial;
    const auto* steps = tutorial == nullptr ? nullptr : tutorial->steps();
    if (steps == nullptr || position < 0 || static_cast<uint32_t>(position) >= steps->size()) {
        return false;
    }
    const Schema::TutorialStep* step = steps->Get(static_cast<uint32_t>(position));
    if (step == nullptr) {
        return false;
    }
    if (id == step->id2() || id == step->id3() || id == step->id4()) {
        return true;
    }
    const auto* ids = step->ids5();
    return ids != nullptr && std::find(ids->begin(), ids->end(), id) != ids->end();
}

} // namespace Pallo

namespace Pallo {

namespace {

void ForEachPair(const flatbuffers::Vector<flatbuffers::Offset<Schema::UtilityBillEntry>>* entries,
                 const TuningManager::UtilityBillPair& callback)
{
    if (entries == nullptr || !callback) {
        return;
    }
    const TuningManager::UtilityBillPair copy = callback;
    for (uint32_t i = 0; i < entries->size(); ++i) {
        const Schema::UtilityBillEntry* next = i + 1 < entries->size() ? entries->Get(i + 1) : nullptr;
        if (copy(entries->Get(i), next)) {
            return;
        }
    }
}

} // namespace

void TuningManager::ForEachUtilityBillField5Pair(const UtilityBillPair& callback) const
{
    ForEachPair(mGlobalTables.mUtilityBill == nullptr ? nullptr : mGlobalTables.mUtilityBill->entries5(), callback);
}

void TuningManager::ForEachUtilityBillField6Pair(const UtilityBillPair& callback) const
{
    ForEachPair(mGlobalTables.mUtilityBill == nullptr ? nullptr : mGlobalTables.mUtilityBill->entries6(), callback);
}

void TuningManager::CollectAspirationIds(std::vector<uint64_t>& out) const
{
    out.clear();
    const Gameplay::PlayerRecord* player = Gameplay::GetCurrentPlayerRecord();
    const auto* pools = FieldOf(&Schema::AspirationGlobalData::pools);
    if (player == nullptr || pools == nullptr) {
        return;
    }
    const uint32_t level = player->mLevel;
    const Schema::AspirationPoolEntry* chosen = nullptr;
    uint32_t bestKey = 0;
    bool anyBelow = false;
    for (const Schema::AspirationPoolEntry* entry : *pools) {
        if (entry == nullptr) {
            continue;
        }
        if (entry->level() == level) {
            chosen = entry;
            break;
        }
        // Among lower levels the greatest wins, a later entry of that level replacing it.
        if (entry->level() < level && (!anyBelow || entry->level() >= bestKey)) {
            anyBelow = true;
            bestKey = entry->level();
            chosen = entry->ids() == nullptr ? nullptr : entry;
        }
    }
    if (chosen == nullptr || chosen->ids() == nullptr) {
        return;
    }
    out.assign(chosen->ids()->begin(), chosen->ids()->end());
}

void TuningManager::ResolvePersonaName(Schema::TuningId personaNameId, uint64_t& personaIdOut,
                                       std::string& textOut) const
{
    const auto& personas = mDerived.mPersonaNameTuningIdToPersonaIdMap;
    const auto it = personas.find(personaNameId);
    personaIdOut = Check(it != personas.end(), "it != mPersonaNameTuningIdToPersonaIdMap.end()") ? it->second : 0;
    const auto* pHostPersonaNameData = Find<Schema::PersonaNameData>(personaNameId);
    if (!Check(pHostPersonaNameData != nullptr, "pHostPersonaNameData")) {
        return;
    }
    Gameplay::Localization::TranslateString(textOut, pHostPersonaNameData->text_key());
}

namespace {

std::string RandomName(int32_t gender, uint32_t listOfGender1, uint32_t listOfGender2, int32_t context)
{
    uint32_t list = listOfGender1;
    if (gender == 2) {
        list = listOfGender2;
    } else if (gender != 1) {
        list = Gameplay::RandomQuality::Get().NextInt(2) == 0 ? listOfGender1 : listOfGender2;
    }
    return CAD::GetRandomName(list, context);
}

} // namespace

std::string TuningManager::GetRandomFirstName(int32_t gender, int32_t context) const
{
    return RandomName(gender, 0, 1, context);
}

std::string TuningManager::GetRandomSecondName(int32_t gender, int32_t context) const
{
    return RandomName(gender, 3, 2, context);
}

} // namespace Pallo

namespace Pallo {

void TuningManager::ResolvePlaceholderTables(TuningSingleFile file, const FileBuffer& bytes)
{
    const auto* root = static_cast<const flatbuffers::Table*>(mSingleFiles[static_cast<size_t>(file)]);
#define PALLO_TUNING_PLACEHOLDER_RESOLVE(rootFile, getter, slot, table)                                                \
    if (file == TuningSingleFile::rootFile) {                                                                          \
        mPlaceholderTables.m##getter = VerifiedTableAt<Schema::table>(root, slot, bytes);                              \
    }
    PALLO_TUNING_PLACEHOLDER_TABLES(PALLO_TUNING_PLACEHOLDER_RESOLVE)
#undef PALLO_TUNING_PLACEHOLDER_RESOLVE
}

} // namespace Pallo

namespace Pallo {

uint64_t TuningManager::GetGlobalTuningField32Value(uint32_t key) const
{
    if (mGlobalTables.mField32 == nullptr) {
        return 0;
    }
    for (const Schema::GlobalTuningField32Entry* entry : *mGlobalTables.mField32) {
        if (entry != nullptr && entry->key() == key) {
            return entry->value();
        }
    }
    return 0;
}

} // namespace Pallo
