// Capture, pooled and empty system-uniform storages and their element layouts.
#include "zq/vireo/SystemUniformStorage.h"

#include "zq/Assert.h"
#include "zq/vireo/shadercore/DataFormat.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zq::vireo {
namespace {

using shadercore::DataFormat;

alignas(16) const uint8_t kZeroBlock[64] = {};

// The shared pool. A CompressedBuffer used uncompressed in the engine; a byte vector here.
std::vector<uint8_t>& Pool()
{
    static std::vector<uint8_t> pool;
    return pool;
}

std::vector<SystemUniformStoragePooledBase*>& PooledList()
{
    static std::vector<SystemUniformStoragePooledBase*> list;
    return list;
}

// Capture indices are 16 bits wide.
constexpr uint32_t kMaxCaptureEntries = 65536;

uint32_t RoundUp(uint32_t value, uint32_t alignment)
{
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

void WriteElements(const SystemUniformElementLayout& layout, uint8_t* block, const void* values, int32_t first,
                   int32_t n)
{
    const auto* source = static_cast<const uint8_t*>(values);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* d = block + static_cast<size_t>(first + i) * layout.mBlockStride;
        const uint8_t* s = source + static_cast<size_t>(i) * layout.mSourceStride;
        if (layout.mTexture) {
            TextureElement element{-1, 0};
            std::memcpy(&element.mTexture, s, 4);
            std::memcpy(d, &element, sizeof(element));
        } else if (layout.mPackedMatrix3) {
            for (size_t column = 0; column < 3; ++column) {
                std::memcpy(d + column * 12, s + column * 16, 12);
            }
        } else {
            std::memcpy(d, s, layout.mWriteSize);
        }
    }
}

// Elements a Set writes: the given count for arrays (at least 1), else 1; never more than the
// array holds.
int32_t ElementsToWrite(int32_t arrayCount, int32_t count)
{
    const int32_t room = std::max(arrayCount, 1);
    const int32_t n = arrayCount > 0 ? std::max(count, 1) : 1;
    return std::min(n, room);
}

} // namespace

template <class Access>
SystemUniformElementLayout GetSystemUniformElementLayout(int32_t format, int32_t arrayCount)
{
    using Strides = UniformStrides<Access>;
    constexpr bool kMetal = std::is_same_v<Access, UniformAccessMetal>;
    MemberLayout member;
    if constexpr (std::is_same_v<Access, UniformAccessGL140>) {
        member = shadercore::GetUniformLayoutStd140(format, arrayCount);
    } else if constexpr (kMetal) {
        member = shadercore::GetUniformLayoutMetal(format, arrayCount);
    } else {
        member = shadercore::GetUniformLayoutTight(format, arrayCount);
    }
    SystemUniformElementLayout layout{};
    layout.mValueSize = static_cast<uint32_t>(member.mSize);
    layout.mAlignment = static_cast<uint32_t>(member.mAlignment);
    switch (format) {
    case DataFormat::Half:
    case DataFormat::Float:
    case DataFormat::Int:
        layout.mSourceStride = 4;
        layout.mWriteSize = 4;
        layout.mBlockStride = Strides::kScalar;
        break;
    case DataFormat::Half2:
    case DataFormat::Float2:
        layout.mSourceStride = 8;
        layout.mWriteSize = 8;
        layout.mBlockStride = Strides::kVec2;
        break;
    case DataFormat::Half3:
    case DataFormat::Float3:
        layout.mSourceStride = 16;
        layout.mWriteSize = kMetal ? 16 : 12;
        layout.mBlockStride = Strides::kVec3;
        break;
    case DataFormat::Half4:
    case DataFormat::Float4:
        layout.mSourceStride = 16;
        layout.mWriteSize = 16;
        layout.mBlockStride = 16;
        break;
    case DataFormat::Half3x3:
    case DataFormat::Float3x3:
        layout.mSourceStride = 48;
        layout.mPackedMatrix3 = Strides::kPacked;
        layout.mWriteSize = Strides::kPacked ? 36 : 48;
        layout.mBlockStride = Strides::kMat3;
        break;
    case DataFormat::Float4x3:
        layout.mSourceStride = 48;
        layout.mWriteSize = 48;
        layout.mBlockStride = 48;
        break;
    case DataFormat::Half4x4:
    case DataFormat::Float4x4:
        layout.mSourceStride = 64;
        layout.mWriteSize = 64;
        layout.mBlockStride = 64;
        break;
    default:
        if (shadercore::IsTextureFormat(format)) {
            layout.mSourceStride = 4;
            layout.mWriteSize = 8;
            layout.mBlockStride = 8;
            layout.mTexture = true;
        }
        break;
    }
    return layout;
}

