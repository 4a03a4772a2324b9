// The alarm manager: timed callbacks of game objects, counted down on the updater.
#pragma once

#include "core_plus/Updater.h"

#include "zq/stdc/HashPolicy.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Pallo {

// Every alarm ends with exactly one call of its callback: fired (cancelled clear) or
// cancelled or torn down (cancelled set). Game thread only; a callback may not add or
// remove alarms of the same manager while Update walks them.
class AlarmManager
{
public:
    // (id, value, cancelled), all by reference.
    using Callback = std::function<void(uint64_t& id, uint64_t& value, bool& cancelled)>;

    struct AlarmKey
    {
        uint64_t mId = 0;
        uint32_t mKind = 0;
        Callback mCallback; // used when SetAlarm makes a new alarm
    };
    struct Alarm
    {
        float mTime = 0.0f; // seconds left
        uint64_t mValue = 0;
    };

    AlarmManager();
    ~AlarmManager();
    AlarmManager(const AlarmManager&) = delete;
    AlarmManager& operator=(const AlarmManager&) = delete;

    // The one instance, or null.
    static AlarmManager* Get();

    // An existing alarm of the same id and kind keeps its callback and takes the new time
    // and value; otherwise a new alarm is made with the key's callback.
    void SetAlarm(const AlarmKey& key, uint64_t value, float time);
    // The alarm's time and value, or null.
    Alarm* FindAlarm(const AlarmKey& key);
    // Calls the callback with cancelled set and removes the alarm; false when there is none.
    bool CancelAlarm(const AlarmKey& key);
    // Counts every alarm down by dt; those at or below 0 fire and go.
    void Update(float dt);
    void CancelAll();

    // Registers the every-frame tick with an updater (the caller unschedules with this
    // manager's address before destroying it).
    void ScheduleOn(Updater& updater, int32_t group = 0);
    size_t GetCount() const { return mCount; }

private:
    struct Entry
    {
        uint64_t mId;
        uint32_t mKind;
        Callback mCallback;
        Alarm mAlarm;
        std::unique_ptr<Entry> mpNext;
    };

    void OnScheduledUpdate(float time, float dt);
    size_t BucketOf(uint64_t id, uint32_t kind) const { return (id ^ uint64_t(kind)) % mBuckets.size(); }
    void Rehash(uint32_t bucketCount);

    // Separate chaining: the bucket of a key is (id XOR kind) modulo the bucket count.
    std::vector<std::unique_ptr<Entry>> mBuckets;
    size_t mCount = 0;
    quarrostl::HashPolicy mPolicy;
};

} // namespace Pallo
