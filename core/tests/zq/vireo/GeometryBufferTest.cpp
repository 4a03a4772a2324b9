// Vertex and index buffers against the null device: locks, dirty and pending ranges, copy on write and transient
// uploads.
#include "RendererTestHarness.h"

#include "zq/vireo/IndexBuffer.h"
#include "zq/vireo/NullRendererAPI.h"
#include "zq/vireo/VertexBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zq::vireo {
namespace {

using ::testing::Contains;
using ::testing::Not;

using U = VertexStreamUsage;
using E = VertexStreamElementType;

VertexStream S(U usage, E type, int32_t count, int32_t packing = -2)
{
    VertexStream s;
    s.mUsage = int32_t(usage);
    s.mElementType = int32_t(type);
    s.mElementCount = count;
    s.mScaleBiasIndex = packing;
    return s;
}

// Position F32 x3 + TexCoord F32 x2 + Color U8 x4: stride 24 (a multiple of 8).
VertexDeclaration* Layout()
{
    const VertexStream streams[] = {S(U::Position, E::F32, 3), S(U::TexCoord, E::F32, 2), S(U::Color, E::U8, 4)};
    return VertexDeclaration::Get(streams, 3, 0);
}

std::vector<std::string> Matching(const std::vector<std::string>& calls, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        if (call.rfind(prefix, 0) == 0) {
            out.push_back(call);
        }
    }
    return out;
}

// An inline renderer (frames execute inside SwapFrames) around a null device.
class GeometryBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mpDevice = new NullRendererAPI();
        mHarness.Start(mpDevice, RendererThreadMode::Inline);
        Renderer::BeginFrame();
    }
    void TearDown() override
    {
        Renderer::EndFrame();
        Renderer::SwapFrames();
        mHarness.Stop();
    }
    // Ends the frame being recorded (running its uploads) and begins the next.
    void NextFrame()
    {
        Renderer::EndFrame();
        Renderer::SwapFrames();
        Renderer::BeginFrame();
    }
    std::vector<std::string> Uploads(const char* name = "InitVertexBuffer")
    {
        return Matching(mpDevice->GetCalls(), name);
    }

    test::RendererHarness mHarness;
    NullRendererAPI* mpDevice = nullptr;
};

TEST_F(GeometryBufferTest, AWholeBufferLockUploadsOnceAtTheNextDrawAndTheCpuCopyGoes)
{
    Ref<VertexBuffer> buffer = VertexBuffer::Create(Layout(), 4);
    VertexBufferLock* lock = buffer->Lock(Layout(), kLockWrite, 0, -1);
    ASSERT_FALSE(lock->IsEmpty());
    EXPECT_EQ(lock->mCount, 4);
    EXPECT_EQ(lock->mBase, 0);
    std::memset(lock->GetData(), 0x11, 4 * 24);
    buffer->Unlock(lock, -1);
    EXPECT_EQ(buffer->GetData()->GetDirty().mCount, 4);
    NextFrame();
    mpDevice->ClearCalls();
    BufferHandle* handle = buffer->GetResource();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(buffer->GetResource(), handle); // one handle per frame
    NextFrame();
    EXPECT_EQ(Uploads(), std::vector<std::string>{"InitVertexBuffer(ptr, [0, 4], ptr, 2)"});
    // Default flags: the CPU copy went with the upload.
    EXPECT_EQ(buffer->GetData()->GetCpuCopy().GetSize(), 0u);
    EXPECT_TRUE(buffer->Lock(Layout(), kLockRead, 0, -1)->IsEmpty());
    VertexBufferData* before = buffer->GetData();
    lock = buffer->Lock(Layout(), kLockWrite, 0, -1);
    ASSERT_FALSE(lock->IsEmpty());
    EXPECT_NE(buffer->GetData(), before); // copied on write, into zero-filled data
    EXPECT_EQ(lock->GetData()[0], 0);
    buffer->Unlock(lock);
}

