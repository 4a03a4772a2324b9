// Uniform repositories: descriptor order and layout, signatures, binding to storage, look-ups and typed setters.
#include "zq/vireo/UniformRepository.h"

#include "zq/asset/AssetManager.h"
#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/RenderEnums.h"
#include "zq/vireo/Texture.h"
#include "zq/vireo/UniformAccessPolicy.h"
#include "zq/vireo/shadercore/DataFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace zq::vireo {
namespace {

using shadercore::DataFormat;

bool IsFloatFormat(int32_t format)
{
    return format >= 0 && format <= 31;
}

// The signature registry: one thread at a time (see RegisterUniformSignature).
std::unordered_map<std::string, int32_t>& Signatures()
{
    static std::unordered_map<std::string, int32_t> sSignatures;
    return sSignatures;
}

MemberLayout Allocate(uint64_t& offset, int32_t format, int32_t count)
{
    if (const IUniformAccessPolicy* policy = IUniformAccessPolicy::GetCurrent()) {
        return policy->AllocateMember(offset, format, count);
    }
    return shadercore::AppendUniformStd140(offset, format, count);
}

MemberLayout Finish(uint64_t& offset)
{
    if (const IUniformAccessPolicy* policy = IUniformAccessPolicy::GetCurrent()) {
        return policy->FinishBlock(offset);
    }
    return shadercore::EndUniformStructStd140(offset);
}

const IUniformAccessPolicy& Policy()
{
    static const UniformAccessPolicy<UniformAccessGL140> sFallback;
    const IUniformAccessPolicy* policy = IUniformAccessPolicy::GetCurrent();
    return policy ? *policy : sFallback;
}

} // namespace

int32_t GetUniformShaderType(int32_t format)
{
    using T = ShaderType;
    static constexpr T kVectors[4] = {T::F32, T::Vec2, T::Vec3, T::Vec4};
    if ((format >= 0 && format <= 3) || (format >= 16 && format <= 19)) {
        return static_cast<int32_t>(kVectors[format % 4]);
    }
    switch (format) {
    case 10:
    case 26:
        return static_cast<int32_t>(T::Mat3);
    case 11:
    case 27:
        return static_cast<int32_t>(T::BonePalette);
    case 15:
    case 31:
        return static_cast<int32_t>(T::Mat4);
    case 48:
    case 51:
        return static_cast<int32_t>(T::Sampler2D);
    case 49:
    case 52:
        return static_cast<int32_t>(T::Sampler2DDepth);
    case 50:
    case 53:
        return static_cast<int32_t>(T::SamplerCube);
    default:
        break;
    }
    if (format >= 32 && format <= 35) {
        return static_cast<int32_t>(T::Int) + (format - 32);
    }
    if (format >= 36 && format <= 39) {
        return static_cast<int32_t>(T::UInt) + (format - 36);
    }
    return static_cast<int32_t>(T::Unknown);
}

int32_t GetUniformElementCount(int32_t format)
{
    if (IsFloatFormat(format)) {
        return ((format % 16) / 4 + 1) * (format % 4 + 1);
    }
    if (format >= 32 && format <= 43) {
        return format % 4 + 1;
    }
    return 0;
}

bool UniformDescriptorLess(const UniformDescriptor& a, const UniformDescriptor& b)
{
    const bool aInstance = a.mPerInstance != 0;
    const bool bInstance = b.mPerInstance != 0;
    if (aInstance != bInstance) {
        return aInstance;
    }
    const bool aTexture = shadercore::IsTextureFormat(a.mFormat);
    const bool bTexture = shadercore::IsTextureFormat(b.mFormat);
    if (aTexture != bTexture) {
        return bTexture;
    }
    const int32_t aCount = GetUniformElementCount(a.mFormat);
    const int32_t bCount = GetUniformElementCount(b.mFormat);
    if (aCount != bCount) {
        return aCount > bCount;
    }
    const size_t shorter = std::min(a.mName.size(), b.mName.size());
    const int order = std::memcmp(a.mName.data(), b.mName.data(), shorter);
    if (order != 0) {
        return order < 0;
    }
    return a.mName.size() < b.mName.size();
}

