// Change reports for files below watched native paths, for the tools that reload what changed.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/StringRange.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zq {

namespace FileWatchAction {
// What happened to a watched file, as the watcher reports it.
enum Type : int32_t
{
    Unknown = 0,
    Added = 1,
    Removed = 2,
    Modified = 3,
    Renamed = 4,
};
} // namespace FileWatchAction

// Registrations of callbacks for native paths. A file system that can watch its files
// hands one out (IFileSystem::GetFileWatcher) and reports each change through Report;
// no engine file system does so yet. Any thread.
class FileWatcher
{
public:
    using Callback = std::function<void(FileWatchAction::Type, const String& nativePath)>;

    // Calls `callback` for every change reported at or below `nativePath`.
    void Watch(StringRange nativePath, Callback callback);

    // Delivers a change to the registrations that cover `nativePath`, on the calling
    // thread, outside the watcher's lock (a callback may register more).
    void Report(FileWatchAction::Type action, StringRange nativePath);

private:
    struct Registration
    {
        bool mActive = true;
        String mPath;
        Callback mCallback;
    };

    AtomicLock mLock;
    std::vector<Registration> mRegistrations;
};

} // namespace zq