TEST_F(GeometryBufferTest, WritesOfOneFrameCoalesceIntoOneUpload)
{
    Ref<VertexBuffer> buffer = VertexBuffer::Create(Layout(), 40);
    buffer->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    buffer->GetResource();
    NextFrame(); // uploads the initial zeros; the data is clean and no longer in flight
    mpDevice->ClearCalls();
    VertexBufferData* data = buffer->GetData();
    for (int32_t first : {0, 20}) {
        VertexBufferLock* lock = buffer->Lock(Layout(), kLockWrite, first, 10);
        ASSERT_FALSE(lock->IsEmpty());
        EXPECT_EQ(buffer->GetData(), data) << "written in place";
        buffer->Unlock(lock);
    }
    buffer->GetResource();
    NextFrame();
    EXPECT_EQ(Uploads(), std::vector<std::string>{"InitVertexBuffer(ptr, [0, 30], ptr, 3)"});
    EXPECT_EQ(buffer->GetData()->GetCpuCopy().GetSize(), 40u * 24u); // kept
}

TEST_F(GeometryBufferTest, AfterTheFirstDrawDisjointWritesWidenThePendingRangeAndOverlapsCopy)
{
    Ref<VertexBuffer> buffer = VertexBuffer::Create(Layout(), 40);
    buffer->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    buffer->GetResource();
    NextFrame();
    VertexBufferData* data = buffer->GetData();
    buffer->Unlock(buffer->Lock(Layout(), kLockWrite, 0, 5));
    mpDevice->ClearCalls();
    buffer->GetResource(); // queues [0, 5) for this frame: the data is in flight
    buffer->Unlock(buffer->Lock(Layout(), kLockWrite, 10, 5));
    EXPECT_EQ(buffer->GetData(), data);
    VertexBufferLock* lock = buffer->Lock(Layout(), kLockWrite, 2, 2);
    EXPECT_NE(buffer->GetData(), data);
    EXPECT_EQ(buffer->GetData()->GetDirty().mCount, 40);
    buffer->Unlock(lock);
    NextFrame();
    EXPECT_EQ(Uploads(), std::vector<std::string>{"InitVertexBuffer(ptr, [0, 15], ptr, 3)"});
}

TEST_F(GeometryBufferTest, DataAnEarlierFrameStillReadsIsNeverWrittenInPlace)
{
    Ref<VertexBuffer> buffer = VertexBuffer::Create(Layout(), 8);
    buffer->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    buffer->GetResource();
    NextFrame();
    VertexBufferData* data = buffer->GetData();
    data->GetInFlight().fetch_add(1); // as while an earlier frame's upload has not executed
    buffer->GetResource();            // this frame's handle, no pending range
    buffer->Unlock(buffer->Lock(Layout(), kLockWrite, 0, 1));
    EXPECT_NE(buffer->GetData(), data);
    data->GetInFlight().fetch_sub(1);
}

TEST_F(GeometryBufferTest, RefusedLocks)
{
    Ref<VertexBuffer> buffer = VertexBuffer::Create(Layout(), 8);
    struct Case
    {
        uint32_t mMode;
        int32_t mFirst, mCount;
    };
    for (const Case& c :
         {Case{kLockRead | kLockWrite, 0, -1}, Case{kLockRead, 0, -1}, Case{kLockWrite, 9, -1}, Case{kLockWrite, 4, 5},
          Case{kLockWrite, -1, 2}, Case{kLockWrite | kLockNewFormat, 0, 4}, Case{kLockRead | kLockNewFormat, 0, 8}}) {
        VertexBufferLock* lock = buffer->Lock(Layout(), c.mMode, c.mFirst, c.mCount);
        EXPECT_TRUE(lock->IsEmpty()) << c.mMode << " " << c.mFirst << " " << c.mCount;
        EXPECT_EQ(lock->mCount, -1);
        EXPECT_FALSE(buffer->IsLocked());
        buffer->Unlock(lock); // does nothing
    }
    // A second lock returns the open record; another buffer's record does not unlock it.
    VertexBufferLock* lock = buffer->Lock(Layout(), kLockWrite, 0, 2);
    EXPECT_EQ(buffer->Lock(Layout(), kLockWrite, 4, 2), lock);
    EXPECT_EQ(lock->mFirst, 0);
    Ref<VertexBuffer> other = VertexBuffer::Create(Layout(), 8);
    VertexBufferLock* otherLock = other->Lock(Layout(), kLockWrite, 0, 1);
    buffer->Unlock(otherLock);
    EXPECT_TRUE(buffer->IsLocked());
    buffer->Unlock(lock);
    other->Unlock(otherLock);
}

