// Vertex stream conversion: one loop per (source type, destination type, source packing, destination packing).
//
// Decoding and encoding rules, all in IEEE single precision:
// - Normalize: unsigned code k is k/(2^b - 1); signed code k is (2k + 1)/(2^b - 1), computed
//   with one rounding, so the range ends are exactly -1 and 1 and no code is 0. 32-bit types
//   have no normalised form: they decode to 0 and encode to 0.
// - ScaleBias: value = code x scale + bias per lane; encoding rounds (x - bias)/scale, halves up
//   for unsigned types and away from zero for signed ones. A zero scale (a derived lane whose
//   values were all equal) stores 0, which decodes back to the bias.
// - None: the value itself, fractions dropped toward zero; out-of-range values saturate.
#include "zq/vireo/VertexConversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace zq::vireo {
namespace {

constexpr int kNone = -2;
constexpr int kNormalize = -1;
constexpr int kScaleBias = 0;

template <class T>
T Load(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <class T>
void Store(uint8_t* p, T value)
{
    std::memcpy(p, &value, sizeof(T));
}

// trunc(v) limited to [lo, hi] without leaving float range first (a float beyond the integer
// type is undefined to convert). NaN stores 0. The 8- and 16-bit limits are exact floats, so
// those clamp in single precision; 32-bit limits need a double.
template <class T>
T TruncClamp(float v, double lo, double hi)
{
    if (v != v) {
        return T(0);
    }
    if constexpr (sizeof(T) <= 2) {
        return static_cast<T>(static_cast<int32_t>(std::fmin(std::fmax(v, float(lo)), float(hi))));
    } else {
        return static_cast<T>(std::clamp(std::trunc(static_cast<double>(v)), lo, hi));
    }
}

template <class T>
constexpr double Lowest()
{
    return static_cast<double>(std::numeric_limits<T>::lowest());
}
template <class T>
constexpr double Highest()
{
    return static_cast<double>(std::numeric_limits<T>::max());
}

template <class T, int Packing>
float Decode(const uint8_t* p, int c, const ScaleBias* entry)
{
    const T s = Load<T>(p);
    if constexpr (Packing == kNone) {
        return static_cast<float>(s);
    } else if constexpr (Packing == kNormalize) {
        if constexpr (std::is_same_v<T, int8_t>) {
            return std::fma(static_cast<float>(s + 128), std::bit_cast<float>(0x3C008081u), -1.0f);
        } else if constexpr (std::is_same_v<T, uint8_t>) {
            return static_cast<float>(s) * std::bit_cast<float>(0x3B808081u);
        } else if constexpr (std::is_same_v<T, int16_t>) {
            return std::fma(static_cast<float>(s + 32768), std::bit_cast<float>(0x38000080u), -1.0f);
        } else if constexpr (std::is_same_v<T, uint16_t>) {
            return static_cast<float>(s) * std::bit_cast<float>(0x37800080u);
        } else {
            return 0.0f;
        }
    } else {
        return static_cast<float>(s) * entry->mScale[c] + entry->mBias[c];
    }
}

template <class T, int Packing>
void Encode(uint8_t* p, float x, int c, const ScaleBias* entry)
{
    constexpr bool kSigned = std::is_signed_v<T>;
    if constexpr (std::is_same_v<T, float>) {
        if constexpr (Packing == kNone) {
            Store<float>(p, x);
        } else if constexpr (Packing == kNormalize) {
            Store<float>(p, 0.0f);
        } else {
            const float scale = entry->mScale[c];
            Store<float>(p, scale == 0.0f ? 0.0f : (x - entry->mBias[c]) / scale);
        }
    } else if constexpr (Packing == kNone) {
        Store<T>(p, TruncClamp<T>(x, Lowest<T>(), Highest<T>()));
    } else if constexpr (Packing == kNormalize) {
        if constexpr (sizeof(T) == 4) {
            Store<T>(p, T(0));
        } else if constexpr (kSigned) {
            const float y = x * (static_cast<float>(Highest<T>()) + 0.5f);
            if (y - 0.5f < 0.0f) {
                Store<T>(p, TruncClamp<T>(y - 1.0f, Lowest<T>(), 0.0));
            } else {
                Store<T>(p, TruncClamp<T>(y, 0.0, Highest<T>()));
            }
        } else {
            const float y = std::fma(x, static_cast<float>(Highest<T>()), 0.5f);
            Store<T>(p, TruncClamp<T>(y, 0.0, Highest<T>()));
        }
    } else {
        const float scale = entry->mScale[c];
        if (scale == 0.0f) {
            Store<T>(p, T(0));
            return;
        }
        const float z = (x - entry->mBias[c]) / scale;
        if constexpr (kSigned) {
            if (z < 0.0f) {
                Store<T>(p, TruncClamp<T>(z - 0.5f, Lowest<T>(), 0.0));
            } else {
                Store<T>(p, TruncClamp<T>(z + 0.5f, 0.0, Highest<T>()));
            }
        } else {
            Store<T>(p, TruncClamp<T>(z + 0.5f, 0.0, Highest<T>()));
        }
    }
}

using ConvertLoop = void (*)(uint8_t* dst, const uint8_t* src, int32_t vertices, int32_t components, int32_t dstStride,
                             int32_t srcStride, const ScaleBias* dstEntry, const ScaleBias* srcEntry);
using BoundsLoop = void (*)(float* minimum, float* maximum, const uint8_t* src, int32_t vertices, int32_t components,
                            int32_t srcStride, const ScaleBias* srcEntry);

template <class Src, int SrcPacking, class Dst, int DstPacking>
void Convert(uint8_t* dst, const uint8_t* src, int32_t vertices, int32_t components, int32_t dstStride,
             int32_t srcStride, const ScaleBias* dstEntry, const ScaleBias* srcEntry)
{
    for (int32_t v = 0; v < vertices; ++v) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(v) * srcStride;
        uint8_t* d = dst + static_cast<ptrdiff_t>(v) * dstStride;
        for (int32_t c = 0; c < components; ++c) {
            const float x = Decode<Src, SrcPacking>(s + c * sizeof(Src), c, srcEntry);
            Encode<Dst, DstPacking>(d + c * sizeof(Dst), x, c, dstEntry);
        }
    }
}

template <class Src, int SrcPacking>
void Bounds(float* minimum, float* maximum, const uint8_t* src, int32_t vertices, int32_t components, int32_t srcStride,
            const ScaleBias* srcEntry)
{
    for (int32_t v = 0; v < vertices; ++v) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(v) * srcStride;
        for (int32_t c = 0; c < components; ++c) {
            const float x = Decode<Src, SrcPacking>(s + c * sizeof(Src), c, srcEntry);
            if (x - minimum[c] < 0.0f) {
                minimum[c] = x;
            }
            if (x - maximum[c] >= 0.0f) {
                maximum[c] = x;
            }
        }
    }
}

