// The layout and verification rules shared by every game buffer, on a small test schema.
#include "ConventionsTest_generated.h"
#include "schema/Verify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Pallo::Test;
using Pallo::Schema::VerifiedNestedRoot;
using Pallo::Schema::VerifyRoot;

std::vector<uint8_t> Finish(flatbuffers::FlatBufferBuilder& builder)
{
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

// An envelope whose member is a chain of nodes; the envelope is level 1, each node one more.
std::vector<uint8_t> NodeChain(int levels)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    flatbuffers::Offset<Node> node = CreateNode(builder);
    for (int i = 2; i < levels; ++i) {
        node = CreateNode(builder, node);
    }
    builder.Finish(CreateEnvelope(builder, Member::Node, node.Union()));
    return Finish(builder);
}

bool Verify(const std::vector<uint8_t>& bytes)
{
    return VerifyRoot<Envelope>(bytes.data(), bytes.size());
}

TEST(SchemaConventions, ShortAndOutOfRangeBuffersAreRefused)
{
    const uint8_t three[3] = {4, 0, 0};
    EXPECT_FALSE(VerifyRoot<Envelope>(three, sizeof three));
    const uint8_t four[4] = {0x40, 0, 0, 0};
    EXPECT_FALSE(VerifyRoot<Envelope>(four, sizeof four));
    EXPECT_FALSE(VerifyRoot<Envelope>(nullptr, 0));
}

TEST(SchemaConventions, DepthLimitCountsTheRoot)
{
    EXPECT_TRUE(Verify(NodeChain(64)));
    EXPECT_FALSE(Verify(NodeChain(65)));
}

// Rewrites the union type byte of a finished envelope in place.
void SetMemberType(std::vector<uint8_t>& bytes, uint8_t type)
{
    auto* root = flatbuffers::GetMutableRoot<flatbuffers::Table>(bytes.data());
    ASSERT_TRUE(root->SetField<uint8_t>(Envelope::VT_MEMBER_TYPE, type, 0));
}

TEST(SchemaConventions, UnionsAreClosed)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    const auto leaf = CreateLeaf(builder, 2.0f);
    builder.Finish(CreateEnvelope(builder, Member::Leaf, leaf.Union()));
    std::vector<uint8_t> bytes = Finish(builder);
    ASSERT_TRUE(Verify(bytes));

    // One above the last member fails even though the member itself is well formed.
    SetMemberType(bytes, static_cast<uint8_t>(Member::MAX) + 1);
    EXPECT_FALSE(Verify(bytes));

    // A known type without a member passes, and the reader sees no member.
    flatbuffers::FlatBufferBuilder typeOnly(1024);
    EnvelopeBuilder envelope(typeOnly);
    envelope.add_member_type(Member::Node);
    typeOnly.Finish(envelope.Finish());
    const std::vector<uint8_t> noMember = Finish(typeOnly);
    ASSERT_TRUE(Verify(noMember));
    EXPECT_EQ(flatbuffers::GetRoot<Envelope>(noMember.data())->member_as_Node(), nullptr);

    // A type above the members fails without a member offset too.
    flatbuffers::FlatBufferBuilder unknown(1024);
    EnvelopeBuilder unknownEnvelope(unknown);
    unknownEnvelope.add_member_type(static_cast<Member>(3));
    unknown.Finish(unknownEnvelope.Finish());
    EXPECT_FALSE(Verify(Finish(unknown)));
}

TEST(SchemaConventions, DefaultScalarsAreNotWritten)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    const auto leaf = CreateLeaf(builder, 1.0f); // equal to the default
    builder.Finish(leaf);
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer());
    EXPECT_FALSE(table->CheckField(Leaf::VT_WEIGHT));
    EXPECT_FLOAT_EQ(flatbuffers::GetRoot<Leaf>(builder.GetBufferPointer())->weight(), 1.0f);

    flatbuffers::FlatBufferBuilder other(1024);
    other.Finish(CreateLeaf(other, 0.5f));
    EXPECT_TRUE(flatbuffers::GetRoot<flatbuffers::Table>(other.GetBufferPointer())->CheckField(Leaf::VT_WEIGHT));
}

TEST(SchemaConventions, CorruptNestedBufferLeavesTheEnvelopeValid)
{
    flatbuffers::FlatBufferBuilder inner(1024);
    inner.Finish(CreateEnvelope(inner, Member::Leaf, CreateLeaf(inner, 3.0f).Union()));
    std::vector<uint8_t> good = Finish(inner);
    std::vector<uint8_t> bad = good;
    bad[0] = 0xF0; // root offset far outside the nested bytes

    for (const auto& [nestedBytes, readable] : {std::pair{good, true}, std::pair{bad, false}}) {
        flatbuffers::FlatBufferBuilder outer(1024);
        const auto nested = outer.CreateVector(nestedBytes);
        outer.Finish(CreateEnvelope(outer, Member::NONE, 0, nested));
        const std::vector<uint8_t> bytes = Finish(outer);
        ASSERT_TRUE(Verify(bytes));
        std::vector<uint64_t> storage;
        const Envelope* read =
            VerifiedNestedRoot<Envelope>(flatbuffers::GetRoot<Envelope>(bytes.data())->nested(), storage);
        EXPECT_EQ(read != nullptr, readable);
        if (read != nullptr) {
            EXPECT_FLOAT_EQ(read->member_as_Leaf()->weight(), 3.0f);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(read) % 4, 0u);
        }
    }
}

} // namespace
