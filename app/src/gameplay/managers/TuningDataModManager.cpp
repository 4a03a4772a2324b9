#include "gameplay/managers/TuningDataModManager.h"

#include <algorithm>

namespace Pallo {

namespace {
TuningDataModManager* gModManager = nullptr;
}

TuningDataModManager::TuningDataModManager()
{
    gModManager = this;
}

TuningDataModManager::~TuningDataModManager()
{
    if (gModManager == this) {
        gModManager = nullptr;
    }
}

TuningDataModManager* TuningDataModManager::GetInstance()
{
    return gModManager;
}

void TuningDataModManager::DestroyInstance()
{
    delete gModManager;
}

template <class Value>
TuningDataModRequestId TuningDataModManager::Add(ModMap<Value>& map, uint64_t key, const Value& value)
{
    if (key == 0) {
        return kInvalidTuningDataModRequestId;
    }
    const TuningDataModRequestId requestId = mNextModRequestId++;
    map[key].emplace_back(requestId, value);
    return requestId;
}

template <class Value>
const Value* TuningDataModManager::Oldest(const ModMap<Value>& map, uint64_t key)
{
    const auto it = key == 0 ? map.end() : map.find(key);
    return it == map.end() || it->second.empty() ? nullptr : &it->second.front().second;
}

template <class Value>
void TuningDataModManager::Remove(ModMap<Value>& map, TuningDataModRequestId requestId, uint64_t key)
{
    if (requestId == kInvalidTuningDataModRequestId || key == 0) {
        return;
    }
    const auto it = map.find(key);
    if (it == map.end()) {
        return;
    }
    auto& mods = it->second;
    const auto mod = std::find_if(mods.begin(), mods.end(), [&](const auto& m) { return m.first == requestId; });
    if (mod == mods.end()) {
        return;
    }
    mods.erase(mod);
    if (mods.empty()) {
        map.erase(it);
    }
}

template <class Value>
bool TuningDataModManager::CopyOldest(const ModMap<Value>& map, uint64_t key, Value& out)
{
    const Value* value = Oldest(map, key);
    if (value != nullptr) {
        out = *value;
    }
    return value != nullptr;
}

TuningDataModRequestId TuningDataModManager::AddEventImageMod(uint64_t key, const std::string& imageName)
{
    return Add(mEventImageMods, key, imageName);
}

bool TuningDataModManager::GetEventImageMod(uint64_t key, std::string& out) const
{
    return CopyOldest(mEventImageMods, key, out);
}

TuningDataModRequestId TuningDataModManager::AddAppointmentCategoryOverrideMod(uint64_t key,
                                                                               const CategoryOverrides& overrides)
{
    return Add(mAppointmentCategoryOverrideMods, key, overrides);
}

bool TuningDataModManager::GetAppointmentCategoryOverrideMod(uint64_t key, const CategoryOverrides*& out) const
{
    const CategoryOverrides* overrides = Oldest(mAppointmentCategoryOverrideMods, key);
    if (overrides != nullptr) {
        out = overrides;
    }
    return overrides != nullptr;
}

bool TuningDataModManager::AppendIds(const ModMap<AppointmentIds>& map, uint64_t key, AppointmentIds& out)
{
    const AppointmentIds* ids = Oldest(map, key);
    if (ids == nullptr || ids->empty()) {
        return false;
    }
    out.insert(out.end(), ids->begin(), ids->end());
    return true;
}

bool TuningDataModManager::GetObjectAppointmentMods(uint64_t key, AppointmentIds& out) const
{
    return AppendIds(mObjectAppointmentMods, key, out);
}

bool TuningDataModManager::GetObjectBaseAppointmentMods(uint64_t key, AppointmentIds& out) const
{
    return AppendIds(mObjectBaseAppointmentMods, key, out);
}

TuningDataModRequestId TuningDataModManager::AddProductVisibilityMod(uint64_t key, bool visible)
{
    return Add(mProductVisibilityMods, key, visible);
}

void TuningDataModManager::RemoveProductVisibilityMod(TuningDataModRequestId requestId, uint64_t key)
{
    Remove(mProductVisibilityMods, requestId, key);
}

bool TuningDataModManager::GetProductVisibilityMod(uint64_t key, bool& out) const
{
    return CopyOldest(mProductVisibilityMods, key, out);
}

TuningDataModRequestId TuningDataModManager::AddTokenAvailabilityMod(uint64_t key, bool available)
{
    return Add(mTokenAvailabilityMods, key, available);
}

void TuningDataModManager::RemoveTokenAvailabilityMod(TuningDataModRequestId requestId, uint64_t key)
{
    Remove(mTokenAvailabilityMods, requestId, key);
}

bool TuningDataModManager::GetTokenAvailabilityMod(uint64_t key, bool& out) const
{
    return CopyOldest(mTokenAvailabilityMods, key, out);
}

} // namespace Pallo
