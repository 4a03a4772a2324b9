// Shared composite operations of file systems, built from each file system's own primitives.
#include "zq/IFileSystem.h"

#include "zq/Path.h"

namespace zq {

Ref<MemoryMap> IFileSystem::MapFileAt(StringRange path, uint64_t offset, uint64_t size)
{
    return MapFile(path, offset, size);
}

void IFileSystem::ForEachDirectory(StringRange path, const FileNameCallback& callback)
{
    ForEach(path, [&](const String& name) {
        FileInfo info;
        if (Stat(PathJoin(path, name), info) && info.mIsDirectory) {
            callback(name);
        }
    });
}

bool IFileSystem::Exists(StringRange path)
{
    FileInfo info;
    return Stat(path, info);
}

bool IFileSystem::IsFile(StringRange path)
{
    FileInfo info;
    return Stat(path, info) && !info.mIsDirectory;
}

bool IFileSystem::IsDirectory(StringRange path)
{
    FileInfo info;
    return Stat(path, info) && info.mIsDirectory;
}

void IFileSystem::DeleteAllFiles(StringRange path)
{
    ForEach(path, [&](const String& name) {
        const String full = PathJoin(path, name);
        FileInfo info;
        if (StatNoFollow(full, info) && info.mIsDirectory) {
            DeleteAllFiles(full);
        } else {
            Delete(full);
        }
    });
}

void IFileSystem::DeleteRecursively(StringRange path, int32_t flags)
{
    ForEach(path, [&](const String& name) {
        const String full = PathJoin(path, name);
        FileInfo info;
        if (StatNoFollow(full, info) && info.mIsDirectory) {
            DeleteRecursively(full, kDeleteKeepDirectory);
        } else {
            Delete(full);
        }
    });
    if (flags & kDeleteKeepDirectory) {
        // Advisory: an existing directory stays as it is.
        CreateDirectory(path);
    }
}

bool IFileSystem::Move(StringRange from, StringRange to)
{
    if (!CopyTo(from, *this, to)) {
        return false;
    }
    Delete(from);
    return true;
}

void IFileSystem::MoveFiles(StringRange from, StringRange to)
{
    ForEach(from, [&](const String& name) {
        const String source = PathJoin(from, name);
        const String target = PathJoin(to, name);
        FileInfo info;
        if (StatNoFollow(source, info) && info.mIsDirectory) {
            CreateDirectories(target);
            MoveFiles(source, target);
        } else {
            Move(source, target);
        }
    });
}

bool IFileSystem::CopyTo(StringRange path, IFileSystem& target, StringRange targetPath)
{
    const Ref<MemoryMap> map = MapFile(path, 0, 0);
    if (!map) {
        return false;
    }
    FileInfo info;
    if (map->IsEmpty() && Stat(path, info) && info.mSize != 0) {
        // The system refused to map a file that has bytes: copying "nothing" would let
        // Move delete the only copy.
        return false;
    }
    const Ref<IOutputStream> stream = target.OpenWrite(targetPath);
    if (!stream) {
        return false;
    }
    const auto* data = static_cast<const uint8_t*>(map->GetData());
    const uint64_t length = map->GetLength();
    uint64_t written = 0;
    while (written < length) {
        const uint64_t count = stream->Write(data + written, length - written);
        if (count == 0) {
            // A target that takes nothing more would otherwise hold the loop forever.
            break;
        }
        written += count;
    }
    stream->Close();
    // Move deletes the source on success, so a short or failed copy must not pass as one.
    return written == length && !stream->HasError();
}

bool IFileSystem::CreateDirectories(StringRange)
{
    return false;
}

bool IFileSystem::CreateDirectory(StringRange)
{
    return false;
}

String IFileSystem::GetNativePath(StringRange path)
{
    return path.ToString();
}

bool IFileSystem::IsPathInside(StringRange, StringRange, bool)
{
    return true;
}

} // namespace zq
