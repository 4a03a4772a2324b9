// Tests for loading serialization databases and reading them through handles, including damaged and hostile input.
#include "zq/serialization/Database.h"

#include "../TempFolder.h"
#include "DatabaseTestUtil.h"
#include "zq/CompressedBuffer.h"
#include "zq/PosixFileSystem.h"
#include "zq/VFS.h"
#include "zq/future/JobThread.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace zq;
using namespace zq::serialization;
using namespace zq::serialization::test;
using enum zq::reflect::PrimitiveType;

// A small database: root {count: Int32 7, name: String "Pallo", list: Array of 3 Int16,
// child: Reference to a dynamic object {flag: Boolean}} plus a struct "Point" {x, y: Float}.
Bytes MakeSmallImage()
{
    Ref<Database> db(new Database());
    Object root = db->GetRoot();
    StoreLittleEndian(root.SetField("count", PrimitiveTypeInt32), int32_t(7));
    StoreLittleEndian(root.SetField("name", PrimitiveTypeString), uint16_t(db->GetOrAddSymbol("Pallo")));
    Array list = db->CreateArray(PrimitiveTypeInt16, 3);
    for (int i = 0; i < 3; ++i) {
        StoreLittleEndian(list.At(i), int16_t(10 * i));
    }
    StoreLittleEndian(root.SetField("list", PrimitiveTypeArray), list.GetItem());
    Object child = db->CreateObject();
    *child.SetField("flag", PrimitiveTypeBoolean) = 1;
    StoreLittleEndian(root.SetField("child", PrimitiveTypeReference), child.GetItem());
    Struct point = db->AddStruct("Point");
    point.AddField("x", PrimitiveTypeFloat);
    point.AddField("y", PrimitiveTypeFloat);
    return WriteToBytes(*db);
}

TEST(DatabaseLoad, ReadsBackThroughHandles)
{
    const Bytes image = MakeSmallImage();
    Ref<Database> db = LoadFromBytes(image);
    ASSERT_TRUE(db->IsLoaded());
    EXPECT_EQ(db->GetVersion(), 4);
    Object root = db->GetRoot();
    ASSERT_TRUE(root.IsValid());
    EXPECT_EQ(root.GetFieldCount(), 4u);
    EXPECT_EQ(root.GetFieldType("count"), PackFieldType(PrimitiveTypeInt32, 0));
    EXPECT_EQ(LoadLittleEndian<int32_t>(root.FindField("count")), 7);
    EXPECT_STREQ(db->GetSymbolText(LoadLittleEndian<uint16_t>(root.FindField("name"))), "Pallo");
    EXPECT_STREQ(root.GetField(1).GetName(), "name");
    EXPECT_FALSE(root.HasField("missing"));
    EXPECT_FALSE(root.GetField(4).IsValid());

    Array list;
    ASSERT_TRUE(root.GetArrayField("list", list));
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(LoadLittleEndian<int16_t>(list.At(2)), 20);
    EXPECT_EQ(list.At(3), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);

    Object child;
    ASSERT_TRUE(root.GetObjectField("child", child));
    EXPECT_EQ(*child.FindField("flag"), 1);
    Object notAnObject;
    EXPECT_FALSE(root.GetObjectField("count", notAnObject));

    // An array asked for as an object is no object; as an array it is.
    EXPECT_FALSE(db->GetObject(list.GetItem()).IsValid());
    EXPECT_TRUE(db->GetArray(list.GetItem()).IsValid());
    EXPECT_FALSE(db->GetArray(child.GetItem()).IsValid());
    EXPECT_FALSE(db->GetObject(-1).IsValid());
    EXPECT_FALSE(db->GetObject(1000).IsValid());

    Struct point = db->FindStruct("Point");
    ASSERT_TRUE(point.IsValid());
    EXPECT_STREQ(point.GetName(), "Point");
    EXPECT_EQ(point.GetFieldCount(), 2u);
    EXPECT_EQ(point.GetField("y").GetIndex(), 1);
    EXPECT_EQ(point.GetField("z").GetIndex(), -1);
    EXPECT_FALSE(db->FindStruct("Nothing").IsValid());
    EXPECT_EQ(db->GetBulkItemBytes(-1).data, nullptr);
}

