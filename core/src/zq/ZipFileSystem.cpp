// Zip file system: indexing an archive's central directory and decompressing its entries through minizip.
#include "zq/ZipFileSystem.h"

#include "zq/Alloc.h"
#include "zq/AtomicLock.h"
#include "zq/MemoryStream.h"
#include "zq/Path.h"
#include "zq/stdc/DateTime.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <limits>

namespace zq {

namespace {

// Entry names longer than this are left out rather than cut to a different name.
constexpr size_t kMaxEntryName = 255;
// Entries are read with one 32-bit read; minizip counts the bytes read in an int.
constexpr uint64_t kMaxEntrySize = (uint64_t(1) << 31) - 1;
// The most a deflate stream can expand: a 258-byte match coded in two bits.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uLong kEncryptedFlag = 1;

unzFile Handle(void* archive)
{
    return static_cast<unzFile>(archive);
}

} // namespace

// ---------------------------------------------------------------------------------------
// minizip's input functions over an engine stream. The opaque value is the file system's
// ArchiveInput, which open hands back as minizip's stream.
struct ZipInputFunctions
{
    static voidpf Open(voidpf opaque, const void* /*name*/, int /*mode*/) { return opaque; }

    static uLong Read(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size)
    {
        auto* input = static_cast<ZipFileSystem::ArchiveInput*>(stream);
        const uint64_t got = input->mpStream->Read(buffer, size);
        input->mLastReadShort = got < size;
        return static_cast<uLong>(got);
    }

    static uLong Write(voidpf /*opaque*/, voidpf /*stream*/, const void* /*buffer*/, uLong /*size*/) { return 0; }

    static ZPOS64_T Tell(voidpf /*opaque*/, voidpf stream)
    {
        return static_cast<ZPOS64_T>(static_cast<ZipFileSystem::ArchiveInput*>(stream)->mpStream->Tell());
    }

    // The mode passes through as the whence: minizip's values are the C library's. minizip
    // steps back with an offset that wrapped below zero, so the offset is taken as signed.
    // A seek that did not land where asked reports failure, so minizip never reads bytes
    // from a position it did not choose (a file stream ignores a seek it cannot make).
    static long Seek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin)
    {
        IInputStream* in = static_cast<ZipFileSystem::ArchiveInput*>(stream)->mpStream;
        const auto distance = static_cast<int64_t>(offset);
        int64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
            base = in->Tell();
        } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
            base = in->GetSize();
        } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
            return -1;
        }
        int64_t target = 0;
        if (base < 0) {
            in->Seek(distance, origin);
            return 0; // a stream that cannot tell its position is taken on trust
        }
        if (__builtin_add_overflow(base, distance, &target) || target < 0) {
            return -1;
        }
        in->Seek(distance, origin);
        return in->Tell() == target ? 0 : -1;
    }

    static int Close(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }

    // minizip asks after a read came up short, to tell the end of the data from a failure.
    // Both mean a record is cut off: answering "no error" would let it take the bytes it
    // never got as zeros (a truncated archive whose last record lost a byte still opened).
    static int Error(voidpf /*opaque*/, voidpf stream)
    {
        return static_cast<ZipFileSystem::ArchiveInput*>(stream)->mLastReadShort ? 1 : 0;
    }
};

// =======================================================================================
// Construction and indexing

