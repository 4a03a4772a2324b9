// The one interface through which files are opened, mapped, listed, inspected, moved and deleted.
#pragma once

#include "zq/IInputStream.h"
#include "zq/IOutputStream.h"
#include "zq/MemoryMap.h"
#include "zq/RefCounted.h"
#include "zq/StringRange.h"

#include <cstdint>
#include <functional>

namespace zq {

class FileWatcher;

// What Stat knows of an entry. Stat writes the fields it knows and leaves the others.
struct FileInfo
{
    uint32_t mSize = 0; // low 32 bits of the length in bytes
    bool mIsDirectory = false;
    int64_t mModificationTime = 0; // seconds of a Quarro::StdC::DateTime
};

// Called once per entry name (not a full path), synchronously, during a listing.
using FileNameCallback = std::function<void(const String&)>;

// Flag bit 0 of DeleteRecursively: the directory itself exists afterwards.
enum DeleteRecursivelyFlags : int32_t
{
    kDeleteKeepDirectory = 1,
};

// A file system: the virtual one, the device's own folders, an archive. Paths mean what
// the file system gives them (virtual, native, inside an archive) and are ranges the
// caller keeps. Nothing here throws or logs: failures show as false, a null Ref or a
// callback that is never called, and callers decide.
//
// The composite operations (directory tests, tree deletes, moves, copies) are built here
// from the primitives of the same object, so on the virtual file system they act on the
// merged view; a file system overrides one only when it can do better. The interface
// holds no state and takes no locks: a composite operation is as thread-safe as the
// primitives it calls. Streams and maps handed out stay valid after the file system goes.
class IFileSystem : public RefCounted
{
public:
    ~IFileSystem() override = default;

    // "VFS", "PosixFileSystem", "ZipFileSystem", "FileSystemChain".
    virtual String GetTypeName() = 0;

    // An existing file from its start; null when missing, a directory or unreadable.
    virtual Ref<IInputStream> OpenRead(StringRange path) = 0;
    // Creates or truncates; null on failure or on a read-only file system.
    virtual Ref<IOutputStream> OpenWrite(StringRange path) = 0;
    // Writes at the end, creating the file when missing; null on failure.
    virtual Ref<IOutputStream> OpenAppend(StringRange path) = 0;
    // Creates or truncates, opened for update; null on failure.
    virtual Ref<IOutputStream> OpenReadWrite(StringRange path) = 0;

    // `size` bytes from `offset`; (0, 0) is the whole file. Null when it cannot be mapped.
    virtual Ref<MemoryMap> MapFile(StringRange path, uint64_t offset, uint64_t size) = 0;
    // As MapFile, with a placement request covering exactly the mapped size.
    virtual Ref<MemoryMap> MapFileAt(StringRange path, uint64_t offset, uint64_t size);

    // Whether writes are taken now; the virtual file system asks when choosing a mount.
    virtual bool CanWrite() { return true; }

    // Every entry of the directory (files and directories, in the file system's order,
    // without "." and ".."); nothing when the directory is missing.
    virtual void ForEach(StringRange path, const FileNameCallback& callback) = 0;
    // The entries that are themselves directories; an entry whose Stat fails is skipped.
    virtual void ForEachDirectory(StringRange path, const FileNameCallback& callback);

    // True with `info` filled when the entry exists.
    virtual bool Stat(StringRange path, FileInfo& info) = 0;
    virtual bool Exists(StringRange path);
    virtual bool IsFile(StringRange path);
    virtual bool IsDirectory(StringRange path);

    // Removes a file; directories are not removed. Failures are not reported.
    virtual void Delete(StringRange path) = 0;
    // Deletes every file of the tree below `path`; every directory stays.
    virtual void DeleteAllFiles(StringRange path);
    // As DeleteAllFiles; with kDeleteKeepDirectory the directory at `path` exists afterwards.
    virtual void DeleteRecursively(StringRange path, int32_t flags);

    // One file within this file system: a copy, then the source is deleted. True on
    // success; on failure both paths are left as they were.
    virtual bool Move(StringRange from, StringRange to);
    // A whole tree. Subdirectories of the target are created as they are met, the target
    // itself is not; source directories stay, emptied of files.
    virtual void MoveFiles(StringRange from, StringRange to);
    // One file of this file system to `targetPath` of `target` (which may be this one),
    // through a map of the whole source. False when the source cannot be mapped, the
    // target cannot be opened, or the target stream refused or failed the bytes.
    virtual bool CopyTo(StringRange path, IFileSystem& target, StringRange targetPath);

    // The directory and its missing parents; true when the last one was created.
    virtual bool CreateDirectories(StringRange path);
    // One directory whose parent exists; true when it was created.
    virtual bool CreateDirectory(StringRange path);

    // The path as the file system's watcher understands it.
    virtual String GetNativePath(StringRange path);
    // The watcher reporting changes below native paths; no engine file system has one.
    virtual FileWatcher* GetFileWatcher() { return nullptr; }
    // True when the file system never takes writes.
    virtual bool IsReadOnly() { return true; }

    // Whether `path`, which is `root` followed by segments free of "." and "..", still
    // names something inside the folder `root` names once this file system follows its
    // own indirections (symbolic links). With `followLast` false the last segment itself
    // is not followed (for operations on a link itself: Delete, StatNoFollow). The
    // virtual file system asks before handing a mount's file system a path, so no
    // virtual path reaches outside its mount's folder. File systems without indirections
    // keep the default.
    virtual bool IsPathInside(StringRange root, StringRange path, bool followLast);

protected:
    // The virtual file system forwards StatNoFollow to the file systems it mounts.
    friend class VFS;

    // Stat for the tree walks that delete and move: a file system with symbolic links
    // describes the link itself here, so a walk removes or moves a link instead of
    // reaching through it into another tree (or looping through a cycle).
    virtual bool StatNoFollow(StringRange path, FileInfo& info) { return Stat(path, info); }
};

} // namespace zq
