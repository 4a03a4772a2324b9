#include "zq/vireo/shadercore/ShaderCompaction.h"

#include "ShaderTestContext.h"

#include <gtest/gtest.h>

namespace zq::vireo::shadercore {
namespace {

using test::RecordingContext;
using F = DataFormat;

TEST(ShaderCompaction, EqualSubtreesAreStoredOnceAndLinksResolve)
{
    RecordingContext c;
    const NodeRef unused = c.Uniform(F::Float4, "unused");
    (void)unused;
    const NodeRef first = c.Add(c.Uniform(F::Float4, "u"), c.Uniform(F::Float4, "v"));
    const NodeRef second = c.Add(c.Uniform(F::Float4, "u"), c.Uniform(F::Float4, "v"));
    const NodeRef root = c.Mul(first, second);
    root->mFlags = 0xFFC00003u;

    CompactionStore store(c.GetSize());
    const CopiedNode copied = CopyDeduplicated(c, store, root.Get());
    std::vector<uint8_t>& out = store.Buffer();
    // The root, one addition and its two uniforms (28 bytes each); the unused uniform is not reached.
    EXPECT_EQ(out.size(), size_t(20 + 20 + 28 + 28));
    EXPECT_EQ(copied.mPosition, 0u);
    auto* top = reinterpret_cast<ASTNode*>(out.data() + copied.mPosition);
    EXPECT_EQ(top->mFlags, 3u); // bits 22 to 31 are cleared in the copy
    ResolveLinks(out.data(), top);
    const ASTNode* a = top->GetOperand(0);
    EXPECT_EQ(a, top->GetOperand(1));
    EXPECT_EQ(a->mOpcode, OpAdd);
    EXPECT_STREQ(a->GetOperand(0)->Name(), "u");
    EXPECT_STREQ(a->GetOperand(1)->Name(), "v");

    // Copying the same source node again returns the memo.
    const CopiedNode again = CopyDeduplicated(c, store, root.Get());
    EXPECT_EQ(again.mPosition, copied.mPosition);
    EXPECT_EQ(again.mHash, copied.mHash);
}

TEST(ShaderCompaction, DifferentPayloadsStayApart)
{
    RecordingContext c;
    const NodeRef root = c.Add(c.Constant(F::Float, 1), c.Constant(F::Float, 2));
    CompactionStore store(c.GetSize());
    const CopiedNode copied = CopyDeduplicated(c, store, root.Get());
    auto* top = reinterpret_cast<ASTNode*>(store.Buffer().data() + copied.mPosition);
    ResolveLinks(store.Buffer().data(), top);
    EXPECT_NE(top->GetOperand(0), top->GetOperand(1));
    EXPECT_EQ(top->GetOperand(1)->GetConstantFloat(0), 2.0f);
}

} // namespace
} // namespace zq::vireo::shadercore
