// Vertex stream conversion over element types and packing modes, entry derivation, and what is never written.
#include "zq/vireo/VertexConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zq::vireo {
namespace {

using E = VertexStreamElementType;
constexpr int32_t kNone = -2;
constexpr int32_t kNorm = -1;
constexpr int32_t kSB = 0;

// One element of any type, as eight bytes.
struct Cell
{
    uint8_t mBytes[8] = {};
};

Cell Of(E type, double value)
{
    Cell c;
    switch (type) {
    case E::S8: {
        int8_t v = int8_t(value);
        std::memcpy(c.mBytes, &v, 1);
        break;
    }
    case E::U8: {
        uint8_t v = uint8_t(value);
        std::memcpy(c.mBytes, &v, 1);
        break;
    }
    case E::S16: {
        int16_t v = int16_t(value);
        std::memcpy(c.mBytes, &v, 2);
        break;
    }
    case E::U16: {
        uint16_t v = uint16_t(value);
        std::memcpy(c.mBytes, &v, 2);
        break;
    }
    case E::S32: {
        int32_t v = int32_t(value);
        std::memcpy(c.mBytes, &v, 4);
        break;
    }
    default: {
        float v = float(value);
        std::memcpy(c.mBytes, &v, 4);
        break;
    }
    }
    return c;
}

double Read(E type, const Cell& c)
{
    switch (type) {
    case E::S8:
        return double(int8_t(c.mBytes[0]));
    case E::U8:
        return double(c.mBytes[0]);
    case E::S16: {
        int16_t v;
        std::memcpy(&v, c.mBytes, 2);
        return v;
    }
    case E::U16: {
        uint16_t v;
        std::memcpy(&v, c.mBytes, 2);
        return v;
    }
    case E::S32: {
        int32_t v;
        std::memcpy(&v, c.mBytes, 4);
        return v;
    }
    default: {
        float v;
        std::memcpy(&v, c.mBytes, 4);
        return v;
    }
    }
}

ScaleBias Entry(float scale, float bias)
{
    ScaleBias e;
    e.mScale[0] = scale;
    e.mBias[0] = bias;
    return e;
}

// Converts one component from (srcType, srcPacking) into (dstType, dstPacking).
double ConvertOne(E srcType, int32_t srcPacking, double value, E dstType, int32_t dstPacking,
                  ScaleBias entry = Entry(2.0f, 10.0f))
{
    const Cell src = Of(srcType, value);
    Cell dst;
    ConvertVertexStreams(dst.mBytes, src.mBytes, 1, 1, 8, 8, &entry, &entry, int32_t(dstType), int32_t(srcType),
                         dstPacking, srcPacking);
    return Read(dstType, dst);
}

TEST(VertexConversion, DecodeAndEncodeTable)
{
    struct Row
    {
        E mSrcType;
        int32_t mSrcPacking;
        double mValue;
        E mDstType;
        int32_t mDstPacking;
        double mExpected;
    };
    const float above1 = std::nextafter(1.0f, 2.0f);
    const Row rows[] = {
        // Normalize decoding.
        {E::S8, kNorm, -128, E::F32, kNone, -1.0},
        {E::S8, kNorm, -1, E::F32, kNone, double(std::fma(127.0f, 0.007843138f, -1.0f))},
        {E::S8, kNorm, 127, E::F32, kNone, double(above1)},
        {E::U8, kNorm, 255, E::F32, kNone, 1.0},
        {E::U8, kNorm, 128, E::F32, kNone, double(128.0f * 0.003921569f)},
        {E::S16, kNorm, -32768, E::F32, kNone, -1.0},
        {E::S16, kNorm, 0, E::F32, kNone, std::ldexp(1.0, -16)},
        {E::S16, kNorm, 32767, E::F32, kNone, 1.0},
        {E::S32, kNorm, 77, E::F32, kNone, 0.0},
        {E::F32, kNorm, 0.7, E::F32, kNone, 0.0},
        // Normalize encoding.
        {E::F32, kNone, 0.0, E::S8, kNorm, -1},
        {E::F32, kNone, 0.0, E::S16, kNorm, -1},
        {E::F32, kNone, 0.0, E::U8, kNorm, 0},
        {E::F32, kNone, 0.0, E::U16, kNorm, 0},
        {E::F32, kNone, 0.001, E::S8, kNorm, 0},
        {E::F32, kNone, 0.5, E::S8, kNorm, 63},
        {E::F32, kNone, -0.5, E::S8, kNorm, -64},
        {E::F32, kNone, 1.0, E::S8, kNorm, 127},
        {E::F32, kNone, -1.0, E::S8, kNorm, -128},
        {E::F32, kNone, -7.0, E::S8, kNorm, -128},
        {E::F32, kNone, 7.0, E::S8, kNorm, 127},
        {E::F32, kNone, 0.5, E::U8, kNorm, 128},
        {E::F32, kNone, 0.0039, E::U8, kNorm, 1},
        {E::F32, kNone, -0.25, E::U8, kNorm, 0},
        {E::F32, kNone, 0.5, E::S16, kNorm, 16383},
        {E::F32, kNone, -0.5, E::S16, kNorm, -16384},
        {E::F32, kNone, 0.5, E::U16, kNorm, 32768},
        {E::F32, kNone, 0.001, E::U16, kNorm, 66},
        {E::F32, kNone, 0.9, E::S32, kNorm, 0},
        {E::F32, kNone, 0.9, E::F32, kNorm, 0},
        {E::F32, kNorm, 0.9, E::S8, kNorm, -1}, // a 32-bit normalised source is 0, which is code -1
        // None.
        {E::F32, kNone, 1.9, E::S8, kNone, 1},
        {E::F32, kNone, -1.5, E::S16, kNone, -1},
        {E::F32, kNone, -1.5, E::S32, kNone, -1},
        {E::F32, kNone, 3.0e9, E::S32, kNone, 2147483647},
        {E::F32, kNone, -3.0e9, E::S32, kNone, -2147483648.0},
        {E::S32, kNone, 16777217, E::F32, kNone, 16777216},
        {E::U16, kNone, 65535, E::S32, kNone, 65535},
        // ScaleBias with scale 2, bias 10 on component 0.
        {E::S8, kSB, -128, E::F32, kNone, -246},
        {E::S8, kSB, 127, E::F32, kNone, 264},
        {E::F32, kNone, 1.0, E::S8, kSB, -5},
        {E::F32, kNone, 1.0, E::S16, kSB, -5},
        {E::F32, kNone, 1.0, E::S32, kSB, -5},
        {E::F32, kNone, 1.0, E::U8, kSB, 0},
        {E::F32, kNone, 1.0, E::U16, kSB, 0},
        {E::F32, kNone, 1.0, E::F32, kSB, -4.5},
        {E::F32, kNone, 127.5, E::U8, kSB, 59},
        {E::F32, kNone, 1000.0, E::U8, kSB, 255},
        // Same type, other packing.
        {E::U8, kNorm, 255, E::U8, kNone, 1},
        {E::S16, kNone, 3, E::S16, kSB, -4}, // (3 - 10) / 2 = -3.5, away from zero
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ConvertOne(row.mSrcType, row.mSrcPacking, row.mValue, row.mDstType, row.mDstPacking), row.mExpected)
            << "src " << int(row.mSrcType) << "/" << row.mSrcPacking << " value " << row.mValue << " -> dst "
            << int(row.mDstType) << "/" << row.mDstPacking;
    }
}