TEST_F(GeometryBufferTest, ConvertedLocksPairStreamsByUsageAndLeaveUnpairedOnesAlone)
{
    Ref<VertexBuffer> buffer = VertexBuffer::Create(Layout(), 2);
    buffer->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    VertexBufferLock* lock = buffer->Lock(Layout(), kLockWrite, 0, -1);
    std::memset(lock->GetData(), 0x7F, 48); // colour bytes 0x7F, floats garbage
    buffer->Unlock(lock);

    // Write positions as S16 None and texture coordinates as U8 Normalize; no colour.
    const VertexStream streams[] = {S(U::Position, E::S16, 3), S(U::TexCoord, E::U8, 2, -1)};
    VertexDeclaration* written = VertexDeclaration::Get(streams, 2, 0);
    ASSERT_EQ(written->GetStride(), 12);
    lock = buffer->Lock(written, kLockWrite, 1, 1);
    ASSERT_FALSE(lock->IsEmpty());
    EXPECT_EQ(lock->mBase, 1);
    EXPECT_EQ(lock->mFirst, 0);
    const int16_t position[3] = {-3, 4, 500};
    const uint8_t uv[2] = {255, 0};
    std::memcpy(lock->GetData(), position, 6);
    std::memcpy(lock->GetData() + 8, uv, 2);
    buffer->Unlock(lock);

    const uint8_t* vertex1 = buffer->GetData()->GetCpuCopy().GetData() + 24;
    float floats[5];
    std::memcpy(floats, vertex1, 20);
    EXPECT_EQ(floats[0], -3.0f);
    EXPECT_EQ(floats[1], 4.0f);
    EXPECT_EQ(floats[2], 500.0f);
    EXPECT_EQ(floats[3], 1.0f);
    EXPECT_EQ(floats[4], 0.0f);
    EXPECT_EQ(vertex1[20], 0x7F);                                  // the colour had no source
    EXPECT_EQ(buffer->GetData()->GetCpuCopy().GetData()[0], 0x7F); // vertex 0 untouched

    // Reading converts the other way.
    lock = buffer->Lock(written, kLockRead, 1, 1);
    ASSERT_FALSE(lock->IsEmpty());
    int16_t readBack[3];
    std::memcpy(readBack, lock->GetData(), 6);
    EXPECT_EQ(readBack[2], 500);
    EXPECT_EQ(lock->GetData()[8], 255);
    buffer->Unlock(lock);
}

TEST_F(GeometryBufferTest, NewFormatReplacesTheDataAndTheDeclaration)
{
    Ref<VertexBuffer> buffer = VertexBuffer::Create(Layout(), 3);
    const VertexStream streams[] = {S(U::Position, E::F32, 2)};
    VertexDeclaration* flat = VertexDeclaration::Get(streams, 1, 0);
    VertexBufferLock* lock = buffer->Lock(flat, kLockWrite | kLockNewFormat, 0, 3);
    ASSERT_FALSE(lock->IsEmpty());
    EXPECT_TRUE(lock->mSharedView);
    buffer->Unlock(lock);
    EXPECT_EQ(buffer->GetVertexDeclaration(), flat);
    EXPECT_EQ(buffer->GetData()->GetDeclaration(), flat);
    EXPECT_EQ(buffer->GetData()->GetCpuCopy().GetSize(), 3u * 8u);
}

