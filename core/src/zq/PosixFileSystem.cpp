// POSIX file system: streams, maps, listings and directory changes over the C library and POSIX calls.
#include "zq/PosixFileSystem.h"

#include "zq/FileInputStream.h"
#include "zq/FileOutputStream.h"
#include "zq/Path.h"
#include "zq/stdc/DateTime.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace zq {

namespace {

// The range as a NUL-terminated path; false when it holds a zero byte, which the C
// library would silently cut the path at.
bool ToCPath(StringRange path, String& out)
{
    for (const char c : path) {
        if (c == '\0') {
            return false;
        }
    }
    out.assign(path.mpBegin, path.size());
    return true;
}

void FillInfo(const struct stat& st, FileInfo& info)
{
    info.mIsDirectory = S_ISDIR(st.st_mode);
    info.mSize = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
    Quarro::StdC::DateTime time(st.st_mtime > 0 ? static_cast<int64_t>(st.st_mtime) : 0, 0);
    time.AddTime(Quarro::StdC::kDateTimeYear, 1970);
    info.mModificationTime = time.GetSeconds();
}

// Creates a new, empty temporary file beside `target`, named ".<name>.tmp-<unique>", with
// the permissions the target has (or that a new file would get); -1 when that fails.
int CreateTemporaryBeside(const String& target, String& tempPath)
{
    constexpr size_t kTempNameStemLimit = 180;
    static std::atomic<uint64_t> sCounter{0};
    const String directory = PathGetDirectory(target);
    const String name = PathGetFileName(target);
    struct stat existing;
    const bool hasTarget = stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 64; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        char unique[64];
        std::snprintf(unique, sizeof unique, ".tmp-%ld-%llu-%09ld", static_cast<long>(getpid()),
                      static_cast<unsigned long long>(sCounter.fetch_add(1, std::memory_order_relaxed)),
                      static_cast<long>(now.tv_nsec));
        // A long target name is cut so the temporary name stays within the file-name limit.
        tempPath = PathJoin(directory, String(".") + name.substr(0, kTempNameStemLimit) + unique);
        // 0666 lets the umask decide, as a new file opened with fopen would.
        const int fd = open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (hasTarget) {
                fchmod(fd, existing.st_mode & 07777);
            }
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// A file output stream whose bytes replace the target only when the stream closes
// cleanly: Close flushes them to the device and renames the temporary file over the
// target. After any failure the temporary file is removed and the target keeps its old
// content; HasError reports it.
class ReplacingFileOutputStream : public FileOutputStream
{
public:
    ReplacingFileOutputStream(std::FILE* file, String tempPath, String targetPath)
        : FileOutputStream(file), mpFile(file), mTempPath(std::move(tempPath)), mTargetPath(std::move(targetPath))
    {}
    ~ReplacingFileOutputStream() override { Close(); }

    void Close() override
    {
        if (IsClosed()) {
            return;
        }
        Flush();
        bool synced = fsync(fileno(mpFile)) == 0;
        FileOutputStream::Close();
        mpFile = nullptr;
        if (FileOutputStream::HasError() || !synced || rename(mTempPath.c_str(), mTargetPath.c_str()) != 0) {
            mCommitFailed = true;
            unlink(mTempPath.c_str());
        }
    }

    bool HasError() override { return mCommitFailed || FileOutputStream::HasError(); }

private:
    std::FILE* mpFile; // borrowed from the base, which owns and closes it
    String mTempPath;
    String mTargetPath;
    bool mCommitFailed = false;
};

// Cuts the last segment off `head` (trailing slashes first) and returns it; `head`
// becomes the folder above ("/" for a top-level name, "" for a bare name).
String CutLastSegment(String& head)
{
    while (head.size() > 1 && head.back() == '/') {
        head.pop_back();
    }
    const size_t slash = head.rfind('/');
    String name = slash == String::npos ? head : head.substr(slash + 1);
    head = slash == String::npos ? String() : slash == 0 ? String("/") : head.substr(0, slash);
    return name;
}

// The link-free form of `path`: its longest leading part that exists, resolved by
// realpath, followed by the parts that do not exist yet (which cannot be links). False
// when an existing part cannot be resolved: a dangling or looping link, no permission.
bool RealPathOfNearest(const String& path, String& out)
{
    String head = path;
    String tail;
    for (;;) {
        const char* cpath = head.empty() ? "." : head.c_str();
        struct stat st;
        if (lstat(cpath, &st) == 0) {
            char* real = realpath(cpath, nullptr);
            if (!real) {
                return false;
            }
            out = real;
            std::free(real);
            if (!tail.empty()) {
                out = PathJoin(out, tail);
            }
            return true;
        }
        if (errno != ENOENT || head.empty() || head == "/") {
            return false;
        }
        const String name = CutLastSegment(head);
        tail = tail.empty() ? name : PathJoin(name, tail);
    }
}

// The path with forward slashes, each run of them as one and no trailing one (except
// for "/" itself), so that two spellings of one folder compare equal.
String SeparatorForm(StringRange path)
{
    String out;
    out.reserve(path.size());
    for (const char c : path) {
        const char forward = c == '\\' ? '/' : c;
        if (forward != '/' || out.empty() || out.back() != '/') {
            out.push_back(forward);
        }
    }
    if (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

bool IsSameOrBelow(const String& path, const String& folder)
{
    if (path.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

} // namespace

Ref<IInputStream> PosixFileSystem::OpenRead(StringRange path)
{
    String cpath;
    struct stat st;
    if (!ToCPath(path, cpath) || stat(cpath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    std::FILE* file = std::fopen(cpath.c_str(), "rb");
    if (!file) {
        return nullptr;
    }
    return Ref<IInputStream>(new FileInputStream(file, static_cast<int64_t>(st.st_size)));
}

Ref<IOutputStream> PosixFileSystem::OpenWrite(StringRange path)
{
    return OpenForWriting(path, WriteMode::Replace);
}

Ref<IOutputStream> PosixFileSystem::OpenAppend(StringRange path)
{
    return OpenForWriting(path, WriteMode::Append);
}

Ref<IOutputStream> PosixFileSystem::OpenReadWrite(StringRange path)
{
    return OpenForWriting(path, WriteMode::ReplaceUpdate);
}

Ref<IOutputStream> PosixFileSystem::OpenForWriting(StringRange path, WriteMode mode)
{
    String cpath;
    if (!ToCPath(path, cpath)) {
        return nullptr;
    }
    const String directory = PathGetDirectory(cpath);
    FileInfo info;
    if (!Stat(directory, info) && !CreateDirectories(directory)) {
        return nullptr;
    }
    if (mode == WriteMode::Append) {
        std::FILE* file = std::fopen(cpath.c_str(), "ab");
        return file ? Ref<IOutputStream>(new FileOutputStream(file)) : nullptr;
    }
    // A directory cannot be replaced by a file; refuse before creating anything.
    struct stat st;
    if (stat(cpath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    String tempPath;
    const int fd = CreateTemporaryBeside(cpath, tempPath);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode == WriteMode::Replace ? "wb" : "w+b");
    if (!file) {
        close(fd);
        unlink(tempPath.c_str());
        return nullptr;
    }
    return Ref<IOutputStream>(new ReplacingFileOutputStream(file, std::move(tempPath), std::move(cpath)));
}

Ref<MemoryMap> PosixFileSystem::MapFile(StringRange path, uint64_t offset, uint64_t size)
{
    String cpath;
    if (!ToCPath(path, cpath)) {
        return nullptr;
    }
    if (offset == 0 && size == 0) {
        struct stat st;
        if (stat(cpath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
            return nullptr;
        }
        size = static_cast<uint64_t>(st.st_size);
    }
    const int fd = open(cpath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return Ref<MemoryMap>(new PosixMemoryMap(fd, offset, size, nullptr));
}

Ref<MemoryMap> PosixFileSystem::MapFileAt(StringRange path, uint64_t offset, uint64_t size)
{
    return MapFile(path, offset, size);
}

void PosixFileSystem::ForEach(StringRange path, const FileNameCallback& callback)
{
    String cpath;
    if (!ToCPath(path, cpath)) {
        return;
    }
    DIR* dir = opendir(cpath.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || name[1] == '.')) {
            continue;
        }
        callback(String(name));
    }
    closedir(dir);
}

bool PosixFileSystem::Stat(StringRange path, FileInfo& info)
{
    String cpath;
    struct stat st;
    if (!ToCPath(path, cpath) || stat(cpath.c_str(), &st) != 0) {
        return false;
    }
    FillInfo(st, info);
    return true;
}

bool PosixFileSystem::StatNoFollow(StringRange path, FileInfo& info)
{
    String cpath;
    struct stat st;
    if (!ToCPath(path, cpath) || lstat(cpath.c_str(), &st) != 0) {
        return false;
    }
    FillInfo(st, info);
    return true;
}

void PosixFileSystem::Delete(StringRange path)
{
    String cpath;
    if (ToCPath(path, cpath)) {
        unlink(cpath.c_str());
    }
}

bool PosixFileSystem::Move(StringRange from, StringRange to)
{
    String source;
    String target;
    return ToCPath(from, source) && ToCPath(to, target) && rename(source.c_str(), target.c_str()) != -1;
}

bool PosixFileSystem::CreateDirectories(StringRange path)
{
    String cpath;
    if (!ToCPath(path, cpath)) {
        return false;
    }
    const String parent = PathGetDirectory(cpath);
    FileInfo info;
    if (!Stat(parent, info)) {
        // The recursion ends at the first existing ancestor, at the latest the root; a
        // parent equal to the path (the root itself) cannot be made.
        if (parent.empty() || parent == cpath || !CreateDirectories(parent)) {
            return false;
        }
    }
    return mkdir(cpath.c_str(), 0777) == 0;
}

bool PosixFileSystem::CreateDirectory(StringRange path)
{
    String cpath;
    return ToCPath(path, cpath) && mkdir(cpath.c_str(), 0777) == 0;
}

bool PosixFileSystem::IsPathInside(StringRange root, StringRange path, bool followLast)
{
    String rootPath;
    String fullPath;
    String realRoot;
    if (!ToCPath(root, rootPath) || !ToCPath(path, fullPath) || !RealPathOfNearest(rootPath, realRoot)) {
        return false;
    }
    String realPath;
    if (followLast) {
        if (!RealPathOfNearest(fullPath, realPath)) {
            return false;
        }
        return IsSameOrBelow(realPath, realRoot);
    }
    // The link itself is acted on, so only the folders above it are resolved. The
    // mount's own folder is never acted on this way: it may itself be a link.
    String parent = fullPath;
    const String name = CutLastSegment(parent);
    if (name.empty() || SeparatorForm(fullPath) == SeparatorForm(rootPath) || !RealPathOfNearest(parent, realPath)) {
        return false;
    }
    return IsSameOrBelow(PathJoin(realPath, name), realRoot);
}

} // namespace zq
