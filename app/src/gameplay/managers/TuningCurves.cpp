// Curves in tuning: land-clear steps and the per-kind object curves.
#include "gameplay/managers/TuningManager.h"

#include <algorithm>

namespace Pallo {

const Schema::LandClearCurveStep* TuningManager::GetLandClearCurveStep(uint32_t kind, int32_t count) const
{
    for (const auto& [id, table] : GetCategoryMap(TuningCategory::LandClearCurveData)) {
        const auto* curve = reinterpret_cast<const Schema::LandClearCurveData*>(table);
        if (curve->kind() != kind) {
            continue;
        }
        const auto* steps = curve->steps();
        if (steps == nullptr || steps->size() == 0) {
            return nullptr;
        }
        // A count past the last step stays on the last step rather than finding none.
        const uint32_t number = count <= 0 ? 1 : std::min(static_cast<uint32_t>(count), steps->size());
        for (const Schema::LandClearCurveStep* step : *steps) {
            if (step->step() == number) {
                return step;
            }
        }
        return nullptr;
    }
    return nullptr;
}

float TuningManager::GetObjectCurveValue(uint32_t kind, float x) const
{
    const auto* global = GetSingle<Schema::DoviObjectGlobalData>();
    if (global == nullptr || global->curves() == nullptr) {
        return 0.0f;
    }
    constexpr float kPercent = 0.01f;
    for (const Schema::ObjectCurve* curve : *global->curves()) {
        if (curve->kind() != kind) {
            continue;
        }
        const auto* xs = curve->x();
        if (xs == nullptr) {
            return 0.0f;
        }
        const auto* ys = curve->y();
        for (uint32_t j = 0; j < xs->size(); ++j) {
            if (xs->Get(j) < x) {
                continue;
            }
            if (ys == nullptr || ys->size() <= j) {
                return 0.0f; // a y vector shorter than x has no value here
            }
            // The first point and a zero-width step give the stored value, in percent like the rest.
            if (j == 0 || xs->Get(j) == xs->Get(j - 1)) {
                return ys->Get(j) * kPercent;
            }
            const float t = (x - xs->Get(j - 1)) / (xs->Get(j) - xs->Get(j - 1));
            return (ys->Get(j - 1) + t * (ys->Get(j) - ys->Get(j - 1))) * kPercent;
        }
    }
    return 0.0f;
}

} // namespace Pallo