// The convertible element types in VertexStreamElementType order (S8 .. F32).
template <int Type>
struct ElementOf;
template <>
struct ElementOf<0>
{
    using T = int8_t;
};
template <>
struct ElementOf<1>
{
    using T = uint8_t;
};
template <>
struct ElementOf<2>
{
    using T = int16_t;
};
template <>
struct ElementOf<3>
{
    using T = uint16_t;
};
template <>
struct ElementOf<4>
{
    using T = int32_t;
};
template <>
struct ElementOf<5>
{
    using T = float;
};

constexpr int kTypes = 6;
constexpr int kPackings = 3; // index = packing class + 2

template <int Index>
constexpr ConvertLoop MakeConvert()
{
    // Index = ((srcType * 6 + dstType) * 3 + srcPacking) * 3 + dstPacking.
    constexpr int dstPacking = Index % kPackings - 2;
    constexpr int srcPacking = (Index / kPackings) % kPackings - 2;
    constexpr int dstType = (Index / (kPackings * kPackings)) % kTypes;
    constexpr int srcType = Index / (kPackings * kPackings * kTypes);
    return &Convert<typename ElementOf<srcType>::T, srcPacking, typename ElementOf<dstType>::T, dstPacking>;
}

template <int... I>
constexpr auto MakeConvertTable(std::integer_sequence<int, I...>)
{
    return std::array<ConvertLoop, sizeof...(I)>{MakeConvert<I>()...};
}