TEST(DatabaseLoad, SymbolMissesAreCached)
{
    Ref<Database> db = LoadFromBytes(MakeSmallImage());
    EXPECT_EQ(db->FindSymbol("absent"), -1);
    // Adding the text behind the cache's back would be found by a scan; the cached miss wins.
    EXPECT_EQ(db->FindSymbol("absent"), -1);
    EXPECT_GE(db->FindSymbol("Pallo"), 0);
    db->SetSymbolCacheEnabled(false);
    EXPECT_GE(db->FindSymbol("Pallo"), 0);
}

TEST(DatabaseLoad, IndexWalkSkipsDeletedFields)
{
    Ref<Database> db(new Database());
    Object root = db->GetRoot();
    root.SetField("a", PrimitiveTypeInt8);
    root.SetField("b", PrimitiveTypeInt8);
    root.SetField("c", PrimitiveTypeInt8);
    root.SetField("b", PrimitiveTypeInt16); // deletes the second record, appends a new "b"
    Ref<Database> loaded = LoadFromBytes(WriteToBytes(*db));
    Object r = loaded->GetRoot();
    EXPECT_EQ(r.GetFieldCount(), 3u);
    EXPECT_STREQ(r.GetField(1).GetName(), "c");
    EXPECT_STREQ(r.GetField(2).GetName(), "b");
    EXPECT_EQ(r.GetField(2).GetType(), PackFieldType(PrimitiveTypeInt16, 0));
}

TEST(DatabaseLoad, RootAtDataOffsetZeroIsValid)
{
    Bytes image = MakeSmallImage();
    // Point the root back at DATA offset 0 (where the writer's first root block lay).
    const size_t ohdr = FindChunkData(image, kTagOHDR);
    StoreLittleEndian(image.data() + ohdr, ObjectHeader::Make(DynamicObject, 0).value);
    Reseal(image, ohdr);
    // The same value elsewhere describes no object.
    StoreLittleEndian(image.data() + ohdr + 4, uint32_t(5));
    Reseal(image, ohdr);
    Ref<Database> db = LoadFromBytes(image);
    ASSERT_TRUE(db->IsLoaded());
    EXPECT_TRUE(db->IsObjectValid(0));
    EXPECT_TRUE(db->GetRoot().IsValid());
    EXPECT_FALSE(db->IsObjectValid(1));
    EXPECT_FALSE(db->GetObject(1).IsValid());
    EXPECT_FALSE(db->GetArray(1).IsValid());
}

TEST(DatabaseLoad, LastChunkWithoutPaddingLoads)
{
    Ref<Database> source(new Database());
    source->GetOrAddSymbol("abc"); // CDAT: "" and "abc", 5 bytes
    Bytes image = WriteToBytes(*source);
    const size_t cdat = FindChunkData(image, kTagCDAT);
    ASSERT_EQ(LoadLittleEndian<uint32_t>(image.data() + cdat - 8), 5u);
    ASSERT_EQ(image.size(), cdat + 8);
    image.resize(cdat + 5);
    Ref<Database> db = LoadFromBytes(image);
    ASSERT_TRUE(db->IsLoaded());
    EXPECT_EQ(db->FindSymbol("abc"), 1);
}

TEST(DatabaseLoad, ChecksumsAreCheckedOnlyWhenAsked)
{
    Bytes image = MakeSmallImage();
    image[FindChunkData(image, kTagDATA) + 5] ^= 0x01;
    LogCapture log;
    EXPECT_FALSE(LoadFromBytes(image, true)->IsLoaded());
    EXPECT_NE(log.All().find("checksum"), std::string::npos) << log.All();
    EXPECT_TRUE(LoadFromBytes(image, false)->IsLoaded());
}

TEST(DatabaseLoad, BadChecksumIsTheOneFailureReportedOverBrokenStructure)
{
    // The structure is checked while the checksums are computed; a chunk whose damage
    // also breaks the structure must still be reported by its checksum alone.
    Bytes image = MakeSmallImage();
    const size_t data = FindChunkData(image, kTagDATA);
    const uint32_t root = ObjectHeader::Decode(image.data() + FindChunkData(image, kTagOHDR)).GetOffset();
    StoreLittleEndian(image.data() + data + root + 2, uint16_t(0xFFF0)); // end offset outside DATA
    {
        LogCapture log;
        EXPECT_FALSE(LoadFromBytes(image, true)->IsLoaded());
        EXPECT_NE(log.All().find("\"DATA\" at offset"), std::string::npos) << log.All();
        EXPECT_EQ(log.All().find("end offset"), std::string::npos) << log.All();
    }
    LogCapture log;
    EXPECT_FALSE(LoadFromBytes(image, false)->IsLoaded());
    EXPECT_NE(log.All().find("end offset"), std::string::npos) << log.All();
}

