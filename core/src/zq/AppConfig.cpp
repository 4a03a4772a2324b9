// The process-wide application configuration record.
#include "zq/AppConfig.h"

namespace zq {

AppConfig* GetAppConfig()
{
    static AppConfig sConfig;
    return &sConfig;
}

} // namespace zq
