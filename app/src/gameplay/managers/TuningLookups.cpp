// Look-ups that chain two categories, and the rush cost on its curve.
#include "gameplay/managers/TuningManager.h"

#include <algorithm>
#include <cmath>

namespace Pallo {

const Schema::PartyTierData* TuningManager::GetPartyTypeFirstTier(Schema::TuningId partyType) const
{
    const Schema::PartyTypeData* party = GetPartyTypeData(partyType);
    if (party == nullptr || party->tiers() == nullptr || party->tiers()->size() == 0) {
        return nullptr;
    }
    return GetPartyTierData(party->tiers()->Get(0)->tier_id());
}

const Schema::StickerContestConfiguration* TuningManager::GetStickerContestConfiguration(Schema::TuningId contest) const
{
    const Schema::StickerContestServer* record = GetStickerContest(contest);
    return record == nullptr ? nullptr : Find<Schema::StickerContestConfiguration>(record->configuration_id());
}

const Schema::StickerContestConfigurationData*
TuningManager::GetStickerContestConfigurationData(Schema::TuningId contest) const
{
    const Schema::StickerContestConfiguration* configuration = GetStickerContestConfiguration(contest);
    return configuration == nullptr ? nullptr : configuration->data();
}

const Schema::PermissionPackageData* TuningManager::GetLevelPermissionPackage(uint32_t level) const
{
    const Schema::PlayerLevelData* record = GetPlayerLevelData(level);
    if (record == nullptr || record->unlocks() == nullptr || record->unlocks()->unlocks() == nullptr) {
        return nullptr;
    }
    for (const Schema::UnlockEntry* entry : *record->unlocks()->unlocks()) {
        const Schema::UnlockPermissionPackage* unlock = entry->unlock_as_UnlockPermissionPackage();
        if (unlock == nullptr) {
            continue;
        }
        if (const Schema::PermissionPackageData* package = GetPermissionPackageData(unlock->package_id())) {
            return package;
        }
    }
    return nullptr;
}

int64_t TuningManager::GetRushCost(Schema::TuningId curve, int64_t remainingMs) const
{
    const Schema::RushCurveData* record = Find<Schema::RushCurveData>(curve);
    if (record == nullptr || record->points() == nullptr || record->points()->size() == 0) {
        return -1;
    }
    const auto& points = *record->points();
    const auto seconds =
        static_cast<int64_t>(static_cast<double>(static_cast<float>(std::max<int64_t>(remainingMs, 0))) * 0.001);
    const Schema::RushCurvePoint* lower = points.Get(0);
    const Schema::RushCurvePoint* upper = points.Get(points.size() - 1);
    for (const Schema::RushCurvePoint* point : points) {
        if (point->seconds() > seconds) {
            upper = point;
            break;
        }
        lower = point;
    }
    if (lower->seconds() > seconds) {
        upper = lower; // the first point already lies beyond
    }
    const int64_t span = upper->seconds() - lower->seconds();
    const float fraction =
        span != 0 ? static_cast<float>(std::max<int64_t>(seconds - lower->seconds(), 0)) / static_cast<float>(span)
                  : 0.0f;
    const auto step = static_cast<int64_t>(std::ceil(static_cast<float>(upper->cost() - lower->cost()) * fraction));
    return -(step + lower->cost());
}

} // namespace Pallo