template <int Index>
constexpr BoundsLoop MakeBounds()
{
    return &Bounds<typename ElementOf<Index / kPackings>::T, Index % kPackings - 2>;
}

template <int... I>
constexpr auto MakeBoundsTable(std::integer_sequence<int, I...>)
{
    return std::array<BoundsLoop, sizeof...(I)>{MakeBounds<I>()...};
}

constexpr auto kConvertLoops =
    MakeConvertTable(std::make_integer_sequence<int, kTypes * kTypes * kPackings * kPackings>());
constexpr auto kBoundsLoops = MakeBoundsTable(std::make_integer_sequence<int, kTypes * kPackings>());

bool IsConvertibleType(int32_t type)
{
    return type >= 0 && type < kTypes;
}

bool IsValidPacking(int32_t packing)
{
    return packing >= kNone && packing <= kScaleBias;
}

// The reciprocal of the destination's code range as the entry derivation uses it.
float RangeReciprocal(int32_t dstElementType)
{
    switch (static_cast<VertexStreamElementType>(dstElementType)) {
    case VertexStreamElementType::S16:
    case VertexStreamElementType::U16:
        return std::bit_cast<float>(0x37800080u); // 1/65535
    default:
        return std::bit_cast<float>(0x3B808080u); // 1/255, one unit below the nearest float
    }
}

} // namespace

void ComputeVertexStreamBounds(float* minimum, float* maximum, const uint8_t* src, int32_t vertices, int32_t components,
                               int32_t srcStride, const ScaleBias* srcEntry, int32_t srcElementType, int32_t srcPacking)
{
    if (!IsConvertibleType(srcElementType) || srcPacking < kNone || components < 1) {
        return;
    }
    const int32_t packing = std::min(srcPacking, kScaleBias);
    if (packing == kScaleBias && srcEntry == nullptr) {
        return;
    }
    for (int32_t c = 0; c < components; ++c) {
        minimum[c] = FLT_MAX;
        maximum[c] = -FLT_MAX;
    }
    kBoundsLoops[static_cast<size_t>(srcElementType * kPackings + packing + 2)](minimum, maximum, src, vertices,
                                                                                components, srcStride, srcEntry);
}

void ConvertVertexStreams(uint8_t* dst, const uint8_t* src, int32_t vertices, int32_t components, int32_t dstStride,
                          int32_t srcStride, const ScaleBias* dstEntry, const ScaleBias* srcEntry,
                          int32_t dstElementType, int32_t srcElementType, int32_t dstPacking, int32_t srcPacking)
{
    if (vertices < 1 || components < 1) {
        return;
    }
    if (!IsConvertibleType(dstElementType) || !IsConvertibleType(srcElementType) || !IsValidPacking(dstPacking) ||
        !IsValidPacking(srcPacking)) {
        return;
    }
    if ((dstPacking == kScaleBias && dstEntry == nullptr) || (srcPacking == kScaleBias && srcEntry == nullptr)) {
        return;
    }
    if (dstPacking == kScaleBias || srcPacking == kScaleBias) {
        components = std::min(components, 4);
    }
    const size_t index = static_cast<size_t>(
        ((srcElementType * kTypes + dstElementType) * kPackings + srcPacking + 2) * kPackings + dstPacking + 2);
    kConvertLoops[index](dst, src, vertices, components, dstStride, srcStride, dstEntry, srcEntry);
}