TEST_F(GeometryBufferTest, TransientBuffersUploadFrameMemoryOncePerFrame)
{
    Ref<VertexBuffer> buffer = VertexBuffer::CreateTransient(Layout());
    EXPECT_TRUE(buffer->Lock(Layout(), kLockWrite, 0, -1)->IsEmpty());
    EXPECT_TRUE(buffer->Lock(Layout(), kLockWrite | kLockRead, 0, 4)->IsEmpty());
    EXPECT_TRUE(buffer->Lock(Layout(), kLockWrite, 1, 4)->IsEmpty());
    EXPECT_EQ(buffer->GetResource(), nullptr);

    VertexBufferLock* lock = buffer->Lock(Layout(), kLockWrite, 0, 10);
    ASSERT_FALSE(lock->IsEmpty());
    EXPECT_EQ(lock->mMode, kLockWrite | kLockTransient);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lock->GetData()) % 64, 0u);
    BufferHandle* handle = buffer->GetResource();
    ASSERT_NE(handle, nullptr);
    buffer->Unlock(lock, 5);
    EXPECT_EQ(buffer->GetResource(), handle);
    NextFrame();
    EXPECT_EQ(Uploads("UploadVertexBuffer"), std::vector<std::string>{"UploadVertexBuffer(0, ptr, 120)"});
    EXPECT_EQ(buffer->GetResource(), nullptr); // not written this frame
}

TEST_F(GeometryBufferTest, IndexBuffersUploadWrittenRanges)
{
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    Ref<IndexBuffer> quad = IndexBuffer::CreateFromIndices(6, int32_t(E::U16), indices);
    EXPECT_EQ(quad->GetFlags(), uint32_t(kBufferDefaultFlags));
    EXPECT_EQ(quad->GetData()->GetDirty().mCount, 6);
    Ref<IndexBuffer> clean = IndexBuffer::Create(36, int32_t(E::U16));
    EXPECT_EQ(clean->GetData()->GetDirty().mCount, 0);
    NextFrame();
    mpDevice->ClearCalls();
    EXPECT_NE(quad->GetResource(), nullptr);
    EXPECT_NE(clean->GetResource(), nullptr);
    NextFrame();
    EXPECT_EQ(Uploads("InitIndexBuffer"), std::vector<std::string>{"InitIndexBuffer(ptr, [0, 6], 2)"});
    EXPECT_EQ(quad->GetData()->GetCpuCopy().GetSize(), 0u);

    Ref<IndexBuffer> kept = IndexBuffer::Create(40, int32_t(E::U32));
    kept->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    IndexBufferData* data = kept->GetData();
    IndexBufferLock* lock = kept->Lock(kLockWrite, 10, 10);
    ASSERT_FALSE(lock->IsEmpty());
    EXPECT_EQ(lock->mFirst, 10);
    kept->Unlock(lock);
    EXPECT_EQ(kept->GetData(), data);
    EXPECT_EQ(data->GetDirty().mFirst, 10);
    EXPECT_EQ(data->GetDirty().mCount, 10);

    // Read locks need the CPU copy kept; transient locks take neither -1, reads nor an offset.
    EXPECT_TRUE(quad->Lock(kLockRead, 0, -1)->IsEmpty());
    EXPECT_TRUE(quad->Lock(kLockRead | kLockWrite, 0, -1)->IsEmpty());
    Ref<IndexBuffer> transient = IndexBuffer::CreateTransient(int32_t(E::U16));
    EXPECT_TRUE(transient->Lock(kLockWrite, 0, -1)->IsEmpty());
    EXPECT_TRUE(transient->Lock(kLockRead, 0, 3)->IsEmpty());
    EXPECT_TRUE(transient->Lock(kLockWrite, 5, 3)->IsEmpty());
    lock = transient->Lock(kLockWrite, 0, 3);
    ASSERT_FALSE(lock->IsEmpty());
    transient->Unlock(lock);
    EXPECT_NE(transient->GetResource(), nullptr);
    NextFrame();
    EXPECT_THAT(Uploads("UploadIndexBuffer"), Contains("UploadIndexBuffer(0, ptr, 6)"));
}