UniformLayout LayoutUniformDescriptors(std::vector<UniformDescriptor>& descriptors)
{
    UniformLayout layout;
    uint64_t offset = 0;
    bool instancePart = true;
    bool sawInstanceTexture = false;
    bool sawSharedTexture = false;
    for (UniformDescriptor& d : descriptors) {
        d.mShaderType = GetUniformShaderType(d.mFormat);
        if (instancePart && d.mPerInstance == 0) {
            layout.mInstanceSize = static_cast<uint16_t>(offset);
            if (!sawInstanceTexture) {
                layout.mInstanceTextureOffset = layout.mInstanceSize;
            }
            layout.mInstanceEnd = static_cast<uint16_t>(Finish(offset).mOffset);
            instancePart = false;
        }
        const MemberLayout member = Allocate(offset, d.mFormat, int32_t(d.GetCount()));
        d.mOffset = static_cast<int16_t>(member.mOffset);
        const bool texture = shadercore::IsTextureFormat(d.mFormat);
        if (d.mPerInstance != 0) {
            if (texture && !sawInstanceTexture) {
                layout.mInstanceTextureOffset = static_cast<uint16_t>(member.mOffset);
                sawInstanceTexture = true;
            }
            ++(texture ? layout.mInstanceTextureCount : layout.mInstanceValueCount);
        } else {
            if (texture && !sawSharedTexture) {
                layout.mSharedTextureOffset = static_cast<uint16_t>(member.mOffset);
                sawSharedTexture = true;
            }
            ++(texture ? layout.mSharedTextureCount : layout.mSharedValueCount);
        }
    }
    if (instancePart) {
        layout.mInstanceSize = static_cast<uint16_t>(offset);
        if (!sawInstanceTexture) {
            layout.mInstanceTextureOffset = layout.mInstanceSize;
        }
        layout.mInstanceEnd = static_cast<uint16_t>(Finish(offset).mOffset);
    }
    layout.mTotalSize = static_cast<uint16_t>(Finish(offset).mOffset);
    layout.mSharedSize = static_cast<uint16_t>(layout.mTotalSize - layout.mInstanceEnd);
    return layout;
}

int32_t RegisterUniformSignature(const std::vector<UniformDescriptor>& descriptors)
{
    std::string text;
    for (const UniformDescriptor& d : descriptors) {
        text += ';';
        text += d.mName;
    }
    auto& signatures = Signatures();
    const auto found = signatures.find(text);
    if (found != signatures.end()) {
        return found->second;
    }
    const int32_t id = static_cast<int32_t>(signatures.size() + 1);
    signatures.emplace(std::move(text), id);
    return id;
}

bool TextureHandleHasFormatFlag(uint32_t textureHandle)
{
    ImageFormat format = ImageFormat::RGBA; // the default texture's
    if (thalo::AssetManager* manager = thalo::AssetManager::Get()) {
        if (const auto* texture = dynamic_cast<const BaseTexture*>(manager->GetAsset(textureHandle))) {
            format = texture->GetFormat();
        }
    }
    const int32_t index = static_cast<int32_t>(format);
    if (index < 0 || index >= kImageFormatCount) {
        return false;
    }
    return (GetDeviceCapabilities().mFormatFlags[size_t(index)] & 0x20) != 0;
}

// ---- Repository ----

UniformRepository::UniformRepository() : mpDescriptors(&mOwnDescriptors) {}

UniformRepository::~UniformRepository()
{
    if (mDefaultMode == kOwned) {
        std::free(mpDefaultStorage);
    }
    FreeOwnedInstanceBlock();
}

void UniformRepository::FreeOwnedInstanceBlock()
{
    if (mInstanceMode == kInstanceOwned) {
        std::free(GetInstanceStorage());
        mInstanceOffset = 0;
        mInstanceMode = kNoInstanceBlock;
    }
}

uint8_t* UniformRepository::GetInstanceStorage() const
{
    if (mInstanceMode == kNoInstanceBlock) {
        return nullptr;
    }
    return reinterpret_cast<uint8_t*>(reinterpret_cast<intptr_t>(this) + mInstanceOffset);
}

void UniformRepository::AllocateDefaultStorage()
{
    // Binding again releases an owned instance block but not an owned default storage: other
    // repositories (instances, render copies) may still read it.
    FreeOwnedInstanceBlock();
    mpDefaultStorage = static_cast<uint8_t*>(std::calloc(std::max<size_t>(mLayout.mTotalSize, 1), 1));
    mDefaultMode = kOwned;
    mInstanceMode = kNoInstanceBlock;
    mInstanceOffset = 0;
}

