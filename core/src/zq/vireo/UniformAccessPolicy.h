// The current uniform block layout: member placement and the copies between engine values and block elements.
#pragma once

#include "zq/vireo/shadercore/UniformLayout.h"

#include <cstdint>
#include <type_traits>

namespace zq::vireo {

// The block element of every texture format in every layout.
struct TextureElement
{
    int32_t mSamplerIndex; // -1: the texture's own sampler
    uint32_t mTexture;     // handle of the texture asset
};
static_assert(sizeof(TextureElement) == 8);

// One object per process knows the active back end's block layout. `block` points at a
// member's first element, `values` at engine-side values; `count` below 1 counts as 1 (except
// for SetTextureCube); a set operation writes values[i] at element index + i (a negative index
// counts as 0). Engine-side forms: float3 as 16 bytes (fourth float ignored on set, 1.0 on a GL
// get), 3x3 matrices as three 16-byte columns, colours as four bytes, texture handles as 32
// bits. Stateless: any thread, the callers own and order the blocks.
class IUniformAccessPolicy
{
public:
    virtual ~IUniformAccessPolicy() = default;

    virtual void GetBool(const void* block, void* values, int32_t count) const = 0;
    virtual void GetInt(const void* block, void* values, int32_t count) const = 0;
    virtual void GetFloat(const void* block, void* values, int32_t count) const = 0;
    virtual void GetFloat2(const void* block, void* values, int32_t count) const = 0;
    virtual void GetFloat3(const void* block, void* values, int32_t count) const = 0;
    virtual void GetFloat4(const void* block, void* values, int32_t count) const = 0;
    virtual void GetFloat3x3(const void* block, void* values, int32_t count) const = 0;
    virtual void GetFloat4x4(const void* block, void* values, int32_t count) const = 0;
    virtual void GetTextureBinding(const void* block, void* values, int32_t count) const = 0;
    virtual void GetTextureCubeBinding(const void* block, void* values, int32_t count) const = 0;
    virtual void GetTexture(const void* block, void* values, int32_t count) const = 0;
    virtual void GetTextureCube(const void* block, void* values, int32_t count) const = 0;

    virtual void SetBool(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetInt(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetFloat(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetFloat2(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetFloat3(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetFloat4(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetFloat3x3(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetFloat4x4(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetFloat3x4(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetPacked20(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetTextureBinding(const void* values, void* block, int32_t count, int32_t index) const = 0;
    virtual void SetTextureCubeBinding(const void* values, void* block, int32_t count, int32_t index) const = 0;
    // One element (-1, handle) per handle, from element 0 whatever the index.
    virtual void SetTexture(const void* handles, void* block, int32_t count, int32_t index) const = 0;
    // The same, exactly count elements: none when count is below 1.
    virtual void SetTextureCube(const void* handles, void* block, int32_t count, int32_t index) const = 0;
    // One float4 per colour: each byte times the float nearest to 1/255.
    virtual void SetColor(const void* colours, void* block, int32_t count, int32_t index) const = 0;

    // Places the next member at the running offset and advances it.
    virtual MemberLayout AllocateMember(uint64_t& offset, int32_t format, int32_t count) const = 0;
    // Raises the running offset to the block's granularity and returns it.
    virtual MemberLayout FinishBlock(uint64_t& offset) const = 0;

    // The policy of the active back end; installed by the device's initialisation (render
    // thread, before any block is laid out) and read afterwards from any thread.
    static const IUniformAccessPolicy* GetCurrent();
    static void SetCurrent(const IUniformAccessPolicy* policy);
};

// The three layouts (access tags).
struct UniformAccessGL140
{
};
struct UniformAccessGLGeneric
{
};
struct UniformAccessMetal
{
};

template <class Access>
class UniformAccessPolicy final : public IUniformAccessPolicy
{
public:
    void GetBool(const void* block, void* values, int32_t count) const override;
    void GetInt(const void* block, void* values, int32_t count) const override;
    void GetFloat(const void* block, void* values, int32_t count) const override;
    void GetFloat2(const void* block, void* values, int32_t count) const override;
    void GetFloat3(const void* block, void* values, int32_t count) const override;
    void GetFloat4(const void* block, void* values, int32_t count) const override;
    void GetFloat3x3(const void* block, void* values, int32_t count) const override;
    void GetFloat4x4(const void* block, void* values, int32_t count) const override;
    void GetTextureBinding(const void* block, void* values, int32_t count) const override;
    void GetTextureCubeBinding(const void* block, void* values, int32_t count) const override;
    void GetTexture(const void* block, void* values, int32_t count) const override;
    void GetTextureCube(const void* block, void* values, int32_t count) const override;
    void SetBool(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetInt(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetFloat(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetFloat2(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetFloat3(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetFloat4(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetFloat3x3(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetFloat4x4(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetFloat3x4(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetPacked20(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetTextureBinding(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetTextureCubeBinding(const void* values, void* block, int32_t count, int32_t index) const override;
    void SetTexture(const void* handles, void* block, int32_t count, int32_t index) const override;
    void SetTextureCube(const void* handles, void* block, int32_t count, int32_t index) const override;
    void SetColor(const void* colours, void* block, int32_t count, int32_t index) const override;
    MemberLayout AllocateMember(uint64_t& offset, int32_t format, int32_t count) const override;
    MemberLayout FinishBlock(uint64_t& offset) const override;
};

extern template class UniformAccessPolicy<UniformAccessGL140>;
extern template class UniformAccessPolicy<UniformAccessGLGeneric>;
extern template class UniformAccessPolicy<UniformAccessMetal>;

// Block strides of the element kinds whose layout differs between the policies (the system
// uniform storages lay out their values by the same rules).
template <class Access>
struct UniformStrides
{
    static constexpr bool kSlots = std::is_same_v<Access, UniformAccessGL140>; // 16-byte slots
    static constexpr bool kPacked = std::is_same_v<Access, UniformAccessGLGeneric>;
    static constexpr uint32_t kScalar = kSlots ? 16 : 4;
    static constexpr uint32_t kBool = kSlots ? 16 : 1;
    static constexpr uint32_t kVec2 = kSlots ? 16 : 8;
    static constexpr uint32_t kVec3 = kPacked ? 12 : 16;
    static constexpr uint32_t kMat3 = kPacked ? 36 : 48;
};

} // namespace zq::vireo
