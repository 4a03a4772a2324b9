// The file system over the device's own folders: native paths straight to the C library and POSIX.
#pragma once

#include "zq/IFileSystem.h"

namespace zq {

// Stateless: any number of instances behave the same; the platform keeps one shared
// instance (Platform::GetFileSystem). Paths are native, absolute device paths, used
// unchanged; a path holding a zero byte names nothing. No locks: concurrent changes to
// the same files are arbitrated by the operating system alone.
//
// OpenWrite and OpenReadWrite replace a file whole: the bytes go to a temporary file in
// the same folder, which Close renames over the target, so a process that dies
// mid-write leaves the old file (and at worst a stray ".<name>.tmp-..." beside it), never
// a half-written one. OpenAppend writes in place.
class PosixFileSystem : public IFileSystem
{
public:
    PosixFileSystem() = default;
    ~PosixFileSystem() override = default;

    String GetTypeName() override { return "PosixFileSystem"; }

    Ref<IInputStream> OpenRead(StringRange path) override;
    Ref<IOutputStream> OpenWrite(StringRange path) override;
    Ref<IOutputStream> OpenAppend(StringRange path) override;
    Ref<IOutputStream> OpenReadWrite(StringRange path) override;

    // A private copy-on-write map; a range the system refuses still gives an empty map.
    // No address region is reserved for maps, so MapFileAt is the same map: the system
    // places every one.
    Ref<MemoryMap> MapFile(StringRange path, uint64_t offset, uint64_t size) override;
    Ref<MemoryMap> MapFileAt(StringRange path, uint64_t offset, uint64_t size) override;

    // Names as the system returns them, unsorted; "." and ".." and any name starting with
    // ".." are skipped, other dot names are reported.
    void ForEach(StringRange path, const FileNameCallback& callback) override;
    // Follows symbolic links. The modification time is the file's seconds since 1970
    // carried into the engine calendar from the year 1970.
    bool Stat(StringRange path, FileInfo& info) override;

    void Delete(StringRange path) override;
    // A rename: across devices it fails instead of copying.
    bool Move(StringRange from, StringRange to) override;
    // Mode 0777; false when the directory already exists.
    bool CreateDirectories(StringRange path) override;
    bool CreateDirectory(StringRange path) override;

    bool IsReadOnly() override { return false; }

    // Resolves symbolic links with realpath (the parts that do not exist yet are taken as
    // written) and requires the result to lie at or below the root's own real folder, so
    // a link inside a mounted folder that points elsewhere is refused. With `followLast`
    // false the mount's folder itself is refused, as it may be a link. The check and the
    // operation that follows it are separate calls: a folder that another process swaps
    // for a link in between is not guarded against.
    bool IsPathInside(StringRange root, StringRange path, bool followLast) override;

protected:
    bool StatNoFollow(StringRange path, FileInfo& info) override;

private:
    enum class WriteMode
    {
        Replace,       // "wb" into a temporary file
        ReplaceUpdate, // "w+b" into a temporary file
        Append,        // "ab" in place
    };

    Ref<IOutputStream> OpenForWriting(StringRange path, WriteMode mode);
};

} // namespace zq
