// Pallo::Streaming::ContentStageListeners: who wants to know when more downloaded content becomes available.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Pallo::Streaming {

// Content stages run from 0 (only what ships) to 3 (everything downloaded). Callbacks run on the
// thread that raises the stage (the game thread); a callback may drop any registration,
// its own included, while it is called.
class ContentStageListeners
{
public:
    using Callback = void (*)(void* user, int32_t stage);

    // One registration; it leaves the list when its last handle goes.
    class Registration
    {
    public:
        Registration(Callback callback, void* user) : mCallback(callback), mpUser(user) {}
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        friend class ContentStageListeners;
        Callback mCallback;
        void* mpUser;
    };

    static ContentStageListeners& Get();

    std::shared_ptr<Registration> Register(Callback callback, void* user);
    // Calls every registration with the stage when it is higher than the last one reached.
    void RaiseStage(int32_t stage);
    int32_t GetStage();
    size_t GetCount();
    // Back to stage 0 (tests and a fresh start).
    void Reset();

private:
    void Remove(Registration* registration);

    std::mutex mMutex; // guards mEntries and mStage; never held while a callback runs
    std::vector<std::weak_ptr<Registration>> mEntries;
    std::vector<Registration*> mRaw; // parallel to mEntries, for removal by address
    int32_t mStage = 0;
};

} // namespace Pallo::Streaming