TEST_F(GeometryBufferTest, CombinedBuffersNumberEveryStreamAndDrawInstances)
{
    const VertexStream five[] = {S(U::Position, E::F32, 3), S(U::Normal, E::F32, 3), S(U::TexCoord, E::F32, 2),
                                 S(U::Color, E::U8, 4), S(U::Tangent, E::F32, 3)};
    VertexStream offset = S(U::TexCoord, E::F32, 4);
    offset.mIndex = 1;
    Ref<VertexBuffer> mesh = VertexBuffer::Create(VertexDeclaration::Get(five, 5, 0), 3);
    Ref<VertexBuffer> instances = VertexBuffer::Create(VertexDeclaration::Get(&offset, 1, 0), 2);
    Ref<MultipleVertexBuffers> both(new MultipleVertexBuffers({{mesh, 0}, {instances, 1}}));
    const VertexDeclaration* combined = both->GetDeclaration();
    ASSERT_EQ(combined->GetStreamCount(), 6);
    std::vector<uint32_t> numbers;
    for (int32_t i = 0; i < 6; ++i) {
        numbers.push_back(combined->GetStream(i).mBuffer & VertexStream::kBufferIndexMask);
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    const VertexStream* last = combined->FindStream(int32_t(U::TexCoord), 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->mBuffer, 5u | VertexStream::kPerInstanceBit);

    MultipleVertexBuffers::Handle* handle = both->GetResource(nullptr, 7);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->mInstanceCount, 7);
    EXPECT_EQ(handle->mpMembers[1]->mFlags & MultipleVertexBuffers::kHandlePerInstance,
              MultipleVertexBuffers::kHandlePerInstance);
    EXPECT_EQ(both->GetResource(nullptr, 7), handle); // cached for the frame
    const uint32_t offsets[2] = {0, 1};
    MultipleVertexBuffers::Handle* withOffsets = both->GetResource(offsets, 7);
    EXPECT_NE(withOffsets, handle);
    EXPECT_EQ(withOffsets->mpOffsets[1], 1u);
}

// On the render thread a handle comes with its pending range uploaded inside the calling command,
// not a frame later.
TEST(GeometryBufferRenderThread, RenderThreadResourcesUploadPendingChangesAtOnce)
{
    auto* device = new NullRendererAPI();
    test::RendererHarness harness;
    harness.Start(device, RendererThreadMode::RenderThread);
    Ref<VertexBuffer> vertices = VertexBuffer::Create(Layout(), 40);
    vertices->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    Ref<IndexBuffer> indices = IndexBuffer::Create(30, int32_t(E::U16));
    indices->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    Ref<VertexBuffer> untracked = VertexBuffer::Create(Layout(), 8);
    untracked->SetFlags(kBufferKeepCpuCopy);
    test::RendererHarness::Frame([&] {
        vertices->GetResource();
        indices->GetResource();
    });
    test::RendererHarness::Frame([] {});
    Renderer::WaitForRenderIdle();
    device->ClearCalls();
    std::vector<std::string> during;
    // What the handles say, read inside the command (they live in the frame's scratch memory).
    struct Seen
    {
        bool mMade = false;
        const void* mpData = nullptr;
        int32_t mCount = 0;
        const void* mpDeclaration = nullptr;
    };
    Seen seen[4];
    bool distinct = false;
    test::RendererHarness::Frame([&] {
        vertices->Unlock(vertices->Lock(Layout(), kLockWrite, 4, 3));
        indices->Unlock(indices->Lock(kLockWrite, 6, 9));
        untracked->Unlock(untracked->Lock(Layout(), kLockWrite, 0, 2));
        Renderer::EnqueueRenderCommand([&] {
            BufferHandle* handles[4] = {vertices->GetRenderThreadResource(), vertices->GetRenderThreadResource(),
                                        indices->GetRenderThreadResource(), untracked->GetRenderThreadResource()};
            during = device->GetCalls();
            distinct = handles[0] != handles[1];
            for (int i = 0; i < 4; ++i) {
                if (handles[i] != nullptr) {
                    seen[i] = {true, handles[i]->mpData, handles[i]->mCount, handles[i]->mpDeclaration};
                }
            }
        });
    });
    Renderer::WaitForRenderIdle();
    EXPECT_EQ(Matching(during, "InitVertexBuffer"), std::vector<std::string>{"InitVertexBuffer(ptr, [4, 3], ptr, 3)"});
    EXPECT_EQ(Matching(during, "InitIndexBuffer"), std::vector<std::string>{"InitIndexBuffer(ptr, [6, 9], 3)"});
    EXPECT_EQ(Matching(device->GetCalls(), "Init"), Matching(during, "Init")); // nothing sent twice
    EXPECT_TRUE(seen[0].mMade && seen[1].mMade && seen[2].mMade && seen[3].mMade);
    EXPECT_TRUE(distinct); // not cached per frame
    EXPECT_EQ(seen[0].mpData, vertices->GetData());
    EXPECT_EQ(seen[0].mCount, 40);
    EXPECT_EQ(seen[0].mpDeclaration, static_cast<const void*>(Layout()));
    EXPECT_EQ(seen[2].mpData, indices->GetData());
    EXPECT_EQ(seen[2].mCount, 30);
    EXPECT_EQ(vertices->GetData()->GetDirty().mCount, 0);
    EXPECT_EQ(untracked->GetData()->GetDirty().mCount, 8); // without upload-changes nothing is sent
    harness.Stop();
}