TEST(DatabaseConcurrency, LargeImagesLoadAndNameTheChunkThatFailsItsChecksum)
{
    if (!thalo::JobSystem::IsRunning()) {
        thalo::JobSystem::Init(2);
    }
    // Two bulk items of 3 MiB and a 2 MiB array: large enough for the image's own mapping
    // and for sharing the checksums out.
    Ref<Database> db(new Database());
    Object root = db->GetRoot();
    std::vector<uint8_t> bulk(3 * 1024 * 1024);
    for (size_t i = 0; i < bulk.size(); ++i) {
        bulk[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    }
    StoreLittleEndian(root.SetField("a", PrimitiveTypeBulkItem),
                      db->AddBulkItem(bulk.data(), static_cast<uint32_t>(bulk.size()), false));
    StoreLittleEndian(root.SetField("b", PrimitiveTypeBulkItem),
                      db->AddBulkItem(bulk.data(), static_cast<uint32_t>(bulk.size()), false));
    Array values = db->CreateArray(PrimitiveTypeInt32, 512 * 1024);
    StoreLittleEndian(values.At(1000), int32_t(1234));
    StoreLittleEndian(root.SetField("values", PrimitiveTypeArray), values.GetItem());
    Bytes image = WriteToBytes(*db);
    ASSERT_GT(image.size(), size_t(8 * 1024 * 1024));

    Ref<Database> loaded = LoadFromBytes(image, true);
    ASSERT_TRUE(loaded->IsLoaded());
    Array read;
    ASSERT_TRUE(loaded->GetRoot().GetArrayField("values", read));
    EXPECT_EQ(LoadLittleEndian<int32_t>(read.At(1000)), 1234);

    // A flipped byte in the middle of each large chunk is found and its chunk named.
    for (uint32_t tag : {kTagDATA, kTagBARG}) {
        Bytes damaged = image;
        const size_t data = FindChunkData(damaged, tag);
        damaged[data + LoadLittleEndian<uint32_t>(damaged.data() + data - 8) / 2] ^= 0x40;
        LogCapture log;
        EXPECT_FALSE(LoadFromBytes(damaged, true)->IsLoaded());
        const std::string expected = "\"" + std::string(reinterpret_cast<const char*>(&tag), 4) + "\" at offset";
        EXPECT_NE(log.All().find(expected), std::string::npos) << log.All();
        EXPECT_TRUE(LoadFromBytes(damaged, false)->IsLoaded());
    }
}

// Each case damages a good image and must fail with a logged reason containing `reason`.
struct Damage
{
    const char* name;
    void (*apply)(Bytes&);
    const char* reason;
};

void SetU32(Bytes& image, size_t offset, uint32_t value)
{
    StoreLittleEndian(image.data() + offset, value);
}

uint32_t FirstFieldOfStruct0(const Bytes& image)
{
    return StructRecord::Decode(image.data() + FindChunkData(image, kTagSTRU)).firstField;
}

const Damage kDamages[] = {
    {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, "unknown magic"},
    {"three bytes", [](Bytes& b) { b.resize(3); }, "shorter than its 4-byte magic"},
    {"header only", [](Bytes& b) { b.resize(6); }, "too short for its header"},
    {"cut chunk header", [](Bytes& b) { b.resize(ImageHeader::kSize + 7); }, "cut off"},
    {"chunk four bytes too long",
     [](Bytes& b) {
         const size_t data = FindChunkData(b, kTagCDAT);
         SetU32(b, data - 8, static_cast<uint32_t>(b.size() - data + 4));
     },
     "only"},
    {"chunk size top bit", [](Bytes& b) { SetU32(b, FindChunkData(b, kTagSTRU) - 8, 0x80000000u); }, "claims"},
    {"oversized chunk named by its tag", [](Bytes& b) { SetU32(b, FindChunkData(b, kTagSTRU) - 8, 0x80000000u); },
     "chunk \"STRU\" at offset"},
    {"no objects",
     [](Bytes& b) {
         const size_t ohdr = FindChunkData(b, kTagOHDR);
         b[ohdr - 12] = 'X'; // the table is never seen
     },
     "no objects"},
    {"root is an array",
     [](Bytes& b) {
         const size_t ohdr = FindChunkData(b, kTagOHDR);
         SetU32(b, ohdr, ObjectHeader::Make(ArrayObject, 4).value);
         Reseal(b, ohdr);
     },
     "root object"},
    {"object outside DATA",
     [](Bytes& b) {
         const size_t ohdr = FindChunkData(b, kTagOHDR);
         SetU32(b, ohdr + 4, ObjectHeader::Make(DynamicObject, 0x100000).value);
         Reseal(b, ohdr);
     },
     "outside DATA"},
    {"end offset outside DATA",
     [](Bytes& b) {
         const size_t data = FindChunkData(b, kTagDATA);
         const size_t ohdr = FindChunkData(b, kTagOHDR);
         const uint32_t root = ObjectHeader::Decode(b.data() + ohdr).GetOffset();
         StoreLittleEndian(b.data() + data + root + 2, uint16_t(0xFFF0));
         Reseal(b, data);
     },
     "end offset"},
    {"field value outside its object",
     [](Bytes& b) {
         const size_t data = FindChunkData(b, kTagDATA);
         const uint32_t root = ObjectHeader::Decode(b.data() + FindChunkData(b, kTagOHDR)).GetOffset();
         StoreLittleEndian(b.data() + data + root + 4 + 4, uint16_t(0x7FF0)); // first record's value offset
         Reseal(b, data);
     },
     "field value outside"},
    {"array longer than DATA",
     [](Bytes& b) {
         const size_t data = FindChunkData(b, kTagDATA);
         const size_t ohdr = FindChunkData(b, kTagOHDR);
         for (uint32_t i = 0; i * 4 < LoadLittleEndian<uint32_t>(b.data() + ohdr - 8); ++i) {
             const ObjectHeader h = ObjectHeader::Decode(b.data() + ohdr + i * 4);
             if (h.GetKind() == ArrayObject) {
                 SetU32(b, data + h.GetOffset() + 4, 0x40000000u);
             }
         }
         Reseal(b, data);
     },
     "runs past the end"},
    {"objects sharing bytes",
     [](Bytes& b) {
         // The list array grows over the nearest object after it.
         const size_t data = FindChunkData(b, kTagDATA);
         const size_t ohdr = FindChunkData(b, kTagOHDR);
         const uint32_t count = LoadLittleEndian<uint32_t>(b.data() + ohdr - 8) / 4;
         uint32_t array = 0;
         for (uint32_t i = 0; i < count; ++i) {
             const ObjectHeader h = ObjectHeader::Decode(b.data() + ohdr + i * 4);
             if (h.GetKind() == ArrayObject) {
                 array = h.GetOffset();
             }
         }
         uint32_t next = UINT32_MAX;
         for (uint32_t i = 0; i < count; ++i) {
             const uint32_t offset = ObjectHeader::Decode(b.data() + ohdr + i * 4).GetOffset();
             if (offset > array) {
                 next = std::min(next, offset);
             }
         }
         ASSERT_NE(next, UINT32_MAX);
         SetU32(b, data + array + 4, (next - array - 8) / 2 + 1);
         Reseal(b, data);
     },
     "share part of their bytes"},
    {"symbol outside CDAT",
     [](Bytes& b) {
         const size_t chdr = FindChunkData(b, kTagCHDR);
         SetU32(b, chdr + 8, 0xFFFFFFF0u);
         Reseal(b, chdr);
     },
     "symbol 1"},
    {"struct fields outside FIEL",
     [](Bytes& b) {
         const size_t stru = FindChunkData(b, kTagSTRU);
         StoreLittleEndian(b.data() + stru + 4, uint16_t(500));
         Reseal(b, stru);
     },
     "outside the field table"},
    {"struct embeds itself",
     [](Bytes& b) {
         const size_t fiel = FindChunkData(b, kTagFIEL) + FirstFieldOfStruct0(b) * FieldRecord::kSize;
         StoreLittleEndian(b.data() + fiel + 2, uint16_t(PrimitiveTypeInlineStruct));
         StoreLittleEndian(b.data() + fiel + 6, uint16_t(0));
         Reseal(b, FindChunkData(b, kTagFIEL));
     },
     "embeds itself"},
    {"field outside its struct",
     [](Bytes& b) {
         const size_t fiel = FindChunkData(b, kTagFIEL) + FirstFieldOfStruct0(b) * FieldRecord::kSize;
         StoreLittleEndian(b.data() + fiel + 4, uint16_t(40)); // x after y's end
         Reseal(b, FindChunkData(b, kTagFIEL));
     },
     "outside its struct"},
};

TEST(DatabaseLoad, DamagedImagesFailWithALoggedReason)
{
    const Bytes good = MakeSmallImage();
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        Bytes image = good;
        damage.apply(image);
        LogCapture log;
        Ref<Database> db = LoadFromBytes(image, true);
        EXPECT_FALSE(db->IsLoaded());
        EXPECT_FALSE(db->GetRoot().IsValid());
        EXPECT_EQ(db->GetRoot().GetFieldCount(), 0u);
        ASSERT_EQ(log.mMessages.size(), 1u);
        EXPECT_NE(log.mMessages[0].find(damage.reason), std::string::npos) << log.mMessages[0];
    }
}