void CopyVertexStream(uint8_t* dst, const VertexDeclaration* dstDeclaration, const VertexStream& dstStream,
                      ScaleBias* dstTable, const uint8_t* src, const VertexDeclaration* srcDeclaration,
                      const VertexStream& srcStream, const ScaleBias* srcTable, int32_t srcFirst, int32_t dstFirst,
                      int32_t count)
{
    if (count < 1 || dst == nullptr || src == nullptr) {
        return;
    }
    const int32_t dstStride = dstDeclaration ? dstDeclaration->GetStride() : 0;
    const int32_t srcStride = srcDeclaration ? srcDeclaration->GetStride() : 0;
    uint8_t* dstBase = dst + static_cast<ptrdiff_t>(dstFirst) * dstStride + dstStream.mOffset;
    const uint8_t* srcBase = src + static_cast<ptrdiff_t>(srcFirst) * srcStride + srcStream.mOffset;
    const int32_t dstPacking = dstStream.GetPackingClass();
    const int32_t srcPacking = srcStream.GetPackingClass();
    const ScaleBias* srcEntry =
        (srcPacking == kScaleBias && srcTable != nullptr) ? &srcTable[srcStream.mScaleBiasIndex] : nullptr;
    ScaleBias* dstEntry =
        (dstPacking == kScaleBias && dstTable != nullptr) ? &dstTable[dstStream.mScaleBiasIndex] : nullptr;

    if (dstStream.mElementType == srcStream.mElementType && dstStream.mElementCount == srcStream.mElementCount &&
        dstPacking == srcPacking) {
        const size_t bytes = static_cast<size_t>(std::max(srcStream.GetSize(), 0));
        if (bytes != 0) {
            for (int32_t v = 0; v < count; ++v) {
                std::memmove(dstBase + static_cast<ptrdiff_t>(v) * dstStride,
                             srcBase + static_cast<ptrdiff_t>(v) * srcStride, bytes);
            }
        }
        if (dstEntry != nullptr && srcEntry != nullptr) {
            *dstEntry = *srcEntry;
        }
        return;
    }

    int32_t components = std::min(dstStream.mElementCount, srcStream.mElementCount);
    // The source entry is read before the destination's is rewritten, should they share a table.
    ScaleBias srcCopy;
    if (srcEntry != nullptr) {
        srcCopy = *srcEntry;
        srcEntry = &srcCopy;
    }
    if (dstPacking == kScaleBias) {
        if (dstEntry == nullptr || components < 1) {
            return;
        }
        components = std::min(components, 4);
        float minimum[4];
        float maximum[4];
        if (!IsConvertibleType(srcStream.mElementType) || srcPacking < kNone ||
            (srcPacking == kScaleBias && srcEntry == nullptr)) {
            return; // nothing decodable: the destination keeps its codes and its entry
        }
        ComputeVertexStreamBounds(minimum, maximum, srcBase, count, components, srcStride, srcEntry,
                                  srcStream.mElementType, srcPacking);
        const float r = RangeReciprocal(dstStream.mElementType);
        const bool midpoint = dstStream.mElementType == static_cast<int32_t>(VertexStreamElementType::S8) ||
                              dstStream.mElementType == static_cast<int32_t>(VertexStreamElementType::S16);
        ScaleBias derived;
        for (int32_t c = 0; c < 4; ++c) {
            derived.mScale[c] = 1.0f;
            derived.mBias[c] = 0.0f;
        }
        for (int32_t c = 0; c < std::min(components, 3); ++c) {
            const float range = maximum[c] - minimum[c];
            derived.mScale[c] = range * r;
            derived.mBias[c] = midpoint ? minimum[c] + range * 0.5f : minimum[c];
        }
        *dstEntry = derived;
    }
    ConvertVertexStreams(dstBase, srcBase, count, components, dstStride, srcStride, dstEntry, srcEntry,
                         dstStream.mElementType, srcStream.mElementType, dstPacking, srcPacking);
}

} // namespace zq::vireo
