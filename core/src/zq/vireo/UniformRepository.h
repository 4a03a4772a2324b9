// Named uniform values: their descriptors, the back end's storage for them and the mask of changed ones.
#pragma once

#include "zq/RefCounted.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zq::vireo {

struct UniformDescriptor
{
    std::string mName;
    int16_t mFormat = 0;                  // shadercore::DataFormat
    int32_t mShaderType = 0;              // ShaderType, derived from the format
    uint32_t mOrdinalAndCount = 1u << 16; // bits 8-15 declaration ordinal, 16-31 array count
    int16_t mOffset = -1;                 // inside its storage block; -1 until laid out
    uint8_t mPerInstance = 0;

    uint32_t GetCount() const { return std::max<uint32_t>(mOrdinalAndCount >> 16, 1); }
};

// What the layout step found; the repository reads the per-instance size and the total size.
struct UniformLayout
{
    uint16_t mInstanceSize = 0;
    uint16_t mInstanceTextureOffset = 0;
    uint16_t mInstanceTextureCount = 0;
    uint16_t mInstanceValueCount = 0;
    uint16_t mInstanceEnd = 0;
    uint16_t mSharedSize = 0;
    uint16_t mSharedTextureOffset = 0;
    uint16_t mSharedTextureCount = 0;
    uint16_t mSharedValueCount = 0;
    uint16_t mTotalSize = 0;
};

struct UniformHandle
{
    int32_t mIndex = -1;
    uint64_t mReserved = 0;
};

// The ShaderType of a data format (Unknown for bool and unlisted formats).
int32_t GetUniformShaderType(int32_t format);
// Components of a format: columns x rows for half and float formats, 1-4 for int, uint and
// bool, 0 for none and samplers.
int32_t GetUniformElementCount(int32_t format);
// Descriptor order: per-instance first, textures last, more components first, then by name.
bool UniformDescriptorLess(const UniformDescriptor& a, const UniformDescriptor& b);
// Lays a sorted list out with the active access policy (std140 without one): per-instance
// values first, then the shared ones.
UniformLayout LayoutUniformDescriptors(std::vector<UniformDescriptor>& descriptors);
// The layout id of a list's name signature: ids 1, 2, ... in order of first appearance. Not
// locked: bindings that register run on one thread at a time.
int32_t RegisterUniformSignature(const std::vector<UniformDescriptor>& descriptors);
// Whether the texture's format has capability bit 5 (depth-sampler uniforms need it); an
// unresolved handle stands for the default RGBA texture.
bool TextureHandleHasFormatFlag(uint32_t textureHandle);

// Not locked: one thread at a time writes a repository. Values are written only through the
// active uniform access policy; a setter that cannot apply (absent uniform, wrong format, an
// array uniform) writes nothing and leaves the dirty mask as it was.
class UniformRepository
{
public:
    static constexpr uint16_t kOwned = 2;
    static constexpr uint16_t kBorrowed = 3;
    static constexpr uint16_t kNoInstanceBlock = 0;
    static constexpr uint16_t kInstanceCopied = 1;
    static constexpr uint16_t kInstanceOwned = 2;
    static constexpr uint16_t kInstanceInPlace = 3;

    UniformRepository();
    ~UniformRepository();
    UniformRepository(const UniformRepository&) = delete;
    UniformRepository& operator=(const UniformRepository&) = delete;

    void BindShaderUniforms(RefCounted* shader, const std::vector<UniformDescriptor>* descriptors,
                            const UniformLayout& layout);
    // Sorts `list`, takes it as the own list (the caller gets the previous one back), lays it
    // out and allocates zeroed storage.
    void SetDescriptors(std::vector<UniformDescriptor>& list);
    void BindTo(const UniformRepository& source, uint8_t* defaultStorage, uint8_t* buffer,
                const uint8_t* initialValues);
    void BindShared(const UniformRepository& source, uint8_t* defaultStorage, uint8_t* buffer);
    void CloneValues(const UniformRepository& source);

    UniformHandle FindIndex(std::string_view name) const;
    const UniformDescriptor* FindDescriptor(std::string_view name) const;
    UniformHandle IndexAt(int32_t position) const;

    bool SetFloat(int32_t index, float value);
    bool SetFloat2(int32_t index, const float* values);
    bool SetFloat3(int32_t index, const float* values);
    bool SetFloat4(int32_t index, const float* values);
    bool SetColor(int32_t index, uint32_t rgba);
    bool SetInt(int32_t index, int32_t value);
    bool SetBool(int32_t index, bool value);
    bool SetTexture(int32_t index, uint32_t textureHandle);
    bool SetTextureCube(int32_t index, uint32_t textureHandle);
    // By name: FindIndex first; an absent name writes nothing and returns false.
    bool SetFloat(std::string_view name, float value) { return SetFloat(FindIndex(name).mIndex, value); }
    bool SetInt(std::string_view name, int32_t value) { return SetInt(FindIndex(name).mIndex, value); }
    bool SetTexture(std::string_view name, uint32_t handle) { return SetTexture(FindIndex(name).mIndex, handle); }

    // The bytes of the uniform at `index` (its storage block plus its offset); null when absent.
    uint8_t* GetValueAddress(int32_t index) const;
    uint32_t GetDirtyMask() const { return mDirtyMask; }
    void ClearDirtyMask(uint32_t bits) { mDirtyMask &= ~bits; }
    int32_t GetLayoutId() const { return mLayoutId; }
    const UniformLayout& GetLayout() const { return mLayout; }
    const std::vector<UniformDescriptor>* GetDescriptors() const { return mpDescriptors; }
    uint8_t* GetDefaultStorage() const { return mpDefaultStorage; }
    uint16_t GetDefaultStorageMode() const { return mDefaultMode; }
    uint16_t GetInstanceStorageMode() const { return mInstanceMode; }
    uint8_t* GetInstanceStorage() const;

private:
    const UniformDescriptor* DescriptorAt(int32_t index) const;
    void AllocateDefaultStorage();
    void FreeOwnedInstanceBlock();
    template <class Write>
    bool Write(int32_t index, bool accepted, Write&& write);

    uint32_t mDirtyMask = ~0u;
    int32_t mLayoutId = 0;
    std::vector<UniformDescriptor> mOwnDescriptors;
    Ref<RefCounted> mShader;
    const std::vector<UniformDescriptor>* mpDescriptors = nullptr;
    UniformLayout mLayout;
    uint16_t mDefaultMode = 0;
    uint8_t* mpDefaultStorage = nullptr;
    int64_t mInstanceOffset = 0;
    uint16_t mInstanceMode = kNoInstanceBlock;
};

} // namespace zq::vireo
