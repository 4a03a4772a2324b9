#include "gameplay/TuningStartup.h"

#include "gameplay/managers/TuningManager.h"

#include "zq/Platform.h"
#include "zq/VFS.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace Pallo {

void StartTuning()
{
    // The text services mount the bundle's published tree when there is one.
    const std::string published = std::string(zq::Platform::Get().GetResourcePath().c_str()) + "/published";
    std::error_code error;
    if (zq::VFS::Get() == nullptr || !std::filesystem::is_directory(published, error)) {
        std::printf("pallo: tuning: no published tree\n");
        std::fflush(stdout);
        return;
    }
    TuningManager::CreateOrReload(0);
    TuningManager::Destroy();
    TuningManager::CreateOrReload(1);
    const TuningManager& manager = *TuningManager::GetInstance();
    size_t records = 0;
    for (size_t i = 0; i < kTuningCategoryCount; ++i) {
        const auto category = static_cast<TuningCategory>(i);
        const size_t count = category == TuningCategory::VenueData ? manager.GetDerivedMaps().mVenueMap.size()
                                                                   : manager.GetCategoryMap(category).size();
        records += count;
        std::printf("pallo: tuning: %s %zu\n", kTuningCategoryRows[i].mFolder, count);
    }
    std::printf("pallo: tuning: %zu records in %zu categories, %zu of %zu single files\n", records,
                kTuningCategoryCount, manager.GetSingleFileCount(), kTuningSingleFileCount);
    std::fflush(stdout);
}

void StopTuning()
{
    TuningManager::Destroy();
}

} // namespace Pallo