TEST(VertexConversion, EveryNormalisedCodeRoundTripsAndSignedCodesFollowTheOddRule)
{
    for (int32_t k = -128; k <= 127; ++k) {
        const double x = ConvertOne(E::S8, kNorm, k, E::F32, kNone);
        EXPECT_NEAR(x, (2.0 * k + 1) / 255.0, 1e-6) << k;
        EXPECT_NE(x, 0.0);
        EXPECT_EQ(ConvertOne(E::F32, kNone, x, E::S8, kNorm), k);
    }
    for (int32_t k = 0; k <= 255; ++k) {
        EXPECT_EQ(ConvertOne(E::F32, kNone, ConvertOne(E::U8, kNorm, k, E::F32, kNone), E::U8, kNorm), k);
    }
    for (int32_t k = -32768; k <= 32767; ++k) {
        const double x = ConvertOne(E::S16, kNorm, k, E::F32, kNone);
        ASSERT_NEAR(x, (2.0 * k + 1) / 65535.0, 1e-7) << k;
        ASSERT_EQ(ConvertOne(E::F32, kNone, x, E::S16, kNorm), k);
    }
    for (int32_t k = 0; k <= 65535; ++k) {
        ASSERT_EQ(ConvertOne(E::F32, kNone, ConvertOne(E::U16, kNorm, k, E::F32, kNone), E::U16, kNorm), k);
    }
}

