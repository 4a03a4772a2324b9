// The alarm manager's chained table, its tick and cancellation.
#include "gameplay/managers/AlarmManager.h"

namespace Pallo {

namespace {

AlarmManager* gInstance = nullptr;

} // namespace

AlarmManager::AlarmManager() : mBuckets(quarrostl::gPrimeNumberArray[0])
{
    gInstance = this;
}

AlarmManager::~AlarmManager()
{
    CancelAll();
    mBuckets.clear();
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

AlarmManager* AlarmManager::Get()
{
    return gInstance;
}

void AlarmManager::Rehash(uint32_t bucketCount)
{
    std::vector<std::unique_ptr<Entry>> old(bucketCount);
    old.swap(mBuckets);
    for (auto& head : old) {
        while (head) {
            std::unique_ptr<Entry> entry = std::move(head);
            head = std::move(entry->mpNext);
            auto& bucket = mBuckets[BucketOf(entry->mId, entry->mKind)];
            entry->mpNext = std::move(bucket);
            bucket = std::move(entry);
        }
    }
}

AlarmManager::Alarm* AlarmManager::FindAlarm(const AlarmKey& key)
{
    for (Entry* e = mBuckets[BucketOf(key.mId, key.mKind)].get(); e; e = e->mpNext.get()) {
        if (e->mId == key.mId && e->mKind == key.mKind) {
            return &e->mAlarm;
        }
    }
    return nullptr;
}

void AlarmManager::SetAlarm(const AlarmKey& key, uint64_t value, float time)
{
    Alarm* alarm = FindAlarm(key);
    if (!alarm) {
        const auto rehash =
            mPolicy.NeedsRehash(static_cast<uint32_t>(mBuckets.size()), static_cast<uint32_t>(mCount), 1);
        if (rehash.mRehash) {
            Rehash(rehash.mBucketCount);
        }
        auto entry = std::make_unique<Entry>(Entry{key.mId, key.mKind, key.mCallback, {}, nullptr});
        alarm = &entry->mAlarm;
        auto& bucket = mBuckets[BucketOf(key.mId, key.mKind)];
        entry->mpNext = std::move(bucket);
        bucket = std::move(entry);
        ++mCount;
    }
    alarm->mTime = time;
    alarm->mValue = value;
}

bool AlarmManager::CancelAlarm(const AlarmKey& key)
{
    for (std::unique_ptr<Entry>* link = &mBuckets[BucketOf(key.mId, key.mKind)]; *link; link = &(*link)->mpNext) {
        Entry& e = **link;
        if (e.mId == key.mId && e.mKind == key.mKind) {
            std::unique_ptr<Entry> removed = std::move(*link);
            *link = std::move(removed->mpNext);
            --mCount;
            bool cancelled = true;
            if (removed->mCallback) {
                removed->mCallback(removed->mId, removed->mAlarm.mValue, cancelled);
            }
            return true;
        }
    }
    return false;
}

void AlarmManager::Update(float dt)
{
    for (auto& head : mBuckets) {
        for (std::unique_ptr<Entry>* link = &head; *link;) {
            Entry& e = **link;
            e.mAlarm.mTime -= dt;
            if (e.mAlarm.mTime > 0.0f) {
                link = &e.mpNext;
                continue;
            }
            bool cancelled = false;
            if (e.mCallback) {
                e.mCallback(e.mId, e.mAlarm.mValue, cancelled);
            }
            std::unique_ptr<Entry> fired = std::move(*link);
            *link = std::move(fired->mpNext);
            --mCount;
        }
    }
}

void AlarmManager::CancelAll()
{
    for (auto& head : mBuckets) {
        for (Entry* e = head.get(); e; e = e->mpNext.get()) {
            bool cancelled = true;
            if (e->mCallback) {
                e->mCallback(e->mId, e->mAlarm.mValue, cancelled);
            }
        }
    }
    for (auto& head : mBuckets) {
        // Unlink iteratively so a long chain cannot exhaust the stack.
        while (head) {
            head = std::move(head->mpNext);
        }
    }
    mCount = 0;
}

void AlarmManager::OnScheduledUpdate(float, float dt)
{
    Update(dt);
}

void AlarmManager::ScheduleOn(Updater& updater, int32_t group)
{
    auto* wrapper = new Updater::ScheduledWrapper<AlarmManager, &AlarmManager::OnScheduledUpdate>(
        this, group, 0.0f, Updater::ScheduledWrapperBase::kRepeating);
    if (!updater.Schedule(wrapper)) {
        delete wrapper; // already registered there
    }
}

} // namespace Pallo