ZipFileSystem::ZipFileSystem(Ref<IInputStream> archive) : mArchiveStream(std::move(archive))
{
    mRoot.mName.push_back('/');
    if (!mArchiveStream) {
        return;
    }
    const int64_t size = mArchiveStream->GetSize();
    if (size >= 0) {
        mArchiveSize = static_cast<uint64_t>(size);
    } else {
        mArchiveStream->Seek(0, kSeekEnd);
        mArchiveSize = static_cast<uint64_t>(std::max<int64_t>(0, mArchiveStream->Tell()));
    }

    mInput.mpStream = mArchiveStream.Get();
    zlib_filefunc64_def functions{};
    functions.zopen64_file = ZipInputFunctions::Open;
    functions.zread_file = ZipInputFunctions::Read;
    functions.zwrite_file = ZipInputFunctions::Write;
    functions.ztell64_file = ZipInputFunctions::Tell;
    functions.zseek64_file = ZipInputFunctions::Seek;
    functions.zclose_file = ZipInputFunctions::Close;
    functions.zerror_file = ZipInputFunctions::Error;
    functions.opaque = &mInput;
    mpArchive = unzOpen2_64("", &functions);
    if (mpArchive && !Index()) {
        // A central directory that breaks off part-way is a damaged archive: serving the
        // entries before the damage would pass a partial package off as a whole one.
        mRoot.mChildren.clear();
        unzClose(Handle(mpArchive));
        mpArchive = nullptr;
    }
}

ZipFileSystem::~ZipFileSystem()
{
    if (mpArchive) {
        unzClose(Handle(mpArchive));
    }
}

bool ZipFileSystem::Index()
{
    unzFile archive = Handle(mpArchive);
    unz_global_info64 global;
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) {
        return false;
    }
    if (global.number_entry == 0) {
        return true; // minizip would look for a first record where the directory ends
    }
    int status = unzGoToFirstFile(archive);
    while (status == UNZ_OK) {
        unz_file_info64 info;
        char name[kMaxEntryName + 1];
        unz64_file_pos position;
        if (unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(archive, &position) != UNZ_OK) {
            return false;
        }
        if (info.size_filename <= kMaxEntryName) {
            AddEntry(name, info.size_filename, position.pos_in_zip_directory, position.num_of_file);
        }
        status = unzGoToNextFile(archive);
    }
    return status == UNZ_END_OF_LIST_OF_FILE;
}

void ZipFileSystem::AddEntry(const char* rawName, size_t length, uint64_t directoryOffset, uint64_t entryIndex)
{
    const StringRange raw(rawName, rawName + length);
    String path;
    if (!PathNormalizeUntrusted(raw, path)) {
        return;
    }
    const char last = length ? rawName[length - 1] : '\0';
    const bool isFile = last != '/' && last != '\\' && !path.empty();
    // An entry that reading would refuse is left out whole, so that listing, Stat and
    // reading agree: no name is listed that the file system then cannot describe or open.
    if (isFile && !IsServable(directoryOffset, entryIndex)) {
        return;
    }
    Node* node = &mRoot;
    PathSplitter segments(path);
    while (segments.HasNext()) {
        const StringRange segment = segments.Next();
        Node* child = nullptr;
        for (const auto& candidate : node->mChildren) {
            if (StringRange(candidate->mName) == segment) {
                child = candidate.get();
                break;
            }
        }
        if (!child) {
            node->mChildren.push_back(std::make_unique<Node>());
            child = node->mChildren.back().get();
            child->mName = segment.ToString();
        }
        node = child;
    }
    if (!isFile) {
        return; // a directory entry, or a name that is the root itself
    }
    // A later entry of the same name replaces the earlier one.
    node->mIsFile = true;
    node->mDirectoryOffset = directoryOffset;
    node->mEntryIndex = entryIndex;
}

const ZipFileSystem::Node* ZipFileSystem::Find(StringRange path) const
{
    const Node* node = &mRoot;
    PathSplitter segments(path);
    while (segments.HasNext()) {
        const StringRange segment = segments.Next();
        const Node* next = nullptr;
        for (const auto& child : node->mChildren) {
            if (StringRange(child->mName) == segment) {
                next = child.get();
                break;
            }
        }
        if (!next) {
            return nullptr;
        }
        node = next;
    }
    return node;
}

// =======================================================================================
// Reading entries

