// The value stores of system uniforms: per-draw captures, pooled single values and empty descriptions.
#pragma once

#include "zq/vireo/SystemUniform.h"
#include "zq/vireo/UniformAccessPolicy.h"

#include <cstdint>
#include <vector>

namespace zq::vireo {

// Render thread only. A storage lays its values out in the block layout of its access policy
// so a back end uploads them unchanged. Source values: one float, two floats or one int as 4,
// 8, 4 bytes; three floats as 16 bytes; format 26 as three 16-byte columns; 27 and 31 as 48
// and 64 bytes; texture references as one 32-bit handle each.
class SystemUniformStorage
{
public:
    explicit SystemUniformStorage(const SystemUniformDesc& desc);
    virtual ~SystemUniformStorage();
    SystemUniformStorage(const SystemUniformStorage&) = delete;
    SystemUniformStorage& operator=(const SystemUniformStorage&) = delete;

    // Stores count elements from values; the base stores nothing and returns 0xFFFFFFFF.
    virtual uint32_t Set(const void* values, int32_t count, int32_t argument);
    virtual void BeginFrame();
    virtual void EndFrame();

    const SystemUniformDesc& GetDesc() const { return mDesc; }
    SystemUniformDesc& GetDesc() { return mDesc; }
    // Pooled: the value; capture: entry 0; empty: 64 zero bytes.
    const uint8_t* GetData() const { return mpData; }
    uint32_t GetValueSize() const { return mValueSize; }
    int32_t GetStride() const { return mStride; }
    // Pooled: Set calls so far. Capture: the entry written last.
    uint32_t GetVersion() const { return mVersion; }
    uint32_t GetLastIndex() const { return mVersion; }
    // Capture: entries this frame. Pooled: the value's offset in the shared pool.
    uint32_t GetCount() const { return mCount; }
    uint32_t GetPoolOffset() const { return mCount; }
    // Capture entry k (valid until the next Set of this storage).
    const uint8_t* GetEntry(uint32_t k) const { return mpData + static_cast<size_t>(k) * static_cast<size_t>(mStride); }

    // The process-wide block of 64 zero bytes.
    static const uint8_t* GetZeroBlock();

protected:
    SystemUniformDesc mDesc;
    uint8_t* mpData;
    uint32_t mValueSize = 0;
    int32_t mStride = 0;
    uint32_t mVersion = 0;
    uint32_t mCount = 0;
};

class SystemUniformStorageEmpty final : public SystemUniformStorage
{
public:
    using SystemUniformStorage::SystemUniformStorage;
    uint32_t Set(const void* values, int32_t count, int32_t argument) override;
};

// How the elements of one data format are written under one access policy.
struct SystemUniformElementLayout
{
    uint32_t mSourceStride; // bytes per source element
    uint32_t mBlockStride;  // bytes between block elements
    uint32_t mWriteSize;    // bytes written per element
    bool mPackedMatrix3;    // nine packed floats from three 16-byte columns
    bool mTexture;          // a TextureElement from a 32-bit handle
    uint32_t mValueSize;
    uint32_t mAlignment;
};

template <class Access>
SystemUniformElementLayout GetSystemUniformElementLayout(int32_t format, int32_t arrayCount);

// Every value set during a frame is a new entry with its own index.
template <class Access, int32_t Format>
class SystemUniformStorageCapture final : public SystemUniformStorage
{
public:
    explicit SystemUniformStorageCapture(const SystemUniformDesc& desc);
    // Appends an entry; returns its index. With fewer elements than the array holds, or a
    // nonzero copy flag, the entry starts as a copy of the previous one.
    uint32_t Set(const void* values, int32_t count, int32_t copyFlag) override;
    // Entry 0 exists (zeros on first use, else the last value of the previous frame).
    void BeginFrame() override;
    // Carries the frame's last value into entry 0.
    void EndFrame() override;

private:
    void Grow(size_t wanted);

    SystemUniformElementLayout mLayout;
    std::vector<uint8_t> mEntries;
};

// The common part of pooled storages: one slice of the process-wide pool.
class SystemUniformStoragePooledBase : public SystemUniformStorage
{
public:
    SystemUniformStoragePooledBase(const SystemUniformDesc& desc, uint32_t valueSize, uint32_t alignment);
    ~SystemUniformStoragePooledBase() override;

    // The pool's bytes and the storages in it, in creation order.
    static const std::vector<uint8_t>& GetPool();
    static const std::vector<SystemUniformStoragePooledBase*>& GetPooledStorages();

private:
    static void RefreshDataPointers();
};

template <class Access, int32_t Format>
class SystemUniformStoragePooled final : public SystemUniformStoragePooledBase
{
public:
    explicit SystemUniformStoragePooled(const SystemUniformDesc& desc);
    // Writes the elements at positions first, first + 1, ... (texture formats from 0); returns
    // the version before the call.
    uint32_t Set(const void* values, int32_t count, int32_t first) override;

private:
    SystemUniformElementLayout mLayout;
};

// The storage a runtime of access policy Access creates for desc: by data format and the id's
// behaviour; null for formats no storage serves.
template <class Access>
SystemUniformStorage* CreateSystemUniformStorage(const SystemUniformDesc& desc);

} // namespace zq::vireo
