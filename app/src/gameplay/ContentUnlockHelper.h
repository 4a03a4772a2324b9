// The content-unlock helper: process-wide, alive while a full tuning manager is.
#pragma once

#include <cstdint>
#include <vector>

namespace Pallo::Gameplay {

class ContentUnlockHelper
{
public:
    ContentUnlockHelper();
    ~ContentUnlockHelper();
    ContentUnlockHelper(const ContentUnlockHelper&) = delete;
    ContentUnlockHelper& operator=(const ContentUnlockHelper&) = delete;

    static ContentUnlockHelper* GetInstance();

    bool mbFlag = false;
    std::vector<uint64_t> mRecords;
};

} // namespace Pallo::Gameplay