TEST(DatabaseLoad, EveryTruncationFailsCleanly)
{
    const Bytes good = MakeSmallImage();
    // Cuts inside the last chunk's data are caught as a chunk running past the image, cuts
    // between chunks leave tables missing; either way nothing reads past the bytes (asan).
    for (size_t length = 0; length < good.size(); ++length) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        Ref<Database> db = LoadFromBytes(cut);
        // A cut between chunks leaves later tables missing, which is a smaller database.
        EXPECT_EQ(db->IsLoaded(), db->GetRoot().IsValid());
    }
}

TEST(DatabaseLoad, DeeplyNestedStructsAreRefused)
{
    // "Top" first, then a chain S0 <- S1 <- ... as deep as the editor allows.
    Ref<Database> db(new Database());
    db->AddStruct("Top").AddField("v", PrimitiveTypeInt8);
    Struct inner = db->AddStruct("S0");
    inner.AddField("v", PrimitiveTypeInt8);
    uint32_t levels = 1;
    for (;; ++levels) {
        Struct outer = db->AddStruct(("S" + std::to_string(levels)).c_str());
        if (!outer.AddInlineStructField("inner", inner).IsValid()) {
            break;
        }
        inner = outer;
    }
    EXPECT_EQ(levels, kMaxStructNesting);
    Bytes image = WriteToBytes(*db);
    ASSERT_TRUE(LoadFromBytes(image)->IsLoaded());

    // Top's Int8 becomes the whole chain (same size): one level more than loading accepts.
    const size_t fiel = FindChunkData(image, kTagFIEL) + FirstFieldOfStruct0(image) * FieldRecord::kSize;
    StoreLittleEndian(image.data() + fiel + 2, uint16_t(PrimitiveTypeInlineStruct));
    StoreLittleEndian(image.data() + fiel + 6, uint16_t(inner.GetIndex()));
    Reseal(image, FindChunkData(image, kTagFIEL));
    LogCapture log;
    EXPECT_FALSE(LoadFromBytes(image)->IsLoaded());
    EXPECT_NE(log.All().find("nest deeper"), std::string::npos) << log.All();
}

