// The watcher's registration list and the delivery of reported changes.
#include "zq/debug/FileWatcher.h"

namespace zq {

namespace {

// Whether `path` is `folder` or lies below it.
bool Covers(const String& folder, const String& path)
{
    if (path.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    return path.size() == folder.size() || (!folder.empty() && folder.back() == '/') || path[folder.size()] == '/';
}

} // namespace

void FileWatcher::Watch(StringRange nativePath, Callback callback)
{
    Registration registration;
    registration.mPath = nativePath.ToString();
    registration.mCallback = std::move(callback);
    ScopedLock lock(mLock);
    mRegistrations.push_back(std::move(registration));
}

void FileWatcher::Report(FileWatchAction::Type action, StringRange nativePath)
{
    const String path = nativePath.ToString();
    std::vector<Callback> due;
    {
        ScopedLock lock(mLock);
        for (const Registration& registration : mRegistrations) {
            if (registration.mActive && Covers(registration.mPath, path)) {
                due.push_back(registration.mCallback);
            }
        }
    }
    for (const Callback& callback : due) {
        callback(action, path);
    }
}

} // namespace zq
