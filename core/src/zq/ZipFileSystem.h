// The entries of a zip archive presented as a read-only file system, read through minizip.
#pragma once

#include "zq/IFileSystem.h"
#include "zq/QuarroSTLAllocator.h"
#include "zq/ThreadLock.h"

#include <cstdint>
#include <memory>
#include <vector>

struct unz_file_info64_s; // minizip's entry information

namespace zq {

// The archive is indexed once, by the constructor, into a tree of entry nodes that never
// changes afterwards; every read goes back to the archive stream and decompresses one
// entry whole into memory. Paths are archive paths ("a/b.txt" or "/a/b.txt"), matched
// segment by segment, byte for byte and case-sensitively; "." and ".." are not
// interpreted, since the virtual file system normalises paths before they arrive.
//
// Entry names come from data, so each is normalised as an untrusted path before it enters
// the tree: a name that would climb above the archive's root, a native ('@') name, one
// holding a zero byte or one longer than 255 bytes is left out; a leading '/' and "."
// segments go, '\\' separates like '/'. No node is ever named "", "." or "..".
//
// Each file entry is checked when the archive is indexed, and again before a read trusts
// it: an entry whose information cannot be read (a damaged zip64 extra field), an
// encrypted entry, a method other than stored or deflated, a size of 2 GiB or more,
// compressed bytes reaching past the end of the archive, or an uncompressed size that
// those bytes could not produce. Such an entry is left out of the tree, so ForEach, Stat
// and the reads agree on it. Damage inside the compressed data shows only when it is read:
// an inflate error, a short entry or a CRC mismatch refuse that read. A refused read gives
// null, never partly decompressed bytes.
//
// Threads: the tree is read without a lock, so lookups and listings run on any thread at
// once. mLock guards the minizip handle and the archive stream from positioning on an
// entry to closing it, so concurrent reads of one archive take turns. The archive stream
// must not be used by anyone else while the file system lives.
class ZipFileSystem : public IFileSystem
{
public:
    // Indexes the archive held by `archive`, a stream that can tell its position and seek.
    // A stream that is not a zip archive, whose central directory is damaged, or that is
    // null gives an empty file system (only the root, a directory), as does an archive
    // without entries.
    explicit ZipFileSystem(Ref<IInputStream> archive);
    ~ZipFileSystem() override;
    ZipFileSystem(const ZipFileSystem&) = delete;
    ZipFileSystem& operator=(const ZipFileSystem&) = delete;

    String GetTypeName() override { return "ZipFileSystem"; }

    // The entry decompressed whole into a new ArrayInputStream at position 0; null for a
    // directory, a missing path or an entry that fails to read. Any thread.
    Ref<IInputStream> OpenRead(StringRange path) override;
    // Always null: the archive is never written.
    Ref<IOutputStream> OpenWrite(StringRange path) override;
    Ref<IOutputStream> OpenAppend(StringRange path) override;
    Ref<IOutputStream> OpenReadWrite(StringRange path) override;

    // Only the whole entry, (0, 0): a heap buffer owned by the map, with the entry's size
    // as its length (an empty entry gives a map with no data). Null for any other range, a
    // directory, a missing path or an entry that fails to read. Any thread.
    Ref<MemoryMap> MapFile(StringRange path, uint64_t offset, uint64_t size) override;

    // The names of a node's children in the order the archive first named them.
    void ForEach(StringRange path, const FileNameCallback& callback) override;
    // A directory sets only the directory flag. A file sets its uncompressed size, the
    // directory flag 0 and the date and time the archive records for it; false when the
    // archive can no longer tell them.
    bool Stat(StringRange path, FileInfo& info) override;
    // Does nothing.
    void Delete(StringRange path) override;

    // True when the archive opened and its whole central directory was read. minizip opens
    // no archive that is only an end record, so an archive without entries gives false.
    bool IsOpen() const { return mpArchive != nullptr; }

private:
    struct Node;
    using NodeList = std::vector<std::unique_ptr<Node>, StdAllocator<std::unique_ptr<Node>>>;

    // One path segment. A file has an archive position (minizip's central-directory
    // offset and entry index); a directory has none. A file may have children when the
    // archive also names entries below it.
    struct Node
    {
        String mName;
        bool mIsFile = false;
        uint64_t mDirectoryOffset = 0;
        uint64_t mEntryIndex = 0;
        NodeList mChildren;
    };

    // Builds the tree; false when the archive cannot be opened or walked to its end.
    bool Index();
    void AddEntry(const char* rawName, size_t length, uint64_t directoryOffset, uint64_t entryIndex);
    const Node* Find(StringRange path) const;

    // What reading an entry needs to know and check.
    struct OpenedEntry
    {
        uint32_t mSize = 0;
        uint32_t mCrc = 0;
        bool mCheckCrc = false; // minizip will not check it itself
    };

    // Under mLock: positions on the node's entry and reads its information, with sizes
    // that minizip missed taken from the entry's zip64 field; false when it cannot.
    bool GoToEntry(const Node& node, unz_file_info64_s& info, bool* sizesFromZip64 = nullptr);
    // Under mLock: GoToEntry, then checks the entry and opens it for reading. On false
    // nothing is left open.
    bool OpenEntry(const Node& node, OpenedEntry& entry);
    // Whether OpenEntry accepts the entry at this position (its information, method,
    // sizes and local header); used while indexing, so that no listed file is refused
    // before its data is read.
    bool IsServable(uint64_t directoryOffset, uint64_t entryIndex);
    // Under mLock, after OpenEntry: reads the whole entry into `buffer` and closes it;
    // false when it did not decompress to exactly its size with a matching CRC.
    bool ReadEntry(void* buffer, const OpenedEntry& entry);

    friend struct ZipInputFunctions; // minizip's input functions over mInput

    // What minizip's input functions work on.
    struct ArchiveInput
    {
        IInputStream* mpStream = nullptr;
        bool mLastReadShort = false;
    };

    ThreadLock mLock;
    Ref<IInputStream> mArchiveStream;
    ArchiveInput mInput;
    void* mpArchive = nullptr;
    uint64_t mArchiveSize = 0;
    Node mRoot;
};

} // namespace zq
