// Interned, immutable vertex layouts: the streams of a vertex, their offsets, the stride and the scale/bias entries.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/reflect/Reflect.h"
#include "zq/vireo/RenderEnums.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zq::vireo {

// One attribute of a vertex: seven 32-bit words. mBuffer holds the signed 7-bit index of the
// vertex buffer (within a set drawn together) in bits 0 to 6 and, in bit 7, the per-instance
// step of a combined set; bit 7 takes no part in any comparison.
struct VertexStream
{
    static constexpr uint32_t kBufferIndexMask = 0x7F;
    static constexpr uint32_t kPerInstanceBit = 0x80;

    int32_t mUsage = 0;       // VertexStreamUsage
    int32_t mIndex = 0;       // TexCoord 0, TexCoord 1, ...
    int32_t mElementType = 0; // VertexStreamElementType
    int32_t mElementCount = 0;
    int32_t mScaleBiasIndex = static_cast<int32_t>(VertexStreamPackingMode::None); // -2, -1 or the entry
    int32_t mOffset = 0;
    uint32_t mBuffer = 0;

    int32_t GetBufferIndex() const
    {
        return static_cast<int32_t>(static_cast<int8_t>((mBuffer & kBufferIndexMask) << 1)) >> 1;
    }
    // -2 None, -1 Normalize, 0 ScaleBias.
    int32_t GetPackingClass() const { return mScaleBiasIndex < 0 ? mScaleBiasIndex : 0; }
    int32_t GetSize() const { return GetVertexElementSize(mElementType) * mElementCount; }
};
static_assert(sizeof(VertexStream) == 28);

// A scale/bias entry: value = code x scale + bias, lane by lane.
struct ScaleBias
{
    float mScale[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mBias[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(ScaleBias) == 32);

// Declarations are immutable and interned: one object per layout, so layouts are compared by
// identity. Every declaration keeps one reference of its own for the program's life, so
// holders may keep plain pointers. Any thread may create and read them.
class VertexDeclaration : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(VertexDeclaration, reflect::Object)

    // An empty declaration (the factory's); not interned.
    VertexDeclaration() = default;
    ~VertexDeclaration() override;

    // Automatic layout: offsets follow the caller's order within each run of streams of one
    // buffer (4-byte aligned, restarting at 0 for every new buffer run); scale/bias streams are
    // renumbered 0, 1, ... in the caller's order. The same streams in any order give the
    // declaration made for the first request. No reference is taken for the caller.
    static VertexDeclaration* Get(const VertexStream* streams, int32_t count, int32_t bonePaletteSize);
    // Explicit layout: offsets and packing numbers as given.
    static VertexDeclaration* GetWithLayout(const VertexStream* streams, int32_t count, int32_t stride,
                                            int32_t bonePaletteSize, int32_t secondaryStride);
    // Layout-free (the inputs a shader expects): stride and secondary stride 0.
    static VertexDeclaration* GetWithoutLayout(const VertexStream* streams, int32_t count, int32_t bonePaletteSize);

    // Sorted by usage, then usage index.
    const VertexStream* GetStreams() const { return mStreams.data(); }
    const VertexStream& GetStream(int32_t index) const { return mStreams[static_cast<size_t>(index)]; }
    int32_t GetStreamCount() const { return static_cast<int32_t>(mStreams.size()); }
    int32_t GetStride() const { return mStride; }
    int32_t GetScaleBiasCount() const { return mScaleBiasCount; }
    int32_t GetBonePaletteSize() const { return mBonePaletteSize; }
    int32_t GetSecondaryStride() const { return mSecondaryStride; }
    bool HasSeveralBuffers() const { return mSeveralBuffers; }
    // The highest scale/bias entry number among the streams, -1 when none uses one.
    int32_t GetMaxScaleBiasIndex() const;
    // The first stream with this usage and usage index, or null.
    const VertexStream* FindStream(int32_t usage, int32_t index) const;

private:
    friend class VertexDeclarationGlobal;

    std::vector<VertexStream> mStreams;
    int32_t mStride = 0;
    int32_t mScaleBiasCount = 0;
    int32_t mBonePaletteSize = 0;
    int32_t mSecondaryStride = 0;
    bool mSeveralBuffers = false;
};

// The interning table: a full map (every field identifies a declaration) used by all creators,
// and a layout map (offsets and entry numbers left out) used by automatic layout. One spin
// lock guards both maps; entries hold references, and the table is emptied at engine
// shutdown.
class VertexDeclarationGlobal
{
public:
    // Any thread: the singleton, made on first use together with its shutdown item.
    static VertexDeclarationGlobal& Get();

    VertexDeclaration* Intern(std::vector<VertexStream> streams, int32_t stride, int32_t bonePaletteSize,
                              int32_t secondaryStride, bool automatic);

    size_t GetFullCount();

private:
    struct KeyHash
    {
        size_t operator()(const std::string& key) const;
    };
    using Map = std::unordered_map<std::string, Ref<VertexDeclaration>, KeyHash>;

    AtomicLock mLock; // guards both maps
    Map mFull;
    Map mLayout;
    std::vector<Ref<VertexDeclaration>> mRetired; // replaced in the full map by automatic layout
};

} // namespace zq::vireo