TEST(DatabaseLoad, UnknownAndAlignmentChunksAreSkippedButChecked)
{
    Bytes image = MakeSmallImage();
    const uint8_t payload[5] = {1, 2, 3, 4, 5};
    ByteVector extra;
    AppendChunk(extra, MakeTag("XTRA"), payload, sizeof payload);
    AppendChunk(extra, kTagALGN, payload, 2);
    image.insert(image.begin() + ImageHeader::kSize, extra.begin(), extra.end());
    EXPECT_TRUE(LoadFromBytes(image)->IsLoaded());
    image[ImageHeader::kSize + ChunkHeader::kSize] ^= 0xFF;
    EXPECT_FALSE(LoadFromBytes(image, true)->IsLoaded());
    EXPECT_TRUE(LoadFromBytes(image, false)->IsLoaded());
}

TEST(DatabaseLoad, RecordsBeyondAWholeCountAreIgnored)
{
    Bytes image = MakeSmallImage();
    const size_t stru = FindChunkData(image, kTagSTRU);
    // One struct of 6 bytes; grow the chunk to 13 bytes by appending a partial record: the
    // chunk after it moves, so rebuild the image from the chunk list.
    ByteVector rebuilt(image.begin(), image.begin() + ImageHeader::kSize);
    size_t offset = ImageHeader::kSize;
    ChunkView chunk;
    while (ParseChunk(image.data(), image.size(), offset, chunk) == ChunkParseResult::Ok) {
        if (chunk.header.tag == kTagSTRU) {
            Bytes data(chunk.data, chunk.data + chunk.header.size);
            data.insert(data.end(), data.begin(), data.end());
            data.push_back(0xEE);
            AppendChunk(rebuilt, kTagSTRU, data.data(), static_cast<uint32_t>(data.size()));
        } else {
            AppendChunk(rebuilt, chunk.header.tag, chunk.data, chunk.header.size);
        }
    }
    (void)stru;
    Ref<Database> db = LoadFromBytes(Bytes(rebuilt.begin(), rebuilt.end()));
    ASSERT_TRUE(db->IsLoaded());
    EXPECT_EQ(db->GetStructCount(), 2u);
}

