// Loading a serialization database: envelopes, chunk parsing, the structural check of every table, and table lookups.
#include "zq/serialization/Database.h"

#include "zq/VFS.h"

#include "zq/Alloc.h"
#include "zq/Assert.h"
#include "zq/AtomicLock.h"
#include "zq/IThread.h"
#include "zq/future/Job.h"
#include "zq/future/JobQueue.h"
#include "zq/future/JobThread.h"
#include "zq/log/Channel.h"
#include "zq/serialization/DatabaseGzip.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zq::serialization {

namespace {

log::Channel gSerializationChannel("serialization", log::LogLevel::Warn);

// A tag as text for messages: its letters when printable, else its value in hex.
struct TagText
{
    char text[12];

    explicit TagText(uint32_t tag)
    {
        bool printable = true;
        for (int i = 0; i < 4; ++i) {
            const uint8_t c = static_cast<uint8_t>(tag >> (8 * i));
            printable = printable && c >= 0x20 && c < 0x7F;
            text[i] = static_cast<char>(c);
        }
        if (printable) {
            text[4] = 0;
        } else {
            std::snprintf(text, sizeof text, "0x%08X", tag);
        }
    }
};

// Reads until n bytes arrived or the stream stops giving any.
uint64_t ReadFully(IInputStream* stream, uint8_t* destination, uint64_t n)
{
    uint64_t done = 0;
    while (done < n) {
        const uint64_t got = stream->Read(destination + done, n - done);
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

constexpr uint64_t kMaxImageLength = INT32_MAX;

// From this size an image read from a stream gets a mapping of its own.
constexpr uint64_t kLargeImageLength = 8 * 1024 * 1024;
constexpr uint64_t kHugePage = 2 * 1024 * 1024;

// A large image's buffer: an anonymous mapping the kernel may back with 2 MiB pages, so
// copying the image in faults a few dozen pages instead of thousands of 4 KiB ones.
class LargeImageMap : public MemoryMap
{
public:
    // Null when the mapping cannot be made (the caller then takes the heap).
    static Ref<LargeImageMap> Create(uint64_t length)
    {
        // Room to start the view on a 2 MiB boundary, where huge pages can back it.
        const uint64_t mappingLength = length + kHugePage;
        void* mapping = mmap(nullptr, mappingLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            return Ref<LargeImageMap>();
        }
        const uintptr_t start = (reinterpret_cast<uintptr_t>(mapping) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
#ifdef MADV_HUGEPAGE
        // Advice only: without huge pages the mapping works the same.
        madvise(reinterpret_cast<void*>(start), (length + kHugePage - 1) & ~(kHugePage - 1), MADV_HUGEPAGE);
#endif
        return Ref<LargeImageMap>(new LargeImageMap(mapping, mappingLength, reinterpret_cast<void*>(start), length));
    }
    ~LargeImageMap() override
    {
        munmap(mpMapping, mMappingLength);
    }

    bool IsExternalMemory() const override
    {
        return false;
    }

private:
    LargeImageMap(void* mapping, uint64_t mappingLength, void* data, uint64_t length)
        : MemoryMap(data, length), mpMapping(mapping), mMappingLength(mappingLength)
    {}

    void* mpMapping;
    uint64_t mMappingLength;
};

// ---------------------------------------------------------------------------------------
// Checksums of a large image on the job threads.
//
// The loading thread and the pool jobs take chunks from one counter, largest first, until
// none is left. The loader never waits for a job that has not started (a busy or stopped
// pool cannot stall a load; it then checks everything itself), only for chunks that some
// job is checking right now. Jobs that start after the loader returned find no chunk left
// and touch only this shared state, which they keep alive.

// From this much chunk data, and for chunks from this size, checking is shared out.
constexpr uint64_t kParallelChecksumBytes = 4 * 1024 * 1024;
constexpr uint64_t kParallelChecksumChunk = 512 * 1024;

using ChunkViews = std::vector<ChunkView, StdAllocator<ChunkView>>;
using Checksums = std::vector<uint32_t, StdAllocator<uint32_t>>;

class ChecksumWork : public RefCounted
{
public:
    // Takes the chunks largest first, remembering where each came from.
    explicit ChecksumWork(const ChunkViews& chunks) : mOrder(chunks.size()), mComputed(chunks.size())
    {
        for (size_t i = 0; i < mOrder.size(); ++i) {
            mOrder[i] = i;
        }
        std::stable_sort(mOrder.begin(), mOrder.end(),
                         [&](size_t a, size_t b) { return chunks[a].header.size > chunks[b].header.size; });
        mChunks.reserve(chunks.size());
        for (size_t i : mOrder) {
            mChunks.push_back(chunks[i]);
        }
    }

    // Any thread: checks chunks until none is left to take.
    void Run()
    {
        for (;;) {
            const size_t i = mNext.fetch_add(1, std::memory_order_relaxed);
            if (i >= mChunks.size()) {
                return;
            }
            mComputed[i] = ComputeChunkChecksum(mChunks[i].data, mChunks[i].header.size);
            mDone.fetch_add(1, std::memory_order_release);
        }
    }

    size_t GetChunkCount() const { return mChunks.size(); }

    // The loading thread: checks what is left, waits for the chunks taken by jobs, and
    // returns the checksums in the chunks' original order.
    Checksums Finish()
    {
        Run();
        while (!spin::SpinFor([this] { return mDone.load(std::memory_order_acquire) == mChunks.size(); }, 50000)) {
            IThread::Sleep(0.0001f);
        }
        Checksums computed(mChunks.size());
        for (size_t k = 0; k < mOrder.size(); ++k) {
            computed[mOrder[k]] = mComputed[k];
        }
        return computed;
    }

private:
    std::vector<size_t, StdAllocator<size_t>> mOrder; // original index of each taken chunk
    ChunkViews mChunks;
    Checksums mComputed; // slot i written by whichever thread took chunk i
    std::atomic<size_t> mNext{0};
    std::atomic<size_t> mDone{0};
};

// The chunks of an image whose first 4 bytes (the magic) are not in `body`; stops at the
// first chunk that does not parse (ParseBinary reports it from the image itself).
ChunkViews ParseChunksOfImageBody(const uint8_t* body, size_t size)
{
    ChunkViews chunks;
    size_t offset = ImageHeader::kSize - 4;
    ChunkView chunk;
    while (offset <= size && ParseChunk(body, size, offset, chunk) == ChunkParseResult::Ok) {
        chunks.push_back(chunk);
    }
    return chunks;
}

// Sets the chunks' checksums going: on the job threads when they are large enough to be
// worth it, else later on the loading thread (ChecksumWork::Finish).
Ref<ChecksumWork> StartChecksums(const ChunkViews& chunks)
{
    Ref<ChecksumWork> work(new ChecksumWork(chunks));
    uint64_t total = 0;
    size_t large = 0;
    for (const ChunkView& chunk : chunks) {
        total += chunk.header.size;
        large += chunk.header.size >= kParallelChecksumChunk ? 1 : 0;
    }
    // On a job thread the jobs would only run inline.
    if (total < kParallelChecksumBytes || !thalo::JobSystem::IsRunning() || thalo::IsOnThread(thalo::kThreadJobPool)) {
        return work;
    }
    const size_t jobs = std::min<size_t>(thalo::JobSystem::GetThreadCount(), large);
    for (size_t k = 0; k < jobs; ++k) {
        thalo::DispatchJob(thalo::kThreadJobPool, [work] { work->Run(); });
    }
    return work;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------

Database::Database()
{
    SetImage(Ref<MemoryMap>(new OwnerMemoryMap(nullptr, 0, OwnerMemoryMap::Allocation::Engine)));
    GetOrAddSymbol(StringRange(""));
    CreateObject();
    mLoaded = true;
}

Database::Database(IInputStream* stream, uint32_t flags, bool verify) : mVerify(verify)
{
    (void)flags; // compaction would change nothing in an image-backed database
    mLoaded = Load(stream);
}

Database::Database(MemoryMap* image, uint32_t flags, bool verify) : mVerify(verify)
{
    (void)flags;
    if (!image || image->IsEmpty()) {
        mLoaded = Fail("the image is empty");
        return;
    }
    SetImage(Ref<MemoryMap>(image));
    MemoryInputStream stream(image);
    mLoaded = Load(&stream);
}

Database::Database(IFileSystem& fileSystem, StringRange path, uint32_t flags, bool verify) : mVerify(verify)
{
    LoadFrom(fileSystem, path, flags);
}

Database::Database(StringRange path, uint32_t flags, bool verify) : mVerify(verify)
{
    if (VFS* vfs = VFS::Get()) {
        LoadFrom(*vfs, path, flags);
    } else {
        mLoaded =
            Fail("\"%.*s\" cannot be opened: no virtual file system", static_cast<int>(path.size()), path.begin());
    }
}

void Database::LoadFrom(IFileSystem& fileSystem, StringRange path, uint32_t flags)
{
    if ((flags & kLoadRead) == 0) {
        Ref<MemoryMap> map = fileSystem.MapFile(path, 0, 0);
        if (map && !map->IsEmpty()) {
            SetImage(map);
            MemoryInputStream stream(map.Get());
            mLoaded = Load(&stream);
            return;
        }
    }
    Ref<IInputStream> stream = fileSystem.Exists(path) ? fileSystem.OpenRead(path) : Ref<IInputStream>();
    if (!stream) {
        mLoaded = Fail("\"%.*s\" cannot be opened", static_cast<int>(path.size()), path.begin());
        return;
    }
    mLoaded = Load(stream.Get());
}

Database::~Database() = default;

void Database::SetImage(Ref<MemoryMap> image)
{
    mImage = std::move(image);
    mpImageData = mImage ? static_cast<uint8_t*>(mImage->GetData()) : nullptr;
    mImageLength = mImage ? static_cast<int32_t>(mImage->GetLength()) : 0;
}

bool Database::Fail(const char* format, ...)
{
    char reason[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(reason, sizeof reason, format, arguments);
    va_end(arguments);
    if (mpHeldFailure) {
        if (mpHeldFailure->empty()) {
            *mpHeldFailure = reason;
        }
        return false;
    }
    ZQ_LOG(gSerializationChannel, log::LogLevel::Warn, "Database load failed: %s", reason);
    return false;
}

// ---------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------

bool Database::Load(IInputStream* stream)
{
    uint8_t magic[4];
    if (!stream || ReadFully(stream, magic, sizeof magic) != sizeof magic) {
        return Fail("the data is shorter than its 4-byte magic");
    }
    const Envelope envelope = GetEnvelope(LoadLittleEndian<uint32_t>(magic));
    if (envelope == Envelope::Unknown) {
        return Fail("unknown magic %02X %02X %02X %02X", magic[0], magic[1], magic[2], magic[3]);
    }

    if (!mImage) {
        const int64_t size = stream->GetSize();
        const int64_t position = stream->Tell();
        uint8_t* buffer = nullptr;
        uint64_t length = 0;
        if (size >= 0 && position >= 0 && size >= position) {
            const uint64_t remaining = static_cast<uint64_t>(size - position);
            if (remaining > kMaxImageLength - sizeof magic) {
                return Fail("the image of %llu bytes is larger than 2 GiB", (unsigned long long)remaining);
            }
            length = sizeof magic + remaining;
            Ref<LargeImageMap> large = length >= kLargeImageLength ? LargeImageMap::Create(length) : nullptr;
            buffer = large ? static_cast<uint8_t*>(large->GetData())
                           : static_cast<uint8_t*>(AllocRaw(length, kAllocNoZeroFill));
            // A plain image whose stream lends its bytes in place: their checksums are computed
            // on the job threads while they are copied (ParseBinary takes the work over).
            const uint8_t* source = nullptr;
            if (mVerify && envelope == Envelope::Plain && remaining >= kParallelChecksumBytes &&
                remaining <= UINT32_MAX) {
                source = stream->GetDirectPointer(static_cast<uint32_t>(remaining));
            }
            uint64_t got = 0;
            if (source) {
                mPendingChecksums = StartChecksums(ParseChunksOfImageBody(source, remaining));
                std::memcpy(buffer + sizeof magic, source, remaining);
                got = remaining;
            } else {
                got = ReadFully(stream, buffer + sizeof magic, remaining);
            }
            if (got != remaining) {
                if (!large) {
                    Free(buffer);
                }
                return Fail("the stream ended after %llu of its %llu bytes", (unsigned long long)(got + 4),
                            (unsigned long long)length);
            }
            if (large) {
                std::memcpy(buffer, magic, sizeof magic);
                SetImage(std::move(large));
                buffer = nullptr;
            }
        } else {
            // A stream that cannot tell its size: grow as the bytes come.
            uint64_t capacity = 64 * 1024;
            buffer = static_cast<uint8_t*>(AllocRaw(capacity, kAllocNoZeroFill));
            length = sizeof magic;
            for (;;) {
                if (length == capacity) {
                    if (capacity >= kMaxImageLength) {
                        Free(buffer);
                        return Fail("the image is larger than 2 GiB");
                    }
                    capacity = std::min<uint64_t>(capacity * 2, kMaxImageLength);
                    buffer = static_cast<uint8_t*>(Realloc(buffer, capacity));
                }
                const uint64_t got = stream->Read(buffer + length, capacity - length);
                if (got == 0) {
                    break;
                }
                length += got;
            }
            if (stream->HasError()) {
                Free(buffer);
                return Fail("reading the stream failed after %llu bytes", (unsigned long long)length);
            }
        }
        if (buffer) {
            std::memcpy(buffer, magic, sizeof magic);
            SetImage(Ref<MemoryMap>(new OwnerMemoryMap(buffer, length, OwnerMemoryMap::Allocation::Engine)));
        }
    }

    switch (envelope) {
    case Envelope::Gzip:
        if (!Inflate(mpImageData + 4, static_cast<size_t>(mImageLength) - 4, -1)) {
            return false;
        }
        break;
    case Envelope::GzipWithSize: {
        if (mImageLength < 8) {
            return Fail("a \"ZBDS\" file of %d bytes has no length field", mImageLength);
        }
        const uint32_t expected = LoadLittleEndian<uint32_t>(mpImageData + 4);
        if (expected > kMaxImageLength) {
            return Fail("a \"ZBDS\" file announces an image of %u bytes, larger than 2 GiB", expected);
        }
        if (!Inflate(mpImageData + 8, static_cast<size_t>(mImageLength) - 8, expected)) {
            return false;
        }
        break;
    }
    default:
        break;
    }
    const bool parsed = ParseBinary();
    if (mPendingChecksums) {
        // Not taken over (the image failed early): the jobs may still read the stream's bytes.
        static_cast<ChecksumWork*>(mPendingChecksums.Get())->Finish();
        mPendingChecksums.Reset();
    }
    return parsed;
}

bool Database::Inflate(const uint8_t* gzip, size_t size, int64_t expectedLength)
{
    Ref<MemoryMap> image;
    String error;
    if (!InflateGzipImage(gzip, size, expectedLength, kMaxImageLength, image, error)) {
        return Fail("%s", error.c_str());
    }
    SetImage(std::move(image));
    return true;
}

bool Database::ParseBinary()
{
    if (mImageLength < static_cast<int32_t>(ImageHeader::kSize)) {
        return Fail("the image is %d bytes long, too short for its header", mImageLength);
    }
    const ImageHeader header = ImageHeader::Decode(mpImageData);
    if (header.magic != kMagicSBIN) {
        return Fail("the image does not begin with \"SBIN\"");
    }
    mVersion = static_cast<int32_t>(header.version);

    // Every chunk header is read before any checksum is checked, so that the checks can run
    // side by side; failures are still reported in image order, a checksum before a later
    // broken header.
    std::vector<ChunkView, StdAllocator<ChunkView>> chunks;
    std::vector<size_t, StdAllocator<size_t>> offsets;
    size_t offset = ImageHeader::kSize;
    const size_t length = static_cast<size_t>(mImageLength);
    ChunkParseResult result = ChunkParseResult::Ok;
    size_t brokenAt = 0;
    for (;;) {
        const size_t at = offset;
        ChunkView chunk;
        result = ParseChunk(mpImageData, length, offset, chunk);
        if (result != ChunkParseResult::Ok) {
            brokenAt = at;
            break;
        }
        chunks.push_back(chunk);
        offsets.push_back(at);
    }
    // With checksums, the structure is checked while the job threads compute them; a bad
    // checksum is still the failure reported, so the structure's is held back until then.
    Ref<ChecksumWork> checksums;
    if (mVerify) {
        auto* pending = static_cast<ChecksumWork*>(mPendingChecksums.Get());
        // Started on the stream's bytes, of which this image is a copy: the same chunks.
        checksums =
            pending && pending->GetChunkCount() == chunks.size() ? Ref<ChecksumWork>(pending) : StartChecksums(chunks);
    }
    mpHeldFailure = checksums ? &mHeldFailureText : nullptr;
    mHeldFailureText.clear();
    const bool structureOk = ParseTables(chunks, result, brokenAt);
    mpHeldFailure = nullptr;
    if (checksums) {
        const Checksums computed = checksums->Finish();
        if (mPendingChecksums.Get() == checksums.Get()) {
            mPendingChecksums.Reset();
        }
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (computed[i] != chunks[i].header.checksum) {
                return Fail("chunk \"%s\" at offset %zu fails its checksum (stored %08X, computed %08X)",
                            TagText(chunks[i].header.tag).text, offsets[i], chunks[i].header.checksum, computed[i]);
            }
        }
        if (!structureOk) {
            return Fail("%s", mHeldFailureText.c_str());
        }
    }
    return structureOk;
}

bool Database::ParseTables(const ChunkViews& chunks, ChunkParseResult result, size_t brokenAt)
{
    const size_t length = static_cast<size_t>(mImageLength);
    if (result == ChunkParseResult::Truncated) {
        return Fail("the chunk header at offset %zu is cut off by the end of the image", brokenAt);
    }
    if (result == ChunkParseResult::TooLarge) {
        // The header as stored: a chunk too large for the image is never parsed into a view.
        const ChunkHeader header = ChunkHeader::Decode(mpImageData + brokenAt);
        return Fail("chunk \"%s\" at offset %zu claims %u bytes, but only %zu follow its header",
                    TagText(header.tag).text, brokenAt, header.size, length - brokenAt - ChunkHeader::kSize);
    }
    for (const ChunkView& chunk : chunks) {
        const TableId table = GetTableForTag(chunk.header.tag);
        if (table != TableCount) {
            Table& t = mTables[table];
            t.mpBase = const_cast<uint8_t*>(chunk.data);
            t.mBaseCount = chunk.header.size / kTableRecordSizes[table];
            t.mAppended.clear();
            t.mAppendedCount = 0;
            if (table == TableBulk) {
                mBulkStorage.clear();
                mBulkStorage.resize(t.mBaseCount);
            }
        } else if (chunk.header.tag == kTagBARG) {
            mpBulkData = chunk.data;
            mBulkDataSize = chunk.header.size;
        }
    }

    if (Count(TableObjectHeaders) == 0) {
        return Fail("the image holds no objects");
    }
    if (GetObjectHeader(kRootObject).GetKind() != DynamicObject) {
        return Fail("the root object is of kind %u, not a dynamic object", GetObjectHeader(kRootObject).GetKind());
    }
    return ValidateStructure();
}

// ---------------------------------------------------------------------------------------
// Structural check
// ---------------------------------------------------------------------------------------

bool Database::ComputeStructLayouts(const char*& error)
{
    const uint32_t count = Count(TableStructs);
    mStructLayouts.assign(count, StructLayout{});
    enum : uint8_t
    {
        Pending,
        Active,
        Done
    };
    std::vector<uint8_t, StdAllocator<uint8_t>> state(count, Pending);
    const uint32_t fieldCount = Count(TableFields);

    auto compute = [&](auto&& self, uint32_t index, uint32_t depth) -> bool {
        if (state[index] == Done) {
            return true;
        }
        if (state[index] == Active) {
            error = "a struct embeds itself";
            return false;
        }
        if (depth >= kMaxStructNesting) {
            error = "inline structs nest deeper than 64 levels";
            return false;
        }
        state[index] = Active;
        const StructRecord record = GetStructRecord(index);
        if (static_cast<uint32_t>(record.firstField) + record.fieldCount > fieldCount) {
            error = "a struct's fields lie outside the field table";
            return false;
        }
        StructLayout layout;
        for (uint32_t i = 0; i < record.fieldCount; ++i) {
            const FieldRecord field = GetFieldRecord(record.firstField + i);
            uint32_t size = 0;
            uint32_t alignment = 0;
            if (field.type == reflect::PrimitiveTypeInlineStruct) {
                if (field.subType >= count) {
                    error = "a struct field names a struct that does not exist";
                    return false;
                }
                if (!self(self, field.subType, depth + 1)) {
                    return false;
                }
                size = mStructLayouts[field.subType].size;
                alignment = mStructLayouts[field.subType].alignment;
            } else {
                size = GetPrimitiveTypeSize(field.type, field.subType);
                alignment = GetPrimitiveTypeAlignment(field.type, field.subType);
            }
            layout.alignment = std::max(layout.alignment, alignment);
            if (i + 1 == record.fieldCount) {
                layout.size = field.offset + size;
            }
        }
        // Readers use the stored offsets, so every field must lie inside the struct's data.
        for (uint32_t i = 0; i < record.fieldCount; ++i) {
            const FieldRecord field = GetFieldRecord(record.firstField + i);
            const uint32_t size = field.type == reflect::PrimitiveTypeInlineStruct
                                      ? mStructLayouts[field.subType].size
                                      : GetPrimitiveTypeSize(field.type, field.subType);
            if (field.offset + size > layout.size) {
                error = "a struct field lies outside its struct";
                return false;
            }
        }
        mStructLayouts[index] = layout;
        state[index] = Done;
        return true;
    };
    for (uint32_t i = 0; i < count; ++i) {
        if (!compute(compute, i, 0)) {
            return false;
        }
    }
    return true;
}

void Database::RecomputeStructLayouts()
{
    const char* error = nullptr;
    const bool ok = ComputeStructLayouts(error);
    ZQ_ASSERT(ok);
    (void)ok;
}

bool Database::ValidateObject(uint32_t index, ObjectExtent& extent)
{
    const ObjectHeader header = GetObjectHeader(index);
    extent = {header.GetOffset(), header.GetOffset(), header.GetKind()};
    if (!header.DescribesObject(index)) {
        return true;
    }
    const uint64_t dataSize = Count(TableData);
    const uint64_t offset = header.GetOffset();
    const uint32_t structCount = Count(TableStructs);
    switch (header.GetKind()) {
    case StructInstance: {
        if (offset + 2 > dataSize) {
            return Fail("struct instance %u at DATA offset %llu lies outside DATA", index, (unsigned long long)offset);
        }
        const uint16_t type = LoadLittleEndian<uint16_t>(DataAt(static_cast<uint32_t>(offset)));
        if (type >= structCount) {
            return Fail("struct instance %u names struct %u, which does not exist", index, type);
        }
        if (offset + 2 + mStructLayouts[type].size > dataSize) {
            return Fail("struct instance %u runs past the end of DATA", index);
        }
        extent.end = offset + 2 + mStructLayouts[type].size;
        return true;
    }
    case DynamicObject: {
        if (offset + DynamicObjectHeader::kSize > dataSize) {
            return Fail("object %u at DATA offset %llu lies outside DATA", index, (unsigned long long)offset);
        }
        const uint8_t* bytes = DataAt(static_cast<uint32_t>(offset));
        const DynamicObjectHeader object = DynamicObjectHeader::Decode(bytes);
        if (object.endOffset < DynamicObjectHeader::kSize || offset + object.endOffset > dataSize) {
            return Fail("object %u has an end offset of %u, outside DATA", index, object.endOffset);
        }
        uint32_t p = DynamicObjectHeader::kSize;
        while (p < object.endOffset) {
            if (p + FieldRecord::kSize > object.endOffset) {
                return Fail("object %u has a field record cut off by its end", index);
            }
            const FieldRecord field = FieldRecord::Decode(bytes + p);
            if (field.type == reflect::PrimitiveTypeInlineStruct && field.subType >= structCount) {
                return Fail("object %u has a field of struct %u, which does not exist", index, field.subType);
            }
            const uint32_t size = GetTypeSize(FieldType(field.type, field.subType));
            if (field.offset < p + FieldRecord::kSize || field.offset + size > object.endOffset) {
                return Fail("object %u has a field value outside the object", index);
            }
            p = GetNextFieldRecordOffset(field, size);
        }
        extent.end = offset + object.endOffset;
        return true;
    }
    case ArrayObject: {
        if (offset + ArrayHeader::kSize > dataSize) {
            return Fail("array %u at DATA offset %llu lies outside DATA", index, (unsigned long long)offset);
        }
        const ArrayHeader array = ArrayHeader::Decode(DataAt(static_cast<uint32_t>(offset)));
        if (array.elementType == reflect::PrimitiveTypeInlineStruct && array.elementSubType >= structCount) {
            return Fail("array %u holds struct %u, which does not exist", index, array.elementSubType);
        }
        const FieldType type(array.elementType, array.elementSubType);
        const uint64_t stride = GetElementStride(GetTypeSize(type), GetTypeAlignment(type));
        if (stride * array.count > dataSize - offset - ArrayHeader::kSize) {
            return Fail("array %u of %u elements runs past the end of DATA", index, array.count);
        }
        extent.end = offset + ArrayHeader::kSize + stride * array.count;
        return true;
    }
    default:
        // Unknown kinds are no objects to any reader.
        return true;
    }
}

bool Database::ValidateSharing(ObjectExtents& extents)
{
    // Editing and value writes change bytes in place, so a byte may belong to one object
    // only; identical twins (same bytes, same kind), as a deduplicating writer makes, read
    // and change consistently and are allowed. Likewise for the field ranges of structs.
    auto findOverlap = [](ObjectExtents& list) {
        const auto before = [](const ObjectExtent& a, const ObjectExtent& b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
        };
        // Writers lay objects out in index order, so the sort is usually skipped.
        if (!std::is_sorted(list.begin(), list.end(), before)) {
            std::sort(list.begin(), list.end(), before);
        }
        uint64_t maxEnd = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const ObjectExtent& e = list[i];
            const bool twin =
                i > 0 && e.begin == list[i - 1].begin && e.end == list[i - 1].end && e.kind == list[i - 1].kind;
            if (i > 0 && e.begin < maxEnd && !twin) {
                return true;
            }
            maxEnd = std::max(maxEnd, e.end);
        }
        return false;
    };

    if (findOverlap(extents)) {
        return Fail("objects share part of their bytes");
    }

    extents.clear();
    const uint32_t structs = Count(TableStructs);
    for (uint32_t i = 0; i < structs; ++i) {
        const StructRecord record = GetStructRecord(i);
        if (record.fieldCount != 0) {
            extents.push_back({record.firstField, uint64_t(record.firstField) + record.fieldCount, 0});
        }
    }
    if (findOverlap(extents)) {
        return Fail("structs share part of their field records");
    }
    return true;
}

bool Database::ValidateStructure()
{
    const char* error = nullptr;
    if (!ComputeStructLayouts(error)) {
        return Fail("%s", error);
    }
    // One pass over the objects both checks each and collects the bytes it covers.
    const uint32_t objects = Count(TableObjectHeaders);
    ObjectExtents extents;
    extents.reserve(objects);
    for (uint32_t i = 0; i < objects; ++i) {
        ObjectExtent extent;
        if (!ValidateObject(i, extent)) {
            return false;
        }
        // Every object of a known kind covers at least its header; others cover nothing.
        if (extent.end != extent.begin) {
            extents.push_back(extent);
        }
    }
    if (!ValidateSharing(extents)) {
        return false;
    }
    const uint64_t textSize = Count(TableSymbolText);
    const uint32_t symbols = Count(TableSymbols);
    for (uint32_t i = 0; i < symbols; ++i) {
        const SymbolRecord symbol = SymbolRecord::Decode(Element(TableSymbols, i));
        const uint64_t end = static_cast<uint64_t>(symbol.offset) + symbol.length;
        if (end >= textSize || *Element(TableSymbolText, end) != 0) {
            return Fail("symbol %u lies outside the symbol text or lacks its terminator", i);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------

uint8_t* Database::Element(TableId table, uint64_t index) const
{
    const Table& t = mTables[table];
    const uint64_t size = kTableRecordSizes[table];
    if (index < t.mBaseCount) {
        return t.mpBase + index * size;
    }
    return const_cast<uint8_t*>(t.mAppended.data()) + (index - t.mBaseCount) * size;
}

uint32_t Database::Append(TableId table, uint32_t n)
{
    Table& t = mTables[table];
    const uint32_t first = t.mBaseCount + t.mAppendedCount;
    t.mAppended.resize(t.mAppended.size() + static_cast<size_t>(n) * kTableRecordSizes[table], kDataFillByte);
    t.mAppendedCount += n;
    return first;
}

ObjectHeader Database::GetObjectHeader(int64_t index) const
{
    if (index < 0 || index >= Count(TableObjectHeaders)) {
        return {};
    }
    return ObjectHeader::Decode(Element(TableObjectHeaders, static_cast<uint64_t>(index)));
}

uint8_t* Database::GetObjectBytes(int64_t index)
{
    if (index < 0 || index >= Count(TableObjectHeaders)) {
        return nullptr;
    }
    return DataAt(GetObjectHeader(index).GetOffset());
}

StructRecord Database::GetStructRecord(int64_t index) const
{
    if (index < 0 || index >= Count(TableStructs)) {
        return {};
    }
    return StructRecord::Decode(Element(TableStructs, static_cast<uint64_t>(index)));
}

FieldRecord Database::GetFieldRecord(int64_t index) const
{
    if (index < 0 || index >= Count(TableFields)) {
        return {};
    }
    return FieldRecord::Decode(Element(TableFields, static_cast<uint64_t>(index)));
}

EnumRecord Database::GetEnumRecord(int64_t index) const
{
    if (index < 0 || index >= Count(TableEnums)) {
        return {};
    }
    return EnumRecord::Decode(Element(TableEnums, static_cast<uint64_t>(index)));
}

uint32_t Database::GetStructSize(int64_t index) const
{
    return index >= 0 && static_cast<uint64_t>(index) < mStructLayouts.size() ? mStructLayouts[index].size : 0;
}

uint32_t Database::GetStructAlignment(int64_t index) const
{
    return index >= 0 && static_cast<uint64_t>(index) < mStructLayouts.size() ? mStructLayouts[index].alignment : 0;
}

uint32_t Database::GetTypeSize(FieldType type) const
{
    if (type.kind == reflect::PrimitiveTypeInlineStruct) {
        return GetStructSize(type.subType);
    }
    return GetPrimitiveTypeSize(type.kind, type.subType);
}

uint32_t Database::GetTypeAlignment(FieldType type) const
{
    if (type.kind == reflect::PrimitiveTypeInlineStruct) {
        return GetStructAlignment(type.subType);
    }
    return GetPrimitiveTypeAlignment(type.kind, type.subType);
}

// ---------------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------------

Object Database::GetRoot()
{
    return mLoaded ? Object(this, kRootObject, -1, 0) : Object();
}

Object Database::GetObject(int32_t index)
{
    if (!IsObjectValid(index)) {
        return Object();
    }
    const ObjectHeader header = GetObjectHeader(index);
    switch (header.GetKind()) {
    case DynamicObject:
        return Object(this, index, -1, 0);
    case StructInstance:
        return Object(this, index, LoadLittleEndian<uint16_t>(DataAt(header.GetOffset())), 0);
    default:
        return Object();
    }
}

Array Database::GetArray(int32_t index)
{
    if (!IsObjectValid(index) || GetObjectHeader(index).GetKind() != ArrayObject) {
        return Array();
    }
    return Array(this, index);
}

Struct Database::GetStruct(int32_t index)
{
    return index >= 0 && static_cast<uint32_t>(index) < Count(TableStructs) ? Struct(this, index) : Struct();
}

Enum Database::GetEnum(int32_t index)
{
    return index >= 0 && static_cast<uint32_t>(index) < Count(TableEnums) ? Enum(this, index) : Enum();
}

Struct Database::FindStruct(StringRange name)
{
    const int32_t symbol = FindSymbol(name);
    if (symbol < 0) {
        return Struct();
    }
    const uint32_t count = Count(TableStructs);
    for (uint32_t i = 0; i < count; ++i) {
        if (GetStructRecord(i).nameSymbol == symbol) {
            return Struct(this, static_cast<int32_t>(i));
        }
    }
    return Struct();
}

Enum Database::FindEnum(StringRange name)
{
    const int32_t symbol = FindSymbol(name);
    if (symbol < 0) {
        return Enum();
    }
    const uint32_t count = Count(TableEnums);
    for (uint32_t i = 0; i < count; ++i) {
        if (GetEnumRecord(i).nameSymbol == static_cast<uint32_t>(symbol)) {
            return Enum(this, static_cast<int32_t>(i));
        }
    }
    return Enum();
}

int32_t Database::FindSymbol(StringRange name)
{
    String key;
    if (mSymbolCacheEnabled) {
        key.assign(name.begin(), name.size());
        auto found = mSymbolCache.find(key);
        if (found != mSymbolCache.end()) {
            return found->second;
        }
    }
    int32_t result = -1;
    const uint32_t count = Count(TableSymbols);
    for (uint32_t i = 0; i < count; ++i) {
        const SymbolRecord symbol = SymbolRecord::Decode(Element(TableSymbols, i));
        if (symbol.length == name.size() &&
            (name.empty() || std::memcmp(Element(TableSymbolText, symbol.offset), name.begin(), name.size()) == 0)) {
            result = static_cast<int32_t>(i);
            break;
        }
    }
    if (mSymbolCacheEnabled) {
        mSymbolCache.insert_or_assign(std::move(key), result);
    }
    return result;
}

const char* Database::GetSymbolText(int64_t index) const
{
    if (index < 0 || index >= Count(TableSymbols)) {
        return nullptr;
    }
    const SymbolRecord symbol = SymbolRecord::Decode(Element(TableSymbols, static_cast<uint64_t>(index)));
    return reinterpret_cast<const char*>(Element(TableSymbolText, symbol.offset));
}

uint32_t Database::GetSymbolLength(int64_t index) const
{
    if (index < 0 || index >= Count(TableSymbols)) {
        return 0;
    }
    return SymbolRecord::Decode(Element(TableSymbols, static_cast<uint64_t>(index))).length;
}

void Database::SetSymbolCacheEnabled(bool enable)
{
    if (!enable) {
        mSymbolCache.clear();
    }
    mSymbolCacheEnabled = true;
}

bool Database::IsObjectValid(int64_t index) const
{
    if (index < 0 || index >= Count(TableObjectHeaders)) {
        return false;
    }
    return GetObjectHeader(index).DescribesObject(static_cast<uint32_t>(index));
}

BulkItemBytes Database::GetBulkItemBytes(int64_t index) const
{
    if (index < 0 || index >= Count(TableBulk)) {
        return {};
    }
    const BulkRecord record = BulkRecord::Decode(Element(TableBulk, static_cast<uint64_t>(index)));
    if (record.HasBytes() && mpBulkData && static_cast<uint64_t>(record.offset) + record.length <= mBulkDataSize) {
        return {mpBulkData + record.offset, record.length, mVersion == static_cast<int32_t>(kBulkHeaderVersion)};
    }
    const BulkEntry& entry = mBulkStorage[static_cast<size_t>(index)];
    const ByteVector* bytes = entry.bytes.Get();
    if (!bytes) {
        return {nullptr, 0, entry.hasHeader};
    }
    return {bytes->data(), static_cast<uint32_t>(bytes->size()), entry.hasHeader};
}

CompressedBuffer Database::GetBulkData(int64_t index) const
{
    if (index < 0 || index >= Count(TableBulk)) {
        return CompressedBuffer();
    }
    const BulkRecord record = BulkRecord::Decode(Element(TableBulk, static_cast<uint64_t>(index)));
    if (record.HasBytes() && mpBulkData && static_cast<uint64_t>(record.offset) + record.length <= mBulkDataSize) {
        return CompressedBuffer(mpBulkData + record.offset, record.length, mImage.Get(),
                                mVersion == static_cast<int32_t>(kBulkHeaderVersion));
    }
    const BulkEntry& entry = mBulkStorage[static_cast<size_t>(index)];
    CompressedBuffer buffer;
    if (entry.bytes.Get()) {
        buffer.ShareStorage(entry.bytes, entry.hasHeader);
    }
    return buffer;
}

uint8_t* Database::FindObjectField(int32_t objectIndex, int32_t symbol, FieldRecord* record)
{
    if (!IsObjectValid(objectIndex) || symbol < 0 || symbol >= kDeletedFieldSymbol) {
        return nullptr;
    }
    const ObjectHeader header = GetObjectHeader(objectIndex);
    if (header.GetKind() != DynamicObject) {
        return nullptr;
    }
    uint8_t* bytes = DataAt(header.GetOffset());
    const uint32_t end = DynamicObjectHeader::Decode(bytes).endOffset;
    uint32_t p = DynamicObjectHeader::kSize;
    while (p < end) {
        const FieldRecord field = FieldRecord::Decode(bytes + p);
        if (field.nameSymbol == symbol) {
            if (record) {
                *record = field;
            }
            return bytes + field.offset;
        }
        p = GetNextFieldRecordOffset(field, GetTypeSize(FieldType(field.type, field.subType)));
    }
    return nullptr;
}

bool Database::GetObjectFieldRecord(int32_t objectIndex, uint32_t n, FieldRecord& record, uint32_t& recordOffset)
{
    if (!IsObjectValid(objectIndex) || GetObjectHeader(objectIndex).GetKind() != DynamicObject) {
        return false;
    }
    const uint8_t* bytes = GetObjectBytes(objectIndex);
    const uint32_t end = DynamicObjectHeader::Decode(bytes).endOffset;
    uint32_t p = DynamicObjectHeader::kSize;
    uint32_t live = 0;
    while (p < end) {
        const FieldRecord field = FieldRecord::Decode(bytes + p);
        if (!field.IsDeleted()) {
            if (live == n) {
                record = field;
                recordOffset = p;
                return true;
            }
            ++live;
        }
        p = GetNextFieldRecordOffset(field, GetTypeSize(FieldType(field.type, field.subType)));
    }
    return false;
}

int32_t Database::FindStructField(int32_t structIndex, int32_t symbol) const
{
    if (structIndex < 0 || static_cast<uint32_t>(structIndex) >= Count(TableStructs) || symbol < 0) {
        return -1;
    }
    const StructRecord record = GetStructRecord(structIndex);
    for (uint32_t i = 0; i < record.fieldCount; ++i) {
        if (GetFieldRecord(record.firstField + i).nameSymbol == symbol) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

} // namespace zq::serialization
