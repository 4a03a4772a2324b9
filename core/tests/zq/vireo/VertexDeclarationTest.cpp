// Vertex declarations: automatic and explicit layout, interning by identity, and what the key leaves out.
#include "zq/vireo/VertexDeclaration.h"

#include <gtest/gtest.h>

#include <vector>

namespace zq::vireo {
namespace {

using U = VertexStreamUsage;
using E = VertexStreamElementType;

VertexStream S(U usage, E type, int32_t count, int32_t packing = -2, uint32_t buffer = 0, int32_t index = 0,
               int32_t offset = 0)
{
    VertexStream s;
    s.mUsage = static_cast<int32_t>(usage);
    s.mIndex = index;
    s.mElementType = static_cast<int32_t>(type);
    s.mElementCount = count;
    s.mScaleBiasIndex = packing;
    s.mOffset = offset;
    s.mBuffer = buffer;
    return s;
}

// Bone palette sizes make each test's declarations its own, whatever earlier tests interned.
TEST(VertexDeclaration, AutomaticLayoutAlignsOffsetsAndRestartsPerBuffer)
{
    struct Case
    {
        std::vector<VertexStream> mStreams;
        std::vector<int32_t> mOffsets; // in sorted order
        int32_t mStride;
        bool mSeveral;
    };
    const Case cases[] = {
        {{S(U::Position, E::F32, 3), S(U::TexCoord, E::F32, 2)}, {0, 12}, 20, false},
        {{S(U::Normal, E::S8, 3), S(U::Color, E::U8, 4)}, {0, 4}, 8, false},
        // Buffer 1's run starts again at 0; the stride is that run's alone.
        {{S(U::Position, E::F32, 3, -2, 0), S(U::TexCoord, E::U16, 2, -2, 1)}, {0, 0}, 4, true},
        {{}, {}, 0, false},
        {{S(U::Position, E::UNDEFINED, 3), S(U::Color, E::U8, 3)}, {0, 0}, 4, true},
    };
    int32_t palette = 1000;
    for (const Case& c : cases) {
        VertexDeclaration* d = VertexDeclaration::Get(c.mStreams.data(), int32_t(c.mStreams.size()), palette++);
        ASSERT_EQ(d->GetStreamCount(), int32_t(c.mOffsets.size()));
        for (size_t i = 0; i < c.mOffsets.size(); ++i) {
            EXPECT_EQ(d->GetStream(int32_t(i)).mOffset, c.mOffsets[i]) << palette << " stream " << i;
        }
        EXPECT_EQ(d->GetStride(), c.mStride) << palette;
        EXPECT_EQ(d->HasSeveralBuffers(), c.mSeveral) << palette;
    }
}

TEST(VertexDeclaration, ScaleBiasEntriesAreRenumberedOnlyByAutomaticLayout)
{
    const VertexStream streams[] = {S(U::Position, E::S16, 3, 5), S(U::TexCoord, E::U8, 2, 9)};
    VertexDeclaration* automatic = VertexDeclaration::Get(streams, 2, 2001);
    EXPECT_EQ(automatic->GetStream(0).mScaleBiasIndex, 0);
    EXPECT_EQ(automatic->GetStream(1).mScaleBiasIndex, 1);
    EXPECT_EQ(automatic->GetScaleBiasCount(), 2);
    EXPECT_EQ(automatic->GetMaxScaleBiasIndex(), 1);

    VertexDeclaration* explicitLayout = VertexDeclaration::GetWithLayout(streams, 2, 12, 2001, 0);
    EXPECT_NE(explicitLayout, automatic);
    EXPECT_EQ(explicitLayout->GetStream(0).mScaleBiasIndex, 5);
    EXPECT_EQ(explicitLayout->GetStream(1).mScaleBiasIndex, 9);
    EXPECT_EQ(explicitLayout->GetScaleBiasCount(), 10);
    EXPECT_EQ(VertexDeclaration::GetWithoutLayout(streams, 2, 2001)->GetMaxScaleBiasIndex(), 9);
}

TEST(VertexDeclaration, InterningReturnsOneObjectPerLayout)
{
    const VertexStream a[] = {S(U::Position, E::F32, 3), S(U::TexCoord, E::F32, 2), S(U::Color, E::U8, 4, -1)};
    const VertexStream reordered[] = {a[2], a[0], a[1]};
    VertexDeclaration* first = VertexDeclaration::Get(a, 3, 3001);
    // Another input order finds the first request's declaration and its offsets.
    VertexDeclaration* second = VertexDeclaration::Get(reordered, 3, 3001);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->FindStream(int32_t(U::TexCoord), 0)->mOffset, 12);
    EXPECT_EQ(second->FindStream(int32_t(U::Color), 0)->mOffset, 20);
    // Sorted by usage: Position (0), TexCoord (8), Color (9).
    EXPECT_EQ(first->GetStream(0).mUsage, int32_t(U::Position));
    EXPECT_EQ(first->GetStream(2).mUsage, int32_t(U::Color));

    EXPECT_NE(VertexDeclaration::Get(a, 3, 3002), first); // bone palette size is part of the identity

    // Bit 7 of the buffer word takes no part: the first list's bit is kept.
    VertexStream flagged[] = {a[0], a[1], a[2]};
    flagged[0].mBuffer |= VertexStream::kPerInstanceBit;
    EXPECT_EQ(VertexDeclaration::Get(flagged, 3, 3001), first);
    EXPECT_EQ(first->GetStream(0).mBuffer & VertexStream::kPerInstanceBit, 0u);

    // An explicit layout equal to the automatic one's result is that declaration.
    std::vector<VertexStream> laid(first->GetStreams(), first->GetStreams() + first->GetStreamCount());
    EXPECT_EQ(VertexDeclaration::GetWithLayout(laid.data(), 3, first->GetStride(), 3001, 0), first);
    EXPECT_NE(VertexDeclaration::GetWithLayout(laid.data(), 3, first->GetStride(), 3001, 8), first);

    // Zero streams intern like any other.
    VertexDeclaration* empty = VertexDeclaration::Get(nullptr, 0, 3003);
    EXPECT_EQ(empty, VertexDeclaration::Get(nullptr, 0, 3003));
    EXPECT_EQ(empty->GetStride(), 0);
    EXPECT_EQ(empty->GetScaleBiasCount(), 0);
}

TEST(VertexDeclaration, AnExplicitDeclarationMadeFirstIsReplacedInTheFullMapByAutomaticLayout)
{
    const VertexStream streams[] = {S(U::Position, E::F32, 2), S(U::Normal, E::F32, 3, -2, 0, 0, 8)};
    VertexDeclaration* explicitLayout = VertexDeclaration::GetWithLayout(streams, 2, 20, 4001, 0);
    VertexDeclaration* automatic = VertexDeclaration::Get(streams, 2, 4001);
    EXPECT_NE(explicitLayout, automatic);
    // Both stay alive through their own reference; the full map now names the automatic one.
    EXPECT_GE(explicitLayout->GetRefCount(), 1);
    EXPECT_EQ(VertexDeclaration::GetWithLayout(streams, 2, 20, 4001, 0), automatic);
}

} // namespace
} // namespace zq::vireo
