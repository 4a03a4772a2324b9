// The process-wide application configuration record.
#include "zq/AppConfig.h"

namespace zq {

void AppConfig::SetDefaults(AppConfig* config)
{
    config->mRendererPreference = 6;
    config->mLandscapeOnly = true;
    config->mDepthSetting = 0;
}

AppConfig* GetAppConfig()
{
    static AppConfig sConfig;
    return &sConfig;
}

} // namespace zq