TEST(IndexBufferSizes, BytesPerIndexByType)
{
    EXPECT_EQ(GetIndexSize(int32_t(E::U16)), 2);
    EXPECT_EQ(GetIndexSize(int32_t(E::U32)), 4);
    EXPECT_EQ(GetIndexSize(int32_t(E::UNDEFINED)), 1);
    EXPECT_EQ(GetIndexSize(int32_t(E::U8)), 0);
    EXPECT_EQ(GetIndexSize(int32_t(E::S32)), 0);
    EXPECT_EQ(GetIndexSize(-1), 0);
}

TEST(IndexBufferSizes, CompressedStoredBytesCountOnlyOnceTheyDecode)
{
    std::vector<uint8_t> raw(240);
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] = uint8_t(i);
    }
    const CompressedBuffer packed(raw.data(), uint32_t(raw.size()), CompressionKind::LZ4);
    ASSERT_EQ(packed.GetCompressionKind(), uint32_t(CompressionKind::LZ4));
    Ref<VertexBuffer> vertices(new VertexBuffer(Layout(), packed, kBufferKeepCpuCopy | kBufferUploadChanges));
    EXPECT_EQ(vertices->GetVertexCount(), 10);
    VertexBufferLock* lock = vertices->Lock(Layout(), kLockRead, 9, 1);
    ASSERT_FALSE(lock->IsEmpty());
    EXPECT_EQ(lock->GetData()[9 * 24], 216);
    vertices->Unlock(lock);

    // A header claiming far more than its payload holds: nothing is sized by the claim.
    std::vector<uint8_t> forged(packed.GetStorage()->begin(), packed.GetStorage()->end());
    const uint32_t claim = 0x40000000;
    std::memcpy(forged.data() + 4, &claim, 4);
    const CompressedBuffer lying(forged.data(), uint32_t(forged.size()), nullptr, true);
    EXPECT_EQ(lying.GetSize(), claim);
    EXPECT_EQ(Ref<VertexBuffer>(new VertexBuffer(Layout(), lying, 0))->GetVertexCount(), 0);
    EXPECT_EQ(IndexBuffer::CreateFromData(1 << 28, int32_t(E::U16), lying)->GetIndexCount(), 0);
    EXPECT_EQ(IndexBuffer::CreateFromData(120, int32_t(E::U16), packed)->GetIndexCount(), 120);
}

TEST(IndexBufferSizes, StoredBytesShorterThanTheCountAreNeverReadPast)
{
    const uint16_t three[3] = {1, 2, 3};
    Ref<IndexBuffer> buffer =
        IndexBuffer::CreateFromData(100, int32_t(E::U16), CompressedBuffer(three, 6, nullptr, false));
    EXPECT_EQ(buffer->GetIndexCount(), 3);
    EXPECT_TRUE(buffer->Lock(kLockWrite, 0, 4)->IsEmpty());
}

} // namespace
} // namespace zq::vireo

