// The process-wide content-stage listener list.
#include "streaming/ContentStageListeners.h"

#include <algorithm>

namespace Pallo::Streaming {

ContentStageListeners::Registration::~Registration()
{
    ContentStageListeners::Get().Remove(this);
}

ContentStageListeners& ContentStageListeners::Get()
{
    static ContentStageListeners listeners;
    return listeners;
}

std::shared_ptr<ContentStageListeners::Registration> ContentStageListeners::Register(Callback callback, void* user)
{
    auto registration = std::make_shared<Registration>(callback, user);
    std::lock_guard<std::mutex> lock(mMutex);
    mEntries.push_back(registration);
    mRaw.push_back(registration.get());
    return registration;
}

void ContentStageListeners::Remove(Registration* registration)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto found = std::find(mRaw.begin(), mRaw.end(), registration);
    if (found != mRaw.end()) {
        mEntries.erase(mEntries.begin() + (found - mRaw.begin()));
        mRaw.erase(found);
    }
}

void ContentStageListeners::RaiseStage(int32_t stage)
{
    std::vector<std::weak_ptr<Registration>> entries;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (stage <= mStage) {
            return;
        }
        mStage = stage;
        entries = mEntries;
    }
    for (const auto& entry : entries) {
        // Held for the call, so a callback that drops its own registration stays valid.
        if (std::shared_ptr<Registration> live = entry.lock()) {
            live->mCallback(live->mpUser, stage);
        }
    }
}

int32_t ContentStageListeners::GetStage()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStage;
}

size_t ContentStageListeners::GetCount()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries.size();
}

void ContentStageListeners::Reset()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mStage = 0;
}

} // namespace Pallo::Streaming