void UniformRepository::BindShaderUniforms(RefCounted* shader, const std::vector<UniformDescriptor>* descriptors,
                                           const UniformLayout& layout)
{
    mShader = shader;
    mpDescriptors = descriptors ? descriptors : &mOwnDescriptors;
    mLayout = layout;
    mLayoutId = RegisterUniformSignature(*mpDescriptors);
    AllocateDefaultStorage();
}

void UniformRepository::SetDescriptors(std::vector<UniformDescriptor>& list)
{
    std::sort(list.begin(), list.end(), UniformDescriptorLess);
    std::swap(list, mOwnDescriptors);
    mpDescriptors = &mOwnDescriptors;
    mLayout = LayoutUniformDescriptors(mOwnDescriptors);
    mLayoutId = RegisterUniformSignature(mOwnDescriptors);
    AllocateDefaultStorage();
}

void UniformRepository::BindTo(const UniformRepository& source, uint8_t* defaultStorage, uint8_t* buffer,
                               const uint8_t* initialValues)
{
    FreeOwnedInstanceBlock();
    mLayoutId = source.mLayoutId;
    mpDescriptors = source.mpDescriptors;
    mLayout = source.mLayout;
    mpDefaultStorage = defaultStorage;
    mDefaultMode = kBorrowed;
    const size_t n = mLayout.mInstanceSize;
    if (n == 0) {
        return;
    }
    uint8_t* block = buffer;
    mInstanceMode = kInstanceCopied;
    if (buffer == defaultStorage) {
        mInstanceMode = kNoInstanceBlock;
    } else if (buffer == nullptr) {
        block = static_cast<uint8_t*>(std::calloc(n, 1));
        mInstanceMode = kInstanceOwned;
    }
    if (initialValues != nullptr && block != nullptr && initialValues != block) {
        std::memmove(block, initialValues, n);
    }
    mInstanceOffset = reinterpret_cast<intptr_t>(block) - reinterpret_cast<intptr_t>(this);
}

void UniformRepository::BindShared(const UniformRepository& source, uint8_t* defaultStorage, uint8_t* buffer)
{
    FreeOwnedInstanceBlock();
    mLayoutId = source.mLayoutId;
    mpDescriptors = source.mpDescriptors;
    mLayout = source.mLayout;
    mpDefaultStorage = defaultStorage;
    mDefaultMode = kBorrowed;
    mInstanceMode = kInstanceInPlace;
    mInstanceOffset = reinterpret_cast<intptr_t>(buffer) - reinterpret_cast<intptr_t>(this);
}

void UniformRepository::CloneValues(const UniformRepository& source)
{
    mLayoutId = source.mLayoutId;
    mpDescriptors = source.mpDescriptors;
    mLayout = source.mLayout;
    AllocateDefaultStorage();
    if (source.mpDefaultStorage != nullptr) {
        std::memcpy(mpDefaultStorage, source.mpDefaultStorage, mLayout.mTotalSize);
    }
    const uint8_t* instance =
        source.mInstanceMode != kNoInstanceBlock ? source.GetInstanceStorage() : source.mpDefaultStorage;
    if (instance != nullptr) {
        std::memmove(mpDefaultStorage, instance, mLayout.mInstanceSize);
    }
}

UniformHandle UniformRepository::FindIndex(std::string_view name) const
{
    UniformHandle handle;
    for (size_t i = 0; i < mpDescriptors->size(); ++i) {
        if ((*mpDescriptors)[i].mName == name) {
            handle.mIndex = static_cast<int32_t>(i);
            break;
        }
    }
    return handle;
}

const UniformDescriptor* UniformRepository::FindDescriptor(std::string_view name) const
{
    return DescriptorAt(FindIndex(name).mIndex);
}

UniformHandle UniformRepository::IndexAt(int32_t position) const
{
    UniformHandle handle;
    if (position >= 0 && position < static_cast<int32_t>(mpDescriptors->size())) {
        handle.mIndex = position;
    }
    return handle;
}

const UniformDescriptor* UniformRepository::DescriptorAt(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(mpDescriptors->size())) {
        return nullptr;
    }
    return &(*mpDescriptors)[size_t(index)];
}