// ---- Base and empty ----

SystemUniformStorage::SystemUniformStorage(const SystemUniformDesc& desc)
    : mDesc(desc), mpData(const_cast<uint8_t*>(kZeroBlock))
{}

SystemUniformStorage::~SystemUniformStorage() = default;

uint32_t SystemUniformStorage::Set(const void*, int32_t, int32_t)
{
    return 0xFFFFFFFF;
}

void SystemUniformStorage::BeginFrame() {}
void SystemUniformStorage::EndFrame() {}

const uint8_t* SystemUniformStorage::GetZeroBlock()
{
    return kZeroBlock;
}

uint32_t SystemUniformStorageEmpty::Set(const void*, int32_t, int32_t)
{
    return 0;
}

// ---- Capture ----

template <class Access, int32_t Format>
SystemUniformStorageCapture<Access, Format>::SystemUniformStorageCapture(const SystemUniformDesc& desc)
    : SystemUniformStorage(desc), mLayout(GetSystemUniformElementLayout<Access>(Format, desc.mArrayCount))
{
    mValueSize = mLayout.mValueSize;
    mStride = static_cast<int32_t>(RoundUp(mLayout.mValueSize, mLayout.mAlignment));
}

template <class Access, int32_t Format>
void SystemUniformStorageCapture<Access, Format>::Grow(size_t wanted)
{
    if (mEntries.size() < wanted) {
        const size_t floor = std::max<size_t>(static_cast<size_t>(mStride), 256);
        mEntries.resize(std::max({floor, mEntries.size() * 2, wanted}), 0);
    }
    mpData = mEntries.data();
}

template <class Access, int32_t Format>
uint32_t SystemUniformStorageCapture<Access, Format>::Set(const void* values, int32_t count, int32_t copyFlag)
{
    const size_t stride = static_cast<size_t>(mStride);
    // A 16-bit index cannot name more entries: past the limit the last entry is rewritten.
    const uint32_t index = std::min(mCount, kMaxCaptureEntries - 1);
    Grow(stride * (static_cast<size_t>(index) + 1));
    uint8_t* entry = mpData + static_cast<size_t>(index) * stride;
    const int32_t room = std::max(mDesc.mArrayCount, 1);
    const int32_t n = ElementsToWrite(mDesc.mArrayCount, count);
    if (n != room || copyFlag != 0) {
        if (index > 0) {
            std::memmove(entry, entry - stride, stride);
        }
        WriteElements(mLayout, entry, values, 0, n);
    } else {
        WriteElements(mLayout, entry, values, 0, room);
    }
    mVersion = index;
    mCount = index + 1;
    return index;
}

template <class Access, int32_t Format>
void SystemUniformStorageCapture<Access, Format>::BeginFrame()
{
    if (mEntries.size() < static_cast<size_t>(mStride) || mEntries.empty()) {
        Grow(static_cast<size_t>(mStride));
        std::memset(mpData, 0, static_cast<size_t>(mStride));
    }
    mpData = mEntries.data();
    mCount = 1;
}

template <class Access, int32_t Format>
void SystemUniformStorageCapture<Access, Format>::EndFrame()
{
    if (mCount >= 2) {
        std::memcpy(mpData, mpData + static_cast<size_t>(mCount - 1) * static_cast<size_t>(mStride),
                    static_cast<size_t>(mStride));
    }
}

// ---- Pooled ----

SystemUniformStoragePooledBase::SystemUniformStoragePooledBase(const SystemUniformDesc& desc, uint32_t valueSize,
                                                               uint32_t alignment)
    : SystemUniformStorage(desc)
{
    mValueSize = valueSize;
    mStride = static_cast<int32_t>(valueSize);
    std::vector<uint8_t>& pool = Pool();
    const uint32_t offset = RoundUp(static_cast<uint32_t>(pool.size()), alignment);
    pool.resize(static_cast<size_t>(offset) + valueSize, 0);
    mCount = offset;
    PooledList().push_back(this);
    RefreshDataPointers();
    std::memset(mpData, 0, valueSize);
}

SystemUniformStoragePooledBase::~SystemUniformStoragePooledBase()
{
    // The slice stays in the pool (it only grows); the list forgets this storage.
    std::erase(PooledList(), this);
}

void SystemUniformStoragePooledBase::RefreshDataPointers()
{
    std::vector<uint8_t>& pool = Pool();
    for (SystemUniformStoragePooledBase* storage : PooledList()) {
        storage->mpData = pool.data() + storage->mCount;
    }
}

const std::vector<uint8_t>& SystemUniformStoragePooledBase::GetPool()
{
    return Pool();
}