// A one-stream declaration with explicit layout: one element at `offset` of a `stride`-byte vertex.
VertexDeclaration* OneStream(E type, int32_t count, int32_t packing, int32_t stride, int32_t offset = 0)
{
    VertexStream s;
    s.mUsage = int32_t(VertexStreamUsage::Position);
    s.mElementType = int32_t(type);
    s.mElementCount = count;
    s.mScaleBiasIndex = packing;
    s.mOffset = offset;
    return VertexDeclaration::GetWithLayout(&s, 1, stride, 0, 0);
}

TEST(VertexConversion, DerivedEntriesCoverTheConvertedValues)
{
    const float values[] = {-1.0f, 3.0f, 0.5f}; // one component per vertex
    VertexDeclaration* src = OneStream(E::F32, 1, kNone, 4);
    struct Case
    {
        E mType;
        float mBias;
        double mLow, mHigh;
    };
    for (const Case& c : {Case{E::U8, -1.0f, 0, 255}, Case{E::S8, 1.0f, -128, 127}}) {
        VertexDeclaration* dst = OneStream(c.mType, 1, 0, 4);
        std::vector<uint8_t> out(12, 0);
        ScaleBias table[1];
        CopyVertexStream(out.data(), dst, dst->GetStream(0), table, reinterpret_cast<const uint8_t*>(values), src,
                         src->GetStream(0), nullptr, 0, 0, 3);
        EXPECT_FLOAT_EQ(table[0].mScale[0], 0.015686274f);
        EXPECT_EQ(table[0].mBias[0], c.mBias);
        EXPECT_EQ(table[0].mScale[3], 1.0f);
        EXPECT_EQ(table[0].mBias[3], 0.0f);
        Cell low, high;
        low.mBytes[0] = out[0];
        high.mBytes[0] = out[4];
        EXPECT_EQ(Read(c.mType, low), c.mLow);
        EXPECT_EQ(Read(c.mType, high), c.mHigh);
    }
}

TEST(VertexConversion, EqualAndAllNegativeLanes)
{
    // Two components, two vertices: x is 7 in both, y is -5 and -2.
    const float values[] = {7.0f, -5.0f, 7.0f, -2.0f};
    VertexDeclaration* src = OneStream(E::F32, 2, kNone, 8);
    for (E type : {E::S16, E::U8, E::F32}) {
        VertexDeclaration* dst = OneStream(type, 2, 0, 8);
        std::vector<uint8_t> out(16, 0xAB);
        ScaleBias table[1];
        CopyVertexStream(out.data(), dst, dst->GetStream(0), table, reinterpret_cast<const uint8_t*>(values), src,
                         src->GetStream(0), nullptr, 0, 0, 2);
        EXPECT_EQ(table[0].mScale[0], 0.0f);
        const int32_t size = GetVertexElementSize(int32_t(type));
        for (int32_t v = 0; v < 2; ++v) {
            Cell cell;
            std::memcpy(cell.mBytes, &out[size_t(v * 8)], size_t(size));
            EXPECT_EQ(Read(type, cell), 0.0) << int(type); // decodes to the bias, the common value
            // Decoding the stored codes gives the values back (within the code step).
            std::memcpy(cell.mBytes, &out[size_t(v * 8 + size)], size_t(size));
            const double y = Read(type, cell) * table[0].mScale[1] + table[0].mBias[1];
            EXPECT_NEAR(y, values[v * 2 + 1], 3.0 / 255 + 1e-6) << int(type);
        }
        const float range = 3.0f;
        EXPECT_NEAR(table[0].mScale[1] * (type == E::F32 ? 255.0f : (type == E::S16 ? 65535.0f : 255.0f)), range, 1e-4);
    }
}