uint8_t* UniformRepository::GetValueAddress(int32_t index) const
{
    const UniformDescriptor* d = DescriptorAt(index);
    if (d == nullptr || d->mOffset < 0) {
        return nullptr;
    }
    uint8_t* base =
        (d->mPerInstance != 0 && mInstanceMode != kNoInstanceBlock) ? GetInstanceStorage() : mpDefaultStorage;
    return base ? base + d->mOffset : nullptr;
}

template <class WriteFn>
bool UniformRepository::Write(int32_t index, bool accepted, WriteFn&& write)
{
    const UniformDescriptor* d = DescriptorAt(index);
    if (d == nullptr || !accepted || d->GetCount() != 1) {
        return false;
    }
    uint8_t* address = GetValueAddress(index);
    if (address == nullptr) {
        return false;
    }
    write(Policy(), address);
    mDirtyMask |= 1u << (uint32_t(index) & 31);
    return true;
}

namespace {
int32_t FormatAt(const std::vector<UniformDescriptor>* list, int32_t index)
{
    return (index >= 0 && index < static_cast<int32_t>(list->size())) ? (*list)[size_t(index)].mFormat : -1;
}
} // namespace

bool UniformRepository::SetFloat(int32_t index, float value)
{
    return Write(index, IsFloatFormat(FormatAt(mpDescriptors, index)),
                 [&](const IUniformAccessPolicy& p, uint8_t* a) { p.SetFloat(&value, a, 1, 0); });
}

bool UniformRepository::SetFloat2(int32_t index, const float* values)
{
    return Write(index, IsFloatFormat(FormatAt(mpDescriptors, index)),
                 [&](const IUniformAccessPolicy& p, uint8_t* a) { p.SetFloat2(values, a, 1, 0); });
}

bool UniformRepository::SetFloat3(int32_t index, const float* values)
{
    // The policy takes a float3 in 16 bytes.
    const float padded[4] = {values[0], values[1], values[2], 0.0f};
    return Write(index, IsFloatFormat(FormatAt(mpDescriptors, index)),
                 [&](const IUniformAccessPolicy& p, uint8_t* a) { p.SetFloat3(padded, a, 1, 0); });
}

bool UniformRepository::SetFloat4(int32_t index, const float* values)
{
    return Write(index, IsFloatFormat(FormatAt(mpDescriptors, index)),
                 [&](const IUniformAccessPolicy& p, uint8_t* a) { p.SetFloat4(values, a, 1, 0); });
}

bool UniformRepository::SetColor(int32_t index, uint32_t rgba)
{
    return Write(index, IsFloatFormat(FormatAt(mpDescriptors, index)),
                 [&](const IUniformAccessPolicy& p, uint8_t* a) { p.SetColor(&rgba, a, 1, 0); });
}

bool UniformRepository::SetInt(int32_t index, int32_t value)
{
    return Write(index, FormatAt(mpDescriptors, index) == DataFormat::Int,
                 [&](const IUniformAccessPolicy& p, uint8_t* a) { p.SetInt(&value, a, 1, 0); });
}

bool UniformRepository::SetBool(int32_t index, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    return Write(index, FormatAt(mpDescriptors, index) == DataFormat::Bool,
                 [&](const IUniformAccessPolicy& p, uint8_t* a) { p.SetBool(&byte, a, 1, 0); });
}

bool UniformRepository::SetTexture(int32_t index, uint32_t textureHandle)
{
    const int32_t format = FormatAt(mpDescriptors, index);
    bool accepted = format == DataFormat::Sampler2DHalf || format == DataFormat::Sampler2DFloat;
    if (format == DataFormat::Sampler2DDepthHalf || format == DataFormat::Sampler2DDepthFloat) {
        accepted = TextureHandleHasFormatFlag(textureHandle);
    }
    return Write(index, accepted,
                 [&](const IUniformAccessPolicy& p, uint8_t* a) { p.SetTexture(&textureHandle, a, 1, 0); });
}

bool UniformRepository::SetTextureCube(int32_t index, uint32_t textureHandle)
{
    return Write(index, shadercore::IsCubeTextureFormat(FormatAt(mpDescriptors, index)),
                 [&](const IUniformAccessPolicy& p, uint8_t* a) { p.SetTextureCube(&textureHandle, a, 1, 0); });
}

} // namespace zq::vireo