bool ZipFileSystem::GoToEntry(const Node& node, unz_file_info64& info, bool* sizesFromZip64)
{
    unzFile archive = Handle(mpArchive);
    unz64_file_pos position{node.mDirectoryOffset, node.mEntryIndex};
    if (!archive || unzGoToFilePos64(archive, &position) != UNZ_OK ||
        unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    // minizip 1.1 tests the 32-bit size fields against (unsigned long)-1, which on 64-bit
    // systems they never equal, so a zip64 entry keeps 0xFFFFFFFF as its sizes. Its zip64
    // extra field holds the real ones: first the uncompressed size, then the compressed
    // size, each present only when its 32-bit field is 0xFFFFFFFF.
    constexpr uint64_t kInZip64 = 0xFFFFFFFF;
    bool fixed = false;
    if ((info.uncompressed_size == kInZip64 || info.compressed_size == kInZip64) && info.size_file_extra > 0) {
        ByteVector extra(info.size_file_extra);
        if (unzGetCurrentFileInfo64(archive, nullptr, nullptr, 0, extra.data(), extra.size(), nullptr, 0) != UNZ_OK) {
            return false;
        }
        const auto read16 = [&](size_t at) { return static_cast<uint32_t>(extra[at] | extra[at + 1] << 8); };
        const auto read64 = [&](size_t at) {
            uint64_t value = 0;
            for (int i = 7; i >= 0; --i) {
                value = value << 8 | extra[at + i];
            }
            return value;
        };
        for (size_t at = 0; at + 4 <= extra.size();) {
            const size_t end = at + 4 + read16(at + 2);
            if (end > extra.size()) {
                break;
            }
            if (read16(at) == 0x0001) {
                size_t field = at + 4;
                for (ZPOS64_T* size : {&info.uncompressed_size, &info.compressed_size}) {
                    if (*size == kInZip64 && field + 8 <= end) {
                        *size = read64(field);
                        field += 8;
                        fixed = true;
                    }
                }
                break;
            }
            at = end;
        }
    }
    if (sizesFromZip64) {
        *sizesFromZip64 = fixed;
    }
    return true;
}

bool ZipFileSystem::OpenEntry(const Node& node, OpenedEntry& entry)
{
    unzFile archive = Handle(mpArchive);
    unz_file_info64 info;
    bool sizesFromZip64 = false;
    if (!GoToEntry(node, info, &sizesFromZip64)) {
        return false;
    }
    const bool stored = info.compression_method == 0;
    if ((info.flag & kEncryptedFlag) != 0 || (!stored && info.compression_method != Z_DEFLATED) ||
        info.uncompressed_size > kMaxEntrySize) {
        return false;
    }
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
        return false;
    }
    // The recorded sizes decide the allocation, so they must fit the bytes really there.
    const uint64_t dataStart = unzGetCurrentFileZStreamPos64(archive);
    const uint64_t compressed = info.compressed_size;
    const bool fits = dataStart <= mArchiveSize && compressed <= mArchiveSize - dataStart;
    const bool plausible =
        stored ? info.uncompressed_size == compressed : info.uncompressed_size <= compressed * kMaxDeflateRatio;
    if (!fits || !plausible) {
        unzCloseCurrentFile(archive);
        return false;
    }
    entry.mSize = static_cast<uint32_t>(info.uncompressed_size);
    entry.mCrc = static_cast<uint32_t>(info.crc);
    // minizip checks the CRC on closing only when its own count of the entry's bytes ran
    // out, which a size it missed never does.
    entry.mCheckCrc = sizesFromZip64;
    return true;
}

bool ZipFileSystem::IsServable(uint64_t directoryOffset, uint64_t entryIndex)
{
    Node probe;
    probe.mIsFile = true;
    probe.mDirectoryOffset = directoryOffset;
    probe.mEntryIndex = entryIndex;
    OpenedEntry entry;
    if (!OpenEntry(probe, entry)) {
        return false;
    }
    unzCloseCurrentFile(Handle(mpArchive));
    return true;
}