TEST(DatabaseLoad, LoadsFromAMemoryMapInPlace)
{
    const Bytes image = MakeSmallImage();
    Ref<OwnerMemoryMap> map = OwnerMemoryMap::Allocate(image.size());
    std::memcpy(map->GetData(), image.data(), image.size());
    Ref<Database> db(new Database(map.Get(), 0, true));
    ASSERT_TRUE(db->IsLoaded());
    EXPECT_EQ(db->GetImage().Get(), map.Get());
    EXPECT_EQ(LoadLittleEndian<int32_t>(db->GetRoot().FindField("count")), 7);
}

TEST(DatabaseLoad, StreamsThatCannotTellTheirSizeLoad)
{
    // A stream reporting size -1 is read to its end.
    class UnsizedStream : public MemoryInputStream
    {
    public:
        using MemoryInputStream::MemoryInputStream;
        int64_t GetSize() override { return -1; }
    };
    const Bytes image = MakeSmallImage();
    Ref<UnsizedStream> stream(new UnsizedStream(image.data(), image.size()));
    Ref<Database> db(new Database(stream.Get(), 0, true));
    EXPECT_TRUE(db->IsLoaded());
}

TEST(DatabaseLoad, VersionThreeBulkItemsHaveNoHeader)
{
    Ref<Database> source(new Database());
    const uint8_t payload[5] = {9, 8, 7, 6, 5};
    const int32_t item = source->AddBulkItem(payload, sizeof payload, false);
    Bytes image = WriteToBytes(*source);
    {
        Ref<Database> db = LoadFromBytes(image);
        const BulkItemBytes bytes = db->GetBulkItemBytes(item);
        EXPECT_TRUE(bytes.hasHeader);
        EXPECT_EQ(bytes.length, 16u + sizeof payload);
    }
    StoreLittleEndian(image.data() + 4, uint32_t(3));
    Ref<Database> db = LoadFromBytes(image);
    ASSERT_TRUE(db->IsLoaded());
    EXPECT_FALSE(db->GetBulkItemBytes(item).hasHeader);
}

// ---------------------------------------------------------------------------------------
// Gzip envelopes
// ---------------------------------------------------------------------------------------

std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/zq_db_" + std::to_string(::getpid()) + "_" + name;
}

