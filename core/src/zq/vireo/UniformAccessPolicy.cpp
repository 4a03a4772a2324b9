// The three uniform access policies: element strides and conversions per block layout.
#include "zq/vireo/UniformAccessPolicy.h"

#include <atomic>
#include <cstring>

namespace zq::vireo {
namespace {

std::atomic<const IUniformAccessPolicy*> gpCurrent{nullptr};

int32_t Elements(int32_t count)
{
    return count < 1 ? 1 : count;
}

size_t First(int32_t index)
{
    return index < 0 ? 0 : static_cast<size_t>(index);
}

// n elements of `size` bytes from src (stride srcStride) to dst (stride dstStride); one copy
// when both sides are packed.
void Copy(void* dst, size_t dstStride, const void* src, size_t srcStride, size_t size, int32_t n)
{
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    if (dstStride == size && srcStride == size) {
        std::memcpy(d, s, size * static_cast<size_t>(n));
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        std::memcpy(d + static_cast<size_t>(i) * dstStride, s + static_cast<size_t>(i) * srcStride, size);
    }
}

// A set: n values (value stride) to elements index.. of the block (block stride).
void Set(const void* values, size_t valueStride, void* block, size_t blockStride, size_t size, int32_t count,
         int32_t index)
{
    Copy(static_cast<uint8_t*>(block) + First(index) * blockStride, blockStride, values, valueStride, size,
         Elements(count));
}

void Get(const void* block, size_t blockStride, void* values, size_t valueStride, size_t size, int32_t count)
{
    Copy(values, valueStride, block, blockStride, size, Elements(count));
}

void GetHandles(const void* block, void* values, int32_t count)
{
    const auto* b = static_cast<const uint8_t*>(block);
    auto* v = static_cast<uint8_t*>(values);
    for (int32_t i = 0; i < Elements(count); ++i) {
        std::memcpy(v + static_cast<size_t>(i) * 4, b + static_cast<size_t>(i) * 8 + 4, 4);
    }
}

void SetHandles(const void* handles, void* block, int32_t n)
{
    const auto* h = static_cast<const uint8_t*>(handles);
    auto* b = static_cast<uint8_t*>(block);
    for (int32_t i = 0; i < n; ++i) {
        TextureElement element{-1, 0};
        std::memcpy(&element.mTexture, h + static_cast<size_t>(i) * 4, 4);
        std::memcpy(b + static_cast<size_t>(i) * 8, &element, 8);
    }
}

constexpr float kOne = 1.0f;

} // namespace

const IUniformAccessPolicy* IUniformAccessPolicy::GetCurrent()
{
    return gpCurrent.load(std::memory_order_acquire);
}

void IUniformAccessPolicy::SetCurrent(const IUniformAccessPolicy* policy)
{
    gpCurrent.store(policy, std::memory_order_release);
}

template <class A>
void UniformAccessPolicy<A>::GetBool(const void* block, void* values, int32_t count) const
{
    Get(block, UniformStrides<A>::kBool, values, 1, 1, count);
}

template <class A>
void UniformAccessPolicy<A>::GetInt(const void* block, void* values, int32_t count) const
{
    Get(block, UniformStrides<A>::kScalar, values, 4, 4, count);
}

template <class A>
void UniformAccessPolicy<A>::GetFloat(const void* block, void* values, int32_t count) const
{
    Get(block, UniformStrides<A>::kScalar, values, 4, 4, count);
}

template <class A>
void UniformAccessPolicy<A>::GetFloat2(const void* block, void* values, int32_t count) const
{
    Get(block, UniformStrides<A>::kVec2, values, 8, 8, count);
}

template <class A>
void UniformAccessPolicy<A>::GetFloat3(const void* block, void* values, int32_t count) const
{
    if constexpr (std::is_same_v<A, UniformAccessMetal>) {
        Get(block, 16, values, 16, 16, count);
    } else {
        Get(block, UniformStrides<A>::kVec3, values, 16, 12, count);
        auto* v = static_cast<uint8_t*>(values);
        for (int32_t i = 0; i < Elements(count); ++i) {
            std::memcpy(v + static_cast<size_t>(i) * 16 + 12, &kOne, 4);
        }
    }
}

template <class A>
void UniformAccessPolicy<A>::GetFloat4(const void* block, void* values, int32_t count) const
{
    Get(block, 16, values, 16, 16, count);
}

template <class A>
void UniformAccessPolicy<A>::GetFloat3x3(const void* block, void* values, int32_t count) const
{
    if constexpr (UniformStrides<A>::kPacked) {
        // Nine packed floats per matrix into three 16-byte columns; the fourth float of each
        // column is 0, as in an affine matrix's upper 3x3.
        const auto* b = static_cast<const uint8_t*>(block);
        auto* v = static_cast<uint8_t*>(values);
        const float zero = 0.0f;
        for (int32_t i = 0; i < Elements(count); ++i) {
            for (size_t column = 0; column < 3; ++column) {
                uint8_t* out = v + static_cast<size_t>(i) * 48 + column * 16;
                std::memcpy(out, b + static_cast<size_t>(i) * 36 + column * 12, 12);
                std::memcpy(out + 12, &zero, 4);
            }
        }
    } else {
        Get(block, 48, values, 48, 48, count);
    }
}

template <class A>
void UniformAccessPolicy<A>::GetFloat4x4(const void* block, void* values, int32_t count) const
{
    Get(block, 64, values, 64, 64, count);
}

template <class A>
void UniformAccessPolicy<A>::GetTextureBinding(const void* block, void* values, int32_t count) const
{
    Get(block, 8, values, 8, 8, count);
}

template <class A>
void UniformAccessPolicy<A>::GetTextureCubeBinding(const void* block, void* values, int32_t count) const
{
    Get(block, 8, values, 8, 8, count);
}

template <class A>
void UniformAccessPolicy<A>::GetTexture(const void* block, void* values, int32_t count) const
{
    GetHandles(block, values, count);
}

template <class A>
void UniformAccessPolicy<A>::GetTextureCube(const void* block, void* values, int32_t count) const
{
    GetHandles(block, values, count);
}

template <class A>
void UniformAccessPolicy<A>::SetBool(const void* values, void* block, int32_t count, int32_t index) const
{
    Set(values, 1, block, UniformStrides<A>::kBool, 1, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetInt(const void* values, void* block, int32_t count, int32_t index) const
{
    Set(values, 4, block, UniformStrides<A>::kScalar, 4, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetFloat(const void* values, void* block, int32_t count, int32_t index) const
{
    Set(values, 4, block, UniformStrides<A>::kScalar, 4, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetFloat2(const void* values, void* block, int32_t count, int32_t index) const
{
    Set(values, 8, block, UniformStrides<A>::kVec2, 8, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetFloat3(const void* values, void* block, int32_t count, int32_t index) const
{
    // GL140 writes x, y, z of each 16-byte slot and keeps the slot's fourth float.
    const size_t size = std::is_same_v<A, UniformAccessMetal> ? 16 : 12;
    Set(values, 16, block, UniformStrides<A>::kVec3, size, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetFloat4(const void* values, void* block, int32_t count, int32_t index) const
{
    Set(values, 16, block, 16, 16, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetFloat3x3(const void* values, void* block, int32_t count, int32_t index) const
{
    if constexpr (UniformStrides<A>::kPacked) {
        const auto* v = static_cast<const uint8_t*>(values);
        auto* b = static_cast<uint8_t*>(block) + First(index) * 36;
        for (int32_t i = 0; i < Elements(count); ++i) {
            for (size_t column = 0; column < 3; ++column) {
                std::memcpy(b + static_cast<size_t>(i) * 36 + column * 12,
                            v + static_cast<size_t>(i) * 48 + column * 16, 12);
            }
        }
    } else {
        Set(values, 48, block, 48, 48, count, index);
    }
}

template <class A>
void UniformAccessPolicy<A>::SetFloat4x4(const void* values, void* block, int32_t count, int32_t index) const
{
    Set(values, 64, block, 64, 64, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetFloat3x4(const void* values, void* block, int32_t count, int32_t index) const
{
    Set(values, 48, block, 48, 48, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetPacked20(const void* values, void* block, int32_t count, int32_t index) const
{
    Set(values, 20, block, 20, 20, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetTextureBinding(const void* values, void* block, int32_t count, int32_t index) const
{
    Set(values, 8, block, 8, 8, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetTextureCubeBinding(const void* values, void* block, int32_t count, int32_t index) const
{
    Set(values, 8, block, 8, 8, count, index);
}

template <class A>
void UniformAccessPolicy<A>::SetTexture(const void* handles, void* block, int32_t count, int32_t) const
{
    SetHandles(handles, block, Elements(count));
}

template <class A>
void UniformAccessPolicy<A>::SetTextureCube(const void* handles, void* block, int32_t count, int32_t) const
{
    SetHandles(handles, block, count < 1 ? 0 : count);
}

template <class A>
void UniformAccessPolicy<A>::SetColor(const void* colours, void* block, int32_t count, int32_t index) const
{
    const float scale = 1.0f / 255.0f;
    const auto* c = static_cast<const uint8_t*>(colours);
    auto* b = static_cast<uint8_t*>(block) + First(index) * 16;
    for (int32_t i = 0; i < Elements(count); ++i) {
        float value[4];
        for (size_t k = 0; k < 4; ++k) {
            value[k] = static_cast<float>(c[static_cast<size_t>(i) * 4 + k]) * scale;
        }
        std::memcpy(b + static_cast<size_t>(i) * 16, value, 16);
    }
}

template <class A>
MemberLayout UniformAccessPolicy<A>::AllocateMember(uint64_t& offset, int32_t format, int32_t count) const
{
    if constexpr (std::is_same_v<A, UniformAccessGL140>) {
        return shadercore::AppendUniformStd140(offset, format, count);
    } else if constexpr (std::is_same_v<A, UniformAccessMetal>) {
        return shadercore::AppendUniformMetal(offset, format, count);
    } else {
        return shadercore::AppendUniformTight(offset, format, count);
    }
}

template <class A>
MemberLayout UniformAccessPolicy<A>::FinishBlock(uint64_t& offset) const
{
    if constexpr (std::is_same_v<A, UniformAccessGL140>) {
        return shadercore::EndUniformStructStd140(offset);
    } else if constexpr (std::is_same_v<A, UniformAccessMetal>) {
        return shadercore::EndUniformStructMetal(offset);
    } else {
        return shadercore::EndUniformStructTight(offset);
    }
}

template class UniformAccessPolicy<UniformAccessGL140>;
template class UniformAccessPolicy<UniformAccessGLGeneric>;
template class UniformAccessPolicy<UniformAccessMetal>;

} // namespace zq::vireo