TEST(VertexConversion, UnconvertibleTypesAndMissingComponentsKeepTheirBytes)
{
    // U32 pairs copy bytes when everything matches, otherwise write nothing.
    const uint32_t u32[] = {0xDEADBEEF, 0x01020304};
    VertexDeclaration* u32Decl = OneStream(E::U32, 2, kNone, 8);
    VertexDeclaration* s32Decl = OneStream(E::S32, 2, kNone, 8);
    uint32_t out[2] = {0, 0};
    CopyVertexStream(reinterpret_cast<uint8_t*>(out), u32Decl, u32Decl->GetStream(0), nullptr,
                     reinterpret_cast<const uint8_t*>(u32), u32Decl, u32Decl->GetStream(0), nullptr, 0, 0, 1);
    EXPECT_EQ(out[0], 0xDEADBEEFu);
    EXPECT_EQ(out[1], 0x01020304u);
    uint32_t untouched[2] = {5, 6};
    CopyVertexStream(reinterpret_cast<uint8_t*>(untouched), s32Decl, s32Decl->GetStream(0), nullptr,
                     reinterpret_cast<const uint8_t*>(u32), u32Decl, u32Decl->GetStream(0), nullptr, 0, 0, 1);
    EXPECT_EQ(untouched[0], 5u);
    EXPECT_EQ(untouched[1], 6u);

    // Three components into four, at offset 4 of a 24-byte vertex: the fourth component and
    // the bytes around the element stay.
    const float xyz[] = {1.5f, -2.5f, 3.5f};
    VertexDeclaration* src = OneStream(E::F32, 3, kNone, 12);
    VertexDeclaration* dst = OneStream(E::S16, 4, kNone, 24, 4);
    std::vector<uint8_t> bytes(48, 0xCC);
    CopyVertexStream(bytes.data(), dst, dst->GetStream(0), nullptr, reinterpret_cast<const uint8_t*>(xyz), src,
                     src->GetStream(0), nullptr, 0, 1, 1);
    int16_t written[4];
    std::memcpy(written, &bytes[28], 8);
    EXPECT_EQ(written[0], 1);
    EXPECT_EQ(written[1], -2);
    EXPECT_EQ(written[2], 3);
    EXPECT_EQ(uint16_t(written[3]), 0xCCCC);
    for (size_t i = 0; i < 48; ++i) {
        if (i < 28 || i >= 34) {
            EXPECT_EQ(bytes[i], 0xCC) << i;
        }
    }

    // S32 None into S32 None of another count passes through a float; equal counts copy exactly.
    const int32_t big[] = {16777217, 16777219};
    VertexDeclaration* two = OneStream(E::S32, 2, kNone, 8);
    VertexDeclaration* three = OneStream(E::S32, 3, kNone, 12);
    int32_t wide[3] = {0, 0, 42};
    CopyVertexStream(reinterpret_cast<uint8_t*>(wide), three, three->GetStream(0), nullptr,
                     reinterpret_cast<const uint8_t*>(big), two, two->GetStream(0), nullptr, 0, 0, 1);
    EXPECT_EQ(wide[0], 16777216);
    EXPECT_EQ(wide[1], 16777220);
    EXPECT_EQ(wide[2], 42);
    int32_t same[2] = {0, 0};
    CopyVertexStream(reinterpret_cast<uint8_t*>(same), two, two->GetStream(0), nullptr,
                     reinterpret_cast<const uint8_t*>(big), two, two->GetStream(0), nullptr, 0, 0, 1);
    EXPECT_EQ(same[1], 16777219);

    // Zero vertices or components write nothing.
    Cell before = Of(E::S8, 9);
    Cell src1 = Of(E::F32, 1.0);
    ConvertVertexStreams(before.mBytes, src1.mBytes, 0, 1, 8, 8, nullptr, nullptr, int32_t(E::S8), int32_t(E::F32),
                         kNone, kNone);
    ConvertVertexStreams(before.mBytes, src1.mBytes, 1, 0, 8, 8, nullptr, nullptr, int32_t(E::S8), int32_t(E::F32),
                         kNone, kNone);
    EXPECT_EQ(Read(E::S8, before), 9);
}

TEST(VertexConversion, ScaleBiasStreamsConvertAtMostFourComponents)
{
    // Six components: an entry has four lanes, so components 4 and 5 keep their bytes.
    const float values[] = {1, 2, 3, 4, 5, 6};
    VertexDeclaration* src = OneStream(E::F32, 6, kNone, 24);
    VertexDeclaration* dst = OneStream(E::U8, 6, 0, 8);
    uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ScaleBias table[1];
    CopyVertexStream(out, dst, dst->GetStream(0), table, reinterpret_cast<const uint8_t*>(values), src,
                     src->GetStream(0), nullptr, 0, 0, 1);
    EXPECT_EQ(out[3], 4); // fourth lane: scale 1, bias 0
    EXPECT_EQ(out[4], 9);
    EXPECT_EQ(out[5], 9);
}

} // namespace
} // namespace zq::vireo
