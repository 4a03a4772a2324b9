// The application's folders (documents, caches, temporary, preferences, bundle) under one per-user data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace host::foundation {

// Layout under the root, as the phone lays out an application's sandbox:
//   Documents/  Library/Caches/  Library/Preferences/  tmp/  Bundle/
// Paths have no trailing slash. Methods are safe from any thread once Create returned.
class Folders
{
public:
    // The default root: $XDG_DATA_HOME/pallo, else $HOME/.local/share/pallo; empty when neither
    // variable is set (no guessing of a home folder).
    static std::string DefaultRoot();

    // Makes every folder (mode 0700 for the ones it creates). Failure: false with the path and
    // the system's reason.
    bool Create(const std::string& root, std::string* error);

    const std::string& GetRoot() const { return mRoot; }
    const std::string& GetDocumentsPath() const { return mDocuments; }
    const std::string& GetCachesPath() const { return mCaches; }
    const std::string& GetTemporaryPath() const { return mTemporary; }
    const std::string& GetPreferencesPath() const { return mPreferences; }
    const std::string& GetBundlePath() const { return mBundle; }

    // Free bytes for unprivileged users on the file system holding path (statvfs, 64-bit).
    static std::optional<uint64_t> GetFreeBytes(const std::string& path);

    // The backup flag of a file or folder. The host keeps no backups, so the flag is only
    // remembered for this process. Failure: false with a reason when the path does not exist.
    bool SetExcludedFromBackup(const std::string& path, bool excluded, std::string* error);
    bool IsExcludedFromBackup(const std::string& path) const;

private:
    std::string mRoot, mDocuments, mCaches, mTemporary, mPreferences, mBundle;
    mutable std::mutex mExcludedLock; // guards mExcluded: stores are written from any thread
    std::set<std::string> mExcluded;
};

// An exclusive advisory lock (flock) on a data folder, so two processes never write one folder's
// settings and saves at the same time. The lock file is folder + "/.lock"; it holds the owner's
// process id for the message of the next one. The lock lasts until the object is destroyed or
// the process ends in any way (the kernel drops it on a crash); programs the process starts do
// not inherit it. Main thread.
class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock without waiting. Failure: false with a message; when another process holds
    // the lock, the message says the folder is in use and names that process when it can.
    bool Acquire(const std::string& folder, std::string* error);
    void Release();
    bool IsHeld() const { return mFd >= 0; }

private:
    int mFd = -1;
};

// mkdir -p with the given mode for created folders. Failure: false with path and reason.
bool MakeFolders(const std::string& path, unsigned mode, std::string* error);

} // namespace host::foundation

namespace host::foundation {

// Writes data to path so that readers see the old or the new content, never a part: a
// temporary file beside it (path + ".tmp-" + pid), flushed to disk, then renamed over path.
// Failure: false with path and reason; the old file is untouched and the temporary removed.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string* error);

// The most a settings file named on the command line (a device profile, a notification payload)
// may hold: such files are read whole, and a device or a huge file must not fill the memory.
inline constexpr size_t kMaxOptionFileBytes = size_t(1) << 20;

// Reads a whole regular file of at most maxBytes. A folder, a device, a pipe or a socket is
// refused without reading, so the call never blocks on a pipe nor reads a device without end.
// Failure: false with the (printable) path and the reason.
bool ReadFile(const std::string& path, std::string* out, std::string* error, size_t maxBytes = SIZE_MAX);

} // namespace host::foundation
