#include "gameplay/ContentUnlockHelper.h"

namespace Pallo::Gameplay {

namespace {
ContentUnlockHelper* gInstance = nullptr;
}

ContentUnlockHelper::ContentUnlockHelper()
{
    gInstance = this;
}

ContentUnlockHelper::~ContentUnlockHelper()
{
    mRecords.clear();
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

ContentUnlockHelper* ContentUnlockHelper::GetInstance()
{
    return gInstance;
}

} // namespace Pallo::Gameplay
