// The virtual file system: the engine's one file namespace, served by mounted file systems.
#pragma once

#include "zq/IFileSystem.h"
#include "zq/debug/FileWatcher.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zq {

namespace message {

// Raised (through the message registry) when a file below a watched mount changes. The
// message lives only while it is delivered: a listener copies what it needs.
struct FileWatch
{
    FileWatchAction::Type mAction = FileWatchAction::Unknown;
    String mPath;       // the virtual path; a native ('@') report unchanged; "" when unmapped
    String mNativePath; // the path as the watcher reported it
};

} // namespace message

// Virtual paths ("/published/fonts/fontdb.sb", "var/settings.sb") are normalised and
// served by the mount whose mount point prefixes them at a segment boundary:
//  - a read goes to the first mount, in descending priority and newest first among
//    equal priorities, whose file system holds the file; a path that matches a mount
//    but is missing there falls through to the next;
//  - a write goes to the first matching mount that is writable, without asking whether
//    the file exists;
//  - listings merge the mount points below the directory with the entries of every
//    matching mount, each name once.
// Paths starting with '@' bypass the mounts and go to the platform's own file system.
//
// '@' paths are for the engine's own code. A path that comes from data (manifests,
// saves, server text, script arguments) must be made virtual with MakeDataPath, which
// refuses '@' paths and escapes above the root; every loader that takes a path from data
// goes through it.
//
// No virtual path reaches outside the folder its mount names: "." and ".." are
// normalised away, a path that climbs above the root resolves to nothing, and before a
// mount's file system gets a path it is asked whether the path stays inside the mount's
// folder (IFileSystem::IsPathInside; the POSIX file system resolves symbolic links and
// refuses targets outside). A read treats a refused mount as not holding the file; a
// write whose first writable mount refuses fails.
//
// No operation throws or logs. Mounts are never removed; readers walk the mount list
// without a lock while another thread mounts.
class VFS : public IFileSystem
{
public:
    // One mount. Filled completely before it is linked in and never changed afterwards.
    struct MountNode
    {
        std::atomic<MountNode*> mpNext{nullptr};
        MountNode* mpPrevious = nullptr; // touched only under the mount lock
        Ref<IFileSystem> mFileSystem;
        String mSourcePath; // the path inside mFileSystem that the mount point stands for
        String mMountPoint; // normalised; "/" for the root
        int32_t mPriority = 0;
        bool mWatched = false;
        bool mReadOnly = false;
    };

    VFS();
    ~VFS() override;
    VFS(const VFS&) = delete;
    VFS& operator=(const VFS&) = delete;

    // Creates the one instance with no mounts, releasing any previous one. Start-up.
    static void Init();
    // The instance; no reference is added. Null before Init and after Shutdown.
    static VFS* Get();
    // Drops the instance; file systems still held elsewhere live on. Process exit does
    // the same.
    static void Shutdown();

    // Makes the `sourcePath` of `fileSystem` visible at `mountPoint`. A repeat of an
    // existing (file system, source path, mount point) changes nothing. A mount point
    // that is native or climbs above the root is refused. Mounting may race with any
    // reader; concurrent mounts are serialised.
    void Mount(Ref<IFileSystem> fileSystem, StringRange sourcePath, StringRange mountPoint, bool watched, bool readOnly,
               int32_t priority = 0);

    // The file system and the path inside it that serve `path`: a native path goes to the
    // platform's file system, a virtual one resolves for reading and then for writing.
    // "" with `fileSystem` unchanged when nothing serves it.
    String GetFileSystemPath(StringRange path, Ref<IFileSystem>& fileSystem);

    // The virtual path for a path taken from data; false (and `out` empty) for a native
    // path, a climb above the root or an embedded zero byte.
    static bool MakeDataPath(StringRange dataPath, String& out);

    // The mounts in resolution order. Debug GUI hook: the "File System" window lists them.
    void ForEachMount(const std::function<void(const MountNode&)>& callback) const;

    // Debug GUI hook: draws the "File System" window (the mounts, and a browser of the
    // whole tree through ForEachMount, ForEach, Stat and GetFileSystemPath) when the
    // debug GUI raises its window event; Init binds it there once the debug GUI exists.
    // Draws nothing until then.
    static void ImGui();

    // Delivers a watcher's report for `node` as a message::FileWatch.
    static void OnFileWatch(FileWatchAction::Type action, const String& reportedPath, const MountNode* node);
    // The virtual path of a native path reported below `node`'s source folder; "" when the
    // path is not at or below it.
    static String MapNativeToVirtual(const MountNode& node, StringRange nativePath);

    String GetTypeName() override { return "VFS"; }

    Ref<IInputStream> OpenRead(StringRange path) override;
    Ref<IOutputStream> OpenWrite(StringRange path) override;
    Ref<IOutputStream> OpenAppend(StringRange path) override;
    Ref<IOutputStream> OpenReadWrite(StringRange path) override;
    Ref<MemoryMap> MapFile(StringRange path, uint64_t offset, uint64_t size) override;
    Ref<MemoryMap> MapFileAt(StringRange path, uint64_t offset, uint64_t size) override;

    // The mount points directly below `path` first, then the entries of every matching
    // mount in mount order; each name once.
    void ForEach(StringRange path, const FileNameCallback& callback) override;
    bool Stat(StringRange path, FileInfo& info) override;
    // True for every existing entry, directories included.
    bool IsFile(StringRange path) override;
    // Removes the entry from the first mount that holds it, unless that mount is marked
    // read-only; a symbolic link is removed itself, not its target.
    void Delete(StringRange path) override;
    // Native, or in the first matching writable mount; an existing directory stays as it is.
    bool CreateDirectory(StringRange path) override;

protected:
    bool StatNoFollow(StringRange path, FileInfo& info) override;

private:
    // A resolved path: the serving file system and the path inside it.
    struct Target
    {
        IFileSystem* mpFileSystem = nullptr;
        String mPath;
        const MountNode* mpNode = nullptr; // null for a native path
    };

    enum class Purpose
    {
        Read,         // follows a link at the path
        ReadNoFollow, // acts on a link itself (Delete, StatNoFollow)
        Write,
    };

    static bool Matches(const MountNode& node, StringRange normalizedPath);
    static String MakeMountPath(const MountNode& node, StringRange normalizedPath);

    // Native paths go to the platform's file system with the resolved device path;
    // virtual ones are normalised and resolved through the mounts.
    bool Resolve(StringRange path, Purpose purpose, Target& target) const;
    bool ResolveForRead(StringRange normalizedPath, Purpose purpose, Target& target) const;
    bool ResolveForWrite(StringRange normalizedPath, Target& target) const;

    MountNode* First() const { return mHead.mpNext.load(std::memory_order_acquire); }

    const uint64_t mId; // unique per instance, for watcher callbacks
    MountNode mHead;    // sentinel of the circular list
    std::mutex mMountLock;
};

} // namespace zq
