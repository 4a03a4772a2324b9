// Temporary overrides of tuning values for one loaded game: several mods may target one
// record, the oldest one still present wins. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Pallo {

using TuningDataModRequestId = uint64_t;
inline constexpr TuningDataModRequestId kInvalidTuningDataModRequestId = 0;

class TuningDataModManager
{
public:
    using CategoryOverrides = std::unordered_map<uint32_t, uint32_t>;
    using AppointmentIds = std::vector<uint64_t>;

    TuningDataModManager();
    ~TuningDataModManager();
    TuningDataModManager(const TuningDataModManager&) = delete;
    TuningDataModManager& operator=(const TuningDataModManager&) = delete;

    static TuningDataModManager* GetInstance();
    static void DestroyInstance();

    // Adds return the mod's request id, or kInvalidTuningDataModRequestId for key 0.
    // Gets leave out untouched and return false when no mod is held for key.
    TuningDataModRequestId AddEventImageMod(uint64_t key, const std::string& imageName);
    bool GetEventImageMod(uint64_t key, std::string& out) const;
    TuningDataModRequestId AddAppointmentCategoryOverrideMod(uint64_t key, const CategoryOverrides& overrides);
    // out points at the stored map until the next add of this kind.
    bool GetAppointmentCategoryOverrideMod(uint64_t key, const CategoryOverrides*& out) const;
    // Append the ids to out; nothing adds these mods yet, so both report none.
    bool GetObjectAppointmentMods(uint64_t key, AppointmentIds& out) const;
    bool GetObjectBaseAppointmentMods(uint64_t key, AppointmentIds& out) const;
    TuningDataModRequestId AddProductVisibilityMod(uint64_t key, bool visible);
    void RemoveProductVisibilityMod(TuningDataModRequestId requestId, uint64_t key);
    bool GetProductVisibilityMod(uint64_t key, bool& out) const;
    TuningDataModRequestId AddTokenAvailabilityMod(uint64_t key, bool available);
    void RemoveTokenAvailabilityMod(TuningDataModRequestId requestId, uint64_t key);
    bool GetTokenAvailabilityMod(uint64_t key, bool& out) const;

private:
    template <class Value>
    using ModMap = std::unordered_map<uint64_t, std::vector<std::pair<TuningDataModRequestId, Value>>>;

    template <class Value>
    TuningDataModRequestId Add(ModMap<Value>& map, uint64_t key, const Value& value);
    template <class Value>
    static const Value* Oldest(const ModMap<Value>& map, uint64_t key);
    template <class Value>
    static bool CopyOldest(const ModMap<Value>& map, uint64_t key, Value& out);
    template <class Value>
    static void Remove(ModMap<Value>& map, TuningDataModRequestId requestId, uint64_t key);
    static bool AppendIds(const ModMap<AppointmentIds>& map, uint64_t key, AppointmentIds& out);

    TuningDataModRequestId mNextModRequestId = 1;
    ModMap<std::string> mEventImageMods;
    ModMap<CategoryOverrides> mAppointmentCategoryOverrideMods;
    ModMap<AppointmentIds> mObjectAppointmentMods;
    ModMap<AppointmentIds> mObjectBaseAppointmentMods;
    ModMap<bool> mProductVisibilityMods;
    ModMap<bool> mTokenAvailabilityMods;
};

} // namespace Pallo
