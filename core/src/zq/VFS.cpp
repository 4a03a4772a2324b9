// The virtual file system: mounting, path resolution, forwarded operations and merged listings.
#include "zq/VFS.h"

#include "zq/Path.h"
#include "zq/Platform.h"
#include "zq/message/Registry.h"
#include "zq/stdc/hash_set.h"
#include "zq/vireo/AssetVariants.h"

namespace zq {

namespace {

// The instance and the reference it holds. Instance identities tell the watcher callbacks
// of an earlier instance apart from the current one, even at a reused address.
std::mutex gInstanceLock;
std::atomic<VFS*> gInstance{nullptr};
std::atomic<uint64_t> gNextId{1};

// Releases the instance at process exit.
struct InstanceGuard
{
    ~InstanceGuard() { VFS::Shutdown(); }
} gInstanceGuard;

// The normalised virtual path, or false for a path that climbs above the root.
bool NormalizeVirtual(StringRange path, String& out)
{
    out = PathNormalize(path);
    return !PathIsEscaping(out);
}

} // namespace

VFS::VFS() : mId(gNextId.fetch_add(1, std::memory_order_relaxed))
{
    mHead.mpNext.store(&mHead, std::memory_order_relaxed);
    mHead.mpPrevious = &mHead;
}

VFS::~VFS()
{
    MountNode* node = First();
    while (node != &mHead) {
        MountNode* next = node->mpNext.load(std::memory_order_relaxed);
        delete node;
        node = next;
    }
}

void VFS::Init()
{
    auto* created = new VFS();
    created->AddRef();
    VFS* previous;
    {
        const std::lock_guard<std::mutex> lock(gInstanceLock);
        previous = gInstance.exchange(created, std::memory_order_acq_rel);
    }
    if (previous) {
        previous->Release();
    }
    // Debug GUI hook: ImGui is bound to the debug GUI's window event here once it exists.
}

VFS* VFS::Get()
{
    return gInstance.load(std::memory_order_acquire);
}

void VFS::Shutdown()
{
    VFS* previous;
    {
        const std::lock_guard<std::mutex> lock(gInstanceLock);
        previous = gInstance.exchange(nullptr, std::memory_order_acq_rel);
    }
    if (previous) {
        previous->Release();
    }
}

void VFS::ImGui()
{
    // Drawn by the debug tools; see the declaration.
}

void VFS::Mount(Ref<IFileSystem> fileSystem, StringRange sourcePath, StringRange mountPoint, bool watched,
                bool readOnly, int32_t priority)
{
    if (!fileSystem) {
        return;
    }
    String point = PathNormalize(mountPoint);
    if (IsNativePath(point) || PathIsEscaping(point)) {
        return;
    }
    if (point.empty()) {
        point.push_back('/');
    }
    String source = PathToForwardSlashes(sourcePath);

    MountNode* node;
    {
        const std::lock_guard<std::mutex> lock(mMountLock);
        MountNode* at = First();
        for (; at != &mHead; at = at->mpNext.load(std::memory_order_relaxed)) {
            if (at->mFileSystem == fileSystem && at->mSourcePath == source && at->mMountPoint == point) {
                return;
            }
        }
        // Before the first mount of lower or equal priority: descending priority, and the
        // newest first among equals.
        at = First();
        while (at != &mHead && at->mPriority > priority) {
            at = at->mpNext.load(std::memory_order_relaxed);
        }
        node = new MountNode();
        node->mFileSystem = fileSystem;
        node->mSourcePath = std::move(source);
        node->mMountPoint = std::move(point);
        node->mPriority = priority;
        node->mWatched = watched;
        node->mReadOnly = readOnly;
        node->mpPrevious = at->mpPrevious;
        node->mpNext.store(at, std::memory_order_relaxed);
        // Readers follow only the next links: this store publishes the finished node.
        at->mpPrevious->mpNext.store(node, std::memory_order_seq_cst);
        at->mpPrevious = node;
    }

    if (watched) {
        if (FileWatcher* watcher = fileSystem->GetFileWatcher()) {
            watcher->Watch(fileSystem->GetNativePath(node->mSourcePath),
                           [node, id = mId](FileWatchAction::Type action, const String& path) {
                               // Only the global instance's mounts report; a report for a mount
                               // of an instance that is gone (or never was global) is dropped.
                               // The reference keeps the node alive while the message is out.
                               Ref<VFS> instance;
                               {
                                   const std::lock_guard<std::mutex> lock(gInstanceLock);
                                   VFS* current = gInstance.load(std::memory_order_acquire);
                                   if (!current || current->mId != id) {
                                       return;
                                   }
                                   instance = current;
                               }
                               OnFileWatch(action, path, node);
                           });
        }
    }
}

void VFS::ForEachMount(const std::function<void(const MountNode&)>& callback) const
{
    for (const MountNode* node = First(); node != &mHead; node = node->mpNext.load(std::memory_order_acquire)) {
        callback(*node);
    }
}

bool VFS::MakeDataPath(StringRange dataPath, String& out)
{
    return PathNormalizeUntrusted(dataPath, out);
}

bool VFS::Matches(const MountNode& node, StringRange normalizedPath)
{
    const String& point = node.mMountPoint;
    const StringRange path = normalizedPath;
    if (path.empty() || path.View().substr(0, point.size()) != std::string_view(point.data(), point.size())) {
        return false;
    }
    return path.size() == point.size() || point.back() == '/' || path[point.size()] == '/';
}

String VFS::MakeMountPath(const MountNode& node, StringRange normalizedPath)
{
    if (normalizedPath.size() == node.mMountPoint.size()) {
        return node.mSourcePath;
    }
    return PathJoin(node.mSourcePath,
                    StringRange(normalizedPath.mpBegin + node.mMountPoint.size(), normalizedPath.mpEnd));
}

bool VFS::ResolveForRead(StringRange path, Purpose purpose, Target& target) const
{
    const bool follow = purpose != Purpose::ReadNoFollow;
    for (const MountNode* node = First(); node != &mHead; node = node->mpNext.load(std::memory_order_acquire)) {
        if (!Matches(*node, path)) {
            continue;
        }
        String mountPath = MakeMountPath(*node, path);
        IFileSystem& fileSystem = *node->mFileSystem;
        FileInfo info;
        const bool exists = follow ? fileSystem.Exists(mountPath) : fileSystem.StatNoFollow(mountPath, info);
        if (exists && fileSystem.IsPathInside(node->mSourcePath, mountPath, follow)) {
            target.mpFileSystem = node->mFileSystem.Get();
            target.mPath = std::move(mountPath);
            target.mpNode = node;
            return true;
        }
    }
    return false;
}

bool VFS::ResolveForWrite(StringRange path, Target& target) const
{
    for (const MountNode* node = First(); node != &mHead; node = node->mpNext.load(std::memory_order_acquire)) {
        IFileSystem& fileSystem = *node->mFileSystem;
        if (node->mReadOnly || fileSystem.IsReadOnly() || !fileSystem.CanWrite() || !Matches(*node, path)) {
            continue;
        }
        // The first writable mount decides: a refused path is not moved to another mount.
        String mountPath = MakeMountPath(*node, path);
        if (!fileSystem.IsPathInside(node->mSourcePath, mountPath, true)) {
            return false;
        }
        target.mpFileSystem = node->mFileSystem.Get();
        target.mPath = std::move(mountPath);
        target.mpNode = node;
        return true;
    }
    return false;
}

String VFS::GetFileSystemPath(StringRange path, Ref<IFileSystem>& fileSystem)
{
    Target target;
    if (!Resolve(path, Purpose::Read, target) && !Resolve(path, Purpose::Write, target)) {
        return String();
    }
    fileSystem = target.mpFileSystem;
    return std::move(target.mPath);
}

bool VFS::Resolve(StringRange path, Purpose purpose, Target& target) const
{
    if (IsNativePath(path)) {
        target.mpFileSystem = Platform::Get().GetFileSystem().Get();
        target.mPath = ResolveNativePath(path);
        return true;
    }
    String normalized;
    if (!NormalizeVirtual(path, normalized)) {
        return false;
    }
    return purpose == Purpose::Write ? ResolveForWrite(normalized, target)
                                     : ResolveForRead(normalized, purpose, target);
}

Ref<IInputStream> VFS::OpenRead(StringRange path)
{
    Target target;
    return Resolve(path, Purpose::Read, target) ? target.mpFileSystem->OpenRead(target.mPath) : nullptr;
}

Ref<IOutputStream> VFS::OpenWrite(StringRange path)
{
    Target target;
    return Resolve(path, Purpose::Write, target) ? target.mpFileSystem->OpenWrite(target.mPath) : nullptr;
}

Ref<IOutputStream> VFS::OpenAppend(StringRange path)
{
    Target target;
    return Resolve(path, Purpose::Write, target) ? target.mpFileSystem->OpenAppend(target.mPath) : nullptr;
}

Ref<IOutputStream> VFS::OpenReadWrite(StringRange path)
{
    Target target;
    return Resolve(path, Purpose::Write, target) ? target.mpFileSystem->OpenReadWrite(target.mPath) : nullptr;
}

Ref<MemoryMap> VFS::MapFile(StringRange path, uint64_t offset, uint64_t size)
{
    Target target;
    return Resolve(path, Purpose::Read, target) ? target.mpFileSystem->MapFile(target.mPath, offset, size) : nullptr;
}

Ref<MemoryMap> VFS::MapFileAt(StringRange path, uint64_t offset, uint64_t size)
{
    Target target;
    return Resolve(path, Purpose::Read, target) ? target.mpFileSystem->MapFileAt(target.mPath, offset, size) : nullptr;
}

bool VFS::Stat(StringRange path, FileInfo& info)
{
    Target target;
    return Resolve(path, Purpose::Read, target) && target.mpFileSystem->Stat(target.mPath, info);
}

bool VFS::StatNoFollow(StringRange path, FileInfo& info)
{
    Target target;
    return Resolve(path, Purpose::ReadNoFollow, target) && target.mpFileSystem->StatNoFollow(target.mPath, info);
}

bool VFS::CreateDirectory(StringRange path)
{
    Target target;
    return Resolve(path, Purpose::Write, target) && target.mpFileSystem->CreateDirectory(target.mPath);
}

void VFS::Delete(StringRange path)
{
    Target target;
    // A mount marked read-only takes no writes, and deleting is one.
    if (Resolve(path, Purpose::ReadNoFollow, target) && !(target.mpNode && target.mpNode->mReadOnly)) {
        target.mpFileSystem->Delete(target.mPath);
    }
}

bool VFS::IsFile(StringRange path)
{
    FileInfo info;
    return Stat(path, info);
}

void VFS::ForEach(StringRange path, const FileNameCallback& callback)
{
    if (IsNativePath(path)) {
        Target target;
        Resolve(path, Purpose::Read, target);
        target.mpFileSystem->ForEach(target.mPath, callback);
        return;
    }
    String normalized;
    if (!NormalizeVirtual(path, normalized)) {
        return;
    }
    quarrostl::hash_set<String> reported;

    // Mount points below the directory name their first segment there, whether or not any
    // file system holds such a folder.
    String folder = normalized;
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    for (const MountNode* node = First(); node != &mHead; node = node->mpNext.load(std::memory_order_acquire)) {
        const String& point = node->mMountPoint;
        if (point.size() <= folder.size() || point.compare(0, folder.size(), folder) != 0) {
            continue;
        }
        const size_t end = point.find('/', folder.size());
        String name = point.substr(folder.size(), end == String::npos ? String::npos : end - folder.size());
        if (reported.insert(name).second) {
            callback(name);
        }
    }

    for (const MountNode* node = First(); node != &mHead; node = node->mpNext.load(std::memory_order_acquire)) {
        if (!Matches(*node, normalized)) {
            continue;
        }
        const String mountPath = MakeMountPath(*node, normalized);
        if (!node->mFileSystem->IsPathInside(node->mSourcePath, mountPath, true)) {
            continue;
        }
        node->mFileSystem->ForEach(mountPath, [&](const String& name) {
            if (reported.insert(name).second) {
                callback(name);
            }
        });
    }
}

String VFS::MapNativeToVirtual(const MountNode& node, StringRange nativePath)
{
    const String& source = node.mSourcePath;
    const std::string_view path = nativePath.View();
    if (path.substr(0, source.size()) != std::string_view(source.data(), source.size())) {
        return String();
    }
    // At a segment boundary only: "/a/var" does not cover "/a/variant".
    if (path.size() != source.size() && !source.empty() && source.back() != '/' && path[source.size()] != '/') {
        return String();
    }
    return PathNormalize(
        PathJoin(node.mMountPoint, StringRange(path.data() + source.size(), path.data() + path.size())));
}

void VFS::OnFileWatch(FileWatchAction::Type action, const String& reportedPath, const MountNode* node)
{
    if (!Get() || !node) {
        return;
    }
    message::FileWatch watch;
    watch.mAction = action;
    watch.mPath = IsNativePath(reportedPath) ? reportedPath : MapNativeToVirtual(*node, reportedPath);
    watch.mNativePath = reportedPath;
    // Delivered before Post returns; nothing happens when nobody subscribed.
    message::Post(watch);
}

} // namespace zq