bool ZipFileSystem::ReadEntry(void* buffer, const OpenedEntry& entry)
{
    unzFile archive = Handle(mpArchive);
    const uint32_t size = entry.mSize;
    const int read = size ? unzReadCurrentFile(archive, buffer, size) : 0;
    // Closing checks the CRC, but only once every recorded byte has been read.
    const int closed = unzCloseCurrentFile(archive);
    if (read < 0 || static_cast<uint32_t>(read) != size || closed != UNZ_OK) {
        return false;
    }
    return !entry.mCheckCrc || crc32(0, static_cast<const Bytef*>(buffer), size) == entry.mCrc;
}

Ref<IInputStream> ZipFileSystem::OpenRead(StringRange path)
{
    const Node* node = Find(path);
    if (!node || !node->mIsFile) {
        return nullptr;
    }
    ScopedLock<ThreadLock> hold(mLock);
    OpenedEntry entry;
    if (!OpenEntry(*node, entry)) {
        return nullptr;
    }
    Ref<ArrayInputStream> stream = MakeRef<ArrayInputStream>();
    ByteVector& bytes = stream->GetBytes();
    bytes.resize(entry.mSize);
    if (!ReadEntry(bytes.data(), entry)) {
        return nullptr;
    }
    stream->SyncView();
    return stream;
}

Ref<IOutputStream> ZipFileSystem::OpenWrite(StringRange /*path*/)
{
    return nullptr;
}

Ref<IOutputStream> ZipFileSystem::OpenAppend(StringRange /*path*/)
{
    return nullptr;
}

Ref<IOutputStream> ZipFileSystem::OpenReadWrite(StringRange /*path*/)
{
    return nullptr;
}

Ref<MemoryMap> ZipFileSystem::MapFile(StringRange path, uint64_t offset, uint64_t size)
{
    if (offset != 0 || size != 0) {
        return nullptr;
    }
    const Node* node = Find(path);
    if (!node || !node->mIsFile) {
        return nullptr;
    }
    ScopedLock<ThreadLock> hold(mLock);
    OpenedEntry entry;
    if (!OpenEntry(*node, entry)) {
        return nullptr;
    }
    const uint32_t length = entry.mSize;
    // Not zero-filled: the read overwrites every byte, and a failed read frees it unseen.
    void* buffer = length ? Alloc(length, "ZipFileSystem", "entry", __FILE__, __LINE__, kAllocNoZeroFill) : nullptr;
    if (!ReadEntry(buffer, entry)) {
        Free(buffer);
        return nullptr;
    }
    return MakeRef<OwnerMemoryMap>(buffer, length, OwnerMemoryMap::Allocation::Engine);
}

// =======================================================================================
// Listing and inspecting

void ZipFileSystem::ForEach(StringRange path, const FileNameCallback& callback)
{
    if (const Node* node = Find(path)) {
        for (const auto& child : node->mChildren) {
            callback(child->mName);
        }
    }
}

bool ZipFileSystem::Stat(StringRange path, FileInfo& info)
{
    const Node* node = Find(path);
    if (!node) {
        return false;
    }
    if (!node->mIsFile) {
        info.mIsDirectory = true;
        return true;
    }
    unz_file_info64 entry;
    {
        ScopedLock<ThreadLock> hold(mLock);
        if (!GoToEntry(*node, entry)) {
            return false;
        }
    }
    info.mSize = static_cast<uint32_t>(entry.uncompressed_size);
    info.mIsDirectory = false;
    const tm_unz& date = entry.tmu_date;
    Quarro::StdC::DateTime time;
    time.Set(static_cast<int>(date.tm_year), static_cast<int>(date.tm_mon + 1), static_cast<int>(date.tm_mday),
             static_cast<int>(date.tm_hour), static_cast<int>(date.tm_min), static_cast<int>(date.tm_sec), 0);
    info.mModificationTime = time.GetSeconds();
    return true;
}

void ZipFileSystem::Delete(StringRange /*path*/) {}

} // namespace zq