const std::vector<SystemUniformStoragePooledBase*>& SystemUniformStoragePooledBase::GetPooledStorages()
{
    return PooledList();
}

template <class Access, int32_t Format>
SystemUniformStoragePooled<Access, Format>::SystemUniformStoragePooled(const SystemUniformDesc& desc)
    : SystemUniformStoragePooledBase(desc, GetSystemUniformElementLayout<Access>(Format, desc.mArrayCount).mValueSize,
                                     GetSystemUniformElementLayout<Access>(Format, desc.mArrayCount).mAlignment),
      mLayout(GetSystemUniformElementLayout<Access>(Format, desc.mArrayCount))
{}

template <class Access, int32_t Format>
uint32_t SystemUniformStoragePooled<Access, Format>::Set(const void* values, int32_t count, int32_t first)
{
    const uint32_t before = mVersion;
    const int32_t room = std::max(mDesc.mArrayCount, 1);
    const int32_t start = mLayout.mTexture ? 0 : std::clamp(first, 0, room);
    // Elements past the array's room are never written, whatever the first element.
    const int32_t n = std::min(ElementsToWrite(mDesc.mArrayCount, count), room - start);
    WriteElements(mLayout, mpData, values, start, n);
    ++mVersion;
    return before;
}

// ---- Factory ----

namespace {

template <class Access, int32_t Format>
SystemUniformStorage* CreateFor(const SystemUniformDesc& desc)
{
    switch (GetSystemUniformBehaviour(desc.mId)) {
    case SystemUniformBehaviour::DrawCapture:
        return new SystemUniformStorageCapture<Access, Format>(desc);
    case SystemUniformBehaviour::SingleInstance:
        return new SystemUniformStoragePooled<Access, Format>(desc);
    default:
        return new SystemUniformStorageEmpty(desc);
    }
}

} // namespace

template <class Access>
SystemUniformStorage* CreateSystemUniformStorage(const SystemUniformDesc& desc)
{
    // Half formats share the float classes and keep their own format in the description.
    switch (desc.mDataFormat & 0xFFFF) {
    case DataFormat::Half:
    case DataFormat::Float:
        return CreateFor<Access, DataFormat::Float>(desc);
    case DataFormat::Half2:
    case DataFormat::Float2:
        return CreateFor<Access, DataFormat::Float2>(desc);
    case DataFormat::Half3:
    case DataFormat::Float3:
        return CreateFor<Access, DataFormat::Float3>(desc);
    case DataFormat::Half4:
    case DataFormat::Float4:
        return CreateFor<Access, DataFormat::Float4>(desc);
    case DataFormat::Float3x3:
        return CreateFor<Access, DataFormat::Float3x3>(desc);
    case DataFormat::Float4x3:
        return CreateFor<Access, DataFormat::Float4x3>(desc);
    case DataFormat::Float4x4:
        return CreateFor<Access, DataFormat::Float4x4>(desc);
    case DataFormat::Int:
        return CreateFor<Access, DataFormat::Int>(desc);
    case DataFormat::Sampler2DHalf:
        return CreateFor<Access, DataFormat::Sampler2DHalf>(desc);
    case DataFormat::Sampler2DDepthHalf:
        return CreateFor<Access, DataFormat::Sampler2DDepthHalf>(desc);
    case DataFormat::SamplerCubeHalf:
        return CreateFor<Access, DataFormat::SamplerCubeHalf>(desc);
    case DataFormat::Sampler2DFloat:
        return CreateFor<Access, DataFormat::Sampler2DFloat>(desc);
    case DataFormat::Sampler2DDepthFloat:
        return CreateFor<Access, DataFormat::Sampler2DDepthFloat>(desc);
    case DataFormat::SamplerCubeFloat:
        return CreateFor<Access, DataFormat::SamplerCubeFloat>(desc);
    default:
        return nullptr;
    }
}

template SystemUniformElementLayout GetSystemUniformElementLayout<UniformAccessGL140>(int32_t, int32_t);
template SystemUniformElementLayout GetSystemUniformElementLayout<UniformAccessGLGeneric>(int32_t, int32_t);
template SystemUniformElementLayout GetSystemUniformElementLayout<UniformAccessMetal>(int32_t, int32_t);
template SystemUniformStorage* CreateSystemUniformStorage<UniformAccessGL140>(const SystemUniformDesc&);
template SystemUniformStorage* CreateSystemUniformStorage<UniformAccessGLGeneric>(const SystemUniformDesc&);
template SystemUniformStorage* CreateSystemUniformStorage<UniformAccessMetal>(const SystemUniformDesc&);

} // namespace zq::vireo