namespace zq::vireo {
namespace {

// Keeps a device-side copy of each vertex buffer's bytes, built only from uploads.
class ShadowDevice : public NullRendererAPI
{
public:
    void InitVertexBuffer(VertexBufferData* data, const int32_t* range, const uint8_t* source, uint32_t flags) override
    {
        NullRendererAPI::InitVertexBuffer(data, range, source, flags);
        const size_t stride = size_t(data->GetStride());
        std::vector<uint8_t>& shadow = mShadow[data->GetOwner()];
        shadow.resize(size_t(data->GetCount()) * stride);
        if (source != nullptr) {
            std::memcpy(shadow.data() + size_t(range[0]) * stride, source, size_t(range[1]) * stride);
        }
    }
    // Render side writes, the test reads once the render side is idle.
    std::map<VertexBuffer*, std::vector<uint8_t>> mShadow;
};

// The update thread writes while the render thread uploads earlier frames: uploads never see a
// half-written range and the device ends with the buffer's final bytes.
TEST(GeometryBufferConcurrency, UploadsMatchTheBufferWhileTheRenderThreadReplays)
{
    auto* device = new ShadowDevice();
    test::RendererHarness harness;
    harness.Start(device, RendererThreadMode::RenderThread);
    const VertexStream streams[] = {S(U::Position, E::F32, 4)};
    VertexDeclaration* layout = VertexDeclaration::Get(streams, 1, 0);
    Ref<VertexBuffer> buffer = VertexBuffer::Create(layout, 64);
    buffer->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    for (int32_t frame = 0; frame < 300; ++frame) {
        test::RendererHarness::Frame([&] {
            for (int32_t pass = 0; pass < 3; ++pass) {
                const int32_t first = (frame * 7 + pass * 13) % 60;
                VertexBufferLock* lock = buffer->Lock(layout, kLockWrite, first, 4);
                ASSERT_FALSE(lock->IsEmpty());
                float* out = reinterpret_cast<float*>(lock->GetData() + size_t(lock->mFirst) * 16);
                for (int32_t i = 0; i < 16; ++i) {
                    out[i] = float(frame * 100 + pass);
                }
                buffer->Unlock(lock);
                if (pass == 0) {
                    buffer->GetResource();
                }
            }
        });
    }
    test::RendererHarness::Frame([&] { buffer->GetResource(); });
    Renderer::WaitForRenderIdle(); // the device (owned by the renderer) is read before it stops
    const CompressedBuffer& cpu = buffer->GetData()->GetCpuCopy();
    const std::vector<uint8_t> shadow = device->mShadow[buffer.Get()];
    harness.Stop();
    ASSERT_EQ(shadow.size(), cpu.GetSize());
    EXPECT_EQ(std::memcmp(shadow.data(), cpu.GetData(), shadow.size()), 0);
}

// Shutting down straight after the last frame was handed over, with the render thread still
// replaying (or already through), returns: the last frame runs and the thread is joined.
TEST(GeometryBufferConcurrency, ShutdownRightAfterTheLastFrameReturns)
{
    for (int32_t round = 0; round < 20; ++round) {
        test::RendererHarness harness;
        harness.Start(new ShadowDevice(), RendererThreadMode::RenderThread);
        const VertexStream streams[] = {S(U::Position, E::F32, 4)};
        Ref<VertexBuffer> buffer = VertexBuffer::Create(VertexDeclaration::Get(streams, 1, 0), 64);
        buffer->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
        for (int32_t frame = 0; frame < 20 + round; ++frame) {
            test::RendererHarness::Frame([&] {
                VertexBufferLock* lock = buffer->Lock(buffer->GetData()->GetDeclaration(), kLockWrite, frame % 60, 4);
                ASSERT_FALSE(lock->IsEmpty());
                buffer->Unlock(lock);
                buffer->GetResource();
            });
        }
        harness.Stop();
    }
}

} // namespace
} // namespace zq::vireo
