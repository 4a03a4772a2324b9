// The application's folders (documents, caches, temporary, preferences, bundle) under one per-user data folder.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace host::foundation {

// Layout under the root, as the phone lays out an application's sandbox:
//   Documents/  Library/Caches/  Library/Preferences/  tmp/  Bundle/
// Paths have no trailing slash. Methods other than SetExcludedFromBackup are safe from any thread
// once Create returned.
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
    std::set<std::string> mExcluded; // main thread only
};

// mkdir -p with the given mode for created folders. Failure: false with path and reason.
bool MakeFolders(const std::string& path, unsigned mode, std::string* error);

} // namespace host::foundation

namespace host::foundation {

// Writes data to path so that readers see the old or the new content, never a part: a
// temporary file beside it (path + ".tmp-" + pid), flushed to disk, then renamed over path.
// Failure: false with path and reason; the old file is untouched and the temporary removed.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string* error);

// Reads a whole file. Failure: false with path and reason.
bool ReadFile(const std::string& path, std::string* out, std::string* error);

} // namespace host::foundation