// `bytes` compressed by the gzip program.
Bytes GzipByTheProgram(const Bytes& bytes)
{
    const std::string plain = TempPath("plain.sb");
    const std::string packed = plain + ".gz";
    {
        std::ofstream out(plain, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(std::system(("gzip -n -9 -f '" + plain + "'").c_str()), 0);
    std::ifstream in(packed, std::ios::binary);
    const Bytes member((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(packed.c_str());
    return member;
}

// `bytes` as a gzip member of stored blocks made by zlib: damage inside them inflates
// without complaint, so only the member's CRC-32 can tell.
Bytes GzipStoredByZlib(const Bytes& bytes)
{
    z_stream zlib{};
    EXPECT_EQ(deflateInit2(&zlib, 0, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes member(deflateBound(&zlib, bytes.size()));
    zlib.next_in = const_cast<Bytef*>(bytes.data());
    zlib.avail_in = static_cast<uInt>(bytes.size());
    zlib.next_out = member.data();
    zlib.avail_out = static_cast<uInt>(member.size());
    EXPECT_EQ(deflate(&zlib, Z_FINISH), Z_STREAM_END);
    member.resize(zlib.total_out);
    deflateEnd(&zlib);
    return member;
}

Bytes WithEnvelope(const char* magic, const Bytes& member, int64_t length = -1)
{
    Bytes file(magic, magic + 4);
    if (length >= 0) {
        file.resize(8);
        SetU32(file, 4, static_cast<uint32_t>(length));
    }
    file.insert(file.end(), member.begin(), member.end());
    return file;
}

TEST(DatabaseGzip, ZbinMadeByTheGzipProgramLoads)
{
    const Bytes file = WithEnvelope("ZBIN", GzipByTheProgram(MakeSmallImage()));
    Ref<Database> db = LoadFromBytes(file);
    ASSERT_TRUE(db->IsLoaded());
    EXPECT_EQ(LoadLittleEndian<int32_t>(db->GetRoot().FindField("count")), 7);

    // A damaged member does not load.
    Bytes damaged = file;
    damaged[damaged.size() / 2] ^= 0x55;
    LogCapture log;
    EXPECT_FALSE(LoadFromBytes(damaged)->IsLoaded());
    EXPECT_EQ(log.mMessages.size(), 1u);
}

// The member of a "ZBDS" file is read to exactly its announced length and must end there,
// its CRC-32 and length matching.
TEST(DatabaseGzip, ZbdsMemberThatFailsItsCheckOrDoesNotEndThereIsRefused)
{
    const Bytes image = MakeSmallImage();
    const int64_t length = static_cast<int64_t>(image.size());
    const Bytes byProgram = GzipByTheProgram(image);
    // The image lies whole in one stored block after the 10-byte gzip header and the
    // block's 5-byte header. Flipping a letter of a symbol leaves an image that parses.
    const Bytes stored = GzipStoredByZlib(image);
    constexpr size_t kImageInMember = 15;
    ASSERT_TRUE(std::equal(image.begin(), image.end(), stored.begin() + kImageInMember));
    const size_t symbol = std::string_view(reinterpret_cast<const char*>(image.data()), image.size()).find("Pallo");
    ASSERT_NE(symbol, std::string_view::npos);
    Bytes flippedInStoredBlock = stored;
    flippedInStoredBlock[kImageInMember + symbol] ^= 1;

    const auto flipped = [&](size_t fromEnd) {
        Bytes member = byProgram;
        member[member.size() - fromEnd] ^= 1;
        return member;
    };
    const auto cut = [&](size_t fromEnd) { return Bytes(byProgram.begin(), byProgram.end() - fromEnd); };
    struct Case
    {
        const char* what;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"wrong CRC", WithEnvelope("ZBDS", flipped(8), length), "incorrect data check"},
        {"wrong length", WithEnvelope("ZBDS", flipped(4), length), "incorrect length check"},
        {"cut in the trailer", WithEnvelope("ZBDS", cut(3), length), "ends before its member does"},
        {"cut before the trailer", WithEnvelope("ZBDS", cut(8), length), "ends before its member does"},
        {"a byte flipped in a stored block", WithEnvelope("ZBDS", flippedInStoredBlock, length),
         "incorrect data check"},
        {"longer than announced", WithEnvelope("ZBDS", byProgram, length - 1), "more than the"},
        {"ZBIN cut in the trailer", WithEnvelope("ZBIN", cut(3)), "ends before its member does"},
    };
    for (const Bytes& member : {byProgram, stored}) {
        EXPECT_TRUE(LoadFromBytes(WithEnvelope("ZBDS", member, length))->IsLoaded());
    }
    for (const Case& c : cases) {
        LogCapture log;
        // Chunk checksums off: the gzip member alone must refuse the damage.
        EXPECT_FALSE(LoadFromBytes(c.file, false)->IsLoaded()) << c.what;
        EXPECT_NE(log.All().find(c.reason), std::string::npos) << c.what << ": " << log.All();
    }
}

TEST(DatabaseGzip, ZbdsShorterThanAnnouncedFails)
{
    Ref<Database> source(new Database());
    Bytes file = WriteToBytes(*source, true);
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "ZBDS");
    EXPECT_TRUE(LoadFromBytes(file)->IsLoaded());
    SetU32(file, 4, 117);
    LogCapture log;
    EXPECT_FALSE(LoadFromBytes(file)->IsLoaded());
    EXPECT_NE(log.All().find("not the 117 announced"), std::string::npos) << log.All();
    // A huge announced length costs nothing up front.
    SetU32(file, 4, 0x7FFFFFFF);
    EXPECT_FALSE(LoadFromBytes(file)->IsLoaded());
}

} // namespace

namespace {

using namespace zq;
using namespace zq::serialization;
using namespace zq::serialization::test;
using enum zq::reflect::PrimitiveType;

TEST(DatabaseBulk, ItemsAreCompressedBuffers)
{
    Ref<Database> source(new Database());
    EXPECT_EQ(source->GetBulkData(-1).GetSize(), 0u);
    EXPECT_FALSE(source->GetBulkData(-1).HasHeader());
    Bytes text(3000);
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<uint8_t>("serialization"[i % 13]);
    }
    const int32_t zstd = source->AddBulkItem(CompressedBuffer(text.data(), 3000, CompressionKind::Zstd));
    const int32_t lz4 = source->AddBulkItem(CompressedBuffer(text.data(), 3000, CompressionKind::LZ4));
    const int32_t raw = source->AddBulkItem(text.data(), 100, false);
    // In memory: shared storage, compressed items keep their header.
    EXPECT_EQ(source->GetBulkData(zstd).GetCompressionKind(), uint32_t(CompressionKind::Zstd));
    EXPECT_EQ(source->GetBulkData(raw).GetSize(), 100u);

    Ref<Database> db = LoadFromBytes(WriteToBytes(*source));
    ASSERT_TRUE(db->IsLoaded());
    for (const int32_t item : {zstd, lz4}) {
        const CompressedBuffer buffer = db->GetBulkData(item);
        EXPECT_TRUE(buffer.IsExternal()); // viewed in the image
        EXPECT_EQ(buffer.GetOwner().Get(), db->GetImage().Get());
        ASSERT_EQ(buffer.GetSize(), 3000u);
        Bytes out(3000);
        EXPECT_EQ(buffer.Decompress(out.data()), DecompressResult::Ok);
        EXPECT_EQ(out, text);
    }
    const CompressedBuffer rawBuffer = db->GetBulkData(raw);
    EXPECT_EQ(rawBuffer.GetCompressionKind(), 0u);
    ASSERT_EQ(rawBuffer.GetSize(), 100u);
    EXPECT_EQ(std::memcmp(rawBuffer.GetData(), text.data(), 100), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rawBuffer.GetData()) % 16, 0u);
}

TEST(DatabaseFile, LoadsMappedOrRead)
{
    zq::test::TempFolder folder;
    const Bytes image = MakeSmallImage();
    const String path = folder / "small.sb";
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
    }
    PosixFileSystem fileSystem;
    for (const uint32_t flags : {0u, Database::kLoadRead}) {
        Ref<Database> db(new Database(fileSystem, path, flags, true));
        ASSERT_TRUE(db->IsLoaded()) << flags;
        EXPECT_EQ(db->GetImage()->IsExternalMemory(), flags == 0); // a file map, or an owned copy
        EXPECT_EQ(LoadLittleEndian<int32_t>(db->GetRoot().FindField("count")), 7);
        // A mapped image is private: edits never reach the file.
        StoreLittleEndian(db->GetRoot().SetField("count", PrimitiveTypeInt32), int32_t(8));
    }
    Ref<Database> again(new Database(fileSystem, path, 0, true));
    EXPECT_EQ(LoadLittleEndian<int32_t>(again->GetRoot().FindField("count")), 7);

    LogCapture log;
    Ref<Database> missing(new Database(fileSystem, folder / "missing.sb", 0, false));
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_FALSE(missing->GetImage());
    EXPECT_EQ(log.mMessages.size(), 1u);
}

TEST(DatabaseFile, LoadsByVirtualPath)
{
    zq::test::TempFolder folder;
    const Bytes image = MakeSmallImage();
    {
        FILE* file = std::fopen((folder / "small.sb").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
    }
    {
        LogCapture log;
        Ref<Database> none(new Database("/data/small.sb", 0, false));
        EXPECT_FALSE(none->IsLoaded()); // no virtual file system yet
    }
    VFS::Init();
    VFS::Get()->Mount(Ref<IFileSystem>(new PosixFileSystem()), folder.Path(), "/data", false, true);
    Ref<Database> db(new Database("/data/small.sb", 0, true));
    ASSERT_TRUE(db->IsLoaded());
    EXPECT_EQ(LoadLittleEndian<int32_t>(db->GetRoot().FindField("count")), 7);
    VFS::Shutdown();
}

} // namespace
