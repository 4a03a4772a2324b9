// Block creation from builders: sharing by content, the derived tables, static predicates and the registry.
#include "zq/vireo/shadercore/ShaderBlock.h"

#include "zq/asset/AssetManager.h"
#include "zq/lua/lualib.h"
#include "zq/reflect/Enum.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/script/LuaBinding.h"
#include "zq/vireo/shadercore/ShaderCompaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace zq::vireo::shadercore {
namespace {

using F = DataFormat;

// A builder whose tests may write nodes that construction would not make.
class TestBuilder : public ShaderBuilder
{
public:
    explicit TestBuilder(const char* defaultName = nullptr) { mpDefaultBlockName = defaultName; }
    using ShaderContext::MakeNode;

    NodeRef Variant(int32_t bit) { return NewNamedNode(OpVariant, F::Bool, "variant", bit); }
    NodeRef StaticPredicate(NodeRef operand, int32_t value)
    {
        const NodeRef node = NewNode(OpStaticPredicate, F::Bool);
        Link(node, 0, operand);
        node->SetPayloadWord(0, uint32_t(value));
        return node;
    }
};

class ShaderBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!reflect::TypeRegistry::IsInitialized()) {
            reflect::TypeRegistry::Init();
        }
        thalo::AssetManager::Init(true);
    }
    void TearDown() override { thalo::AssetManager::DeInit(); }

    static const ShaderBlock& BlockOf(thalo::Handle_t handle)
    {
        auto* block = static_cast<ShaderBlock*>(thalo::AssetManager::Get()->GetAsset(handle));
        EXPECT_NE(block, nullptr);
        return *block;
    }

    // A colour output from a uniform tint and a constant.
    static thalo::Handle_t MakeTinted(const char* name, int32_t order, uint32_t portFlags = 0)
    {
        TestBuilder builder;
        builder.GetOutputPort(ShaderPort::ProductionFragmentColor, portFlags, 0) =
            builder.Mul(builder.Uniform(F::Float4, "tint"), builder.Constant(F::Float4, 0.5f));
        return builder.CreateShaderBlock(name, order, true);
    }
};

TEST_F(ShaderBlockTest, EqualBuildersShareOneHandle)
{
    const thalo::Handle_t first = MakeTinted("tinted", 0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(MakeTinted("tinted", 0), first);
    // Port flags say where a port may run, not what the block computes.
    EXPECT_EQ(MakeTinted("tinted", 0, PixelDomainOnly), first);
    EXPECT_NE(MakeTinted("tinted", 1), first);
    EXPECT_NE(MakeTinted("other", 0), first);

    const ShaderBlock& block = BlockOf(first);
    EXPECT_EQ(block.mName, "tinted");
    ASSERT_EQ(block.mOutputPorts.size(), 1u);
    EXPECT_EQ(block.mOutputPorts[0].Name, "ProductionFragmentColor");
    EXPECT_EQ(block.mHash, HashNodeBytes(block.mNodes.data(), block.mNodes.size()));
}

TEST_F(ShaderBlockTest, AReleasedBlockLeavesTheContentSet)
{
    thalo::AssetManager* manager = thalo::AssetManager::Get();
    const thalo::Handle_t first = MakeTinted("released", 0);
    ASSERT_NE(manager->GetAsset(first), nullptr);
    manager->ReleaseHandle(first);
    manager->ProcessPendingReleases(true);
    ASSERT_EQ(manager->GetAsset(first), nullptr);
    // Finding the released block here would hand out a dead handle.
    const thalo::Handle_t second = MakeTinted("released", 0);
    ASSERT_NE(manager->GetAsset(second), nullptr);
    EXPECT_EQ(BlockOf(second).mName, "released");
}

TEST_F(ShaderBlockTest, FlagEnumsAreReflected)
{
    // A bit flag is stored as its bit position.
    EXPECT_EQ(ShaderBlockFlagsEnum()->GetValueByName("DisableMagicHoisting"), 0);
    EXPECT_EQ(ShaderBlockFlagsEnum()->GetValueByName("Max"), 2);
    EXPECT_EQ(ShaderPortFlagsEnum()->GetValueByName("VertexDomainOnly"), 2);
    EXPECT_EQ(ShaderPortFlagsEnum()->GetValueByName("Max"), 5);
}

TEST_F(ShaderBlockTest, FoldingStoresARepeatedExpressionOnce)
{
    TestBuilder builder;
    const NodeRef a = builder.Uniform(F::Float4, "a");
    const NodeRef b = builder.Uniform(F::Float4, "b");
    builder.GetOutputPort("First", 0, 0) = builder.Add(a, b);
    builder.GetOutputPort("Second", 0, 0) =
        builder.Add(builder.Uniform(F::Float4, "a"), builder.Uniform(F::Float4, "b"));
    const ShaderBlock& block = BlockOf(builder.CreateShaderBlock("twice", 0, true));
    ASSERT_EQ(block.mOutputPorts.size(), 2u);
    EXPECT_EQ(block.mOutputPorts[0].Node, block.mOutputPorts[1].Node);
    EXPECT_EQ(block.mUniforms.size(), 2u);
}

TEST_F(ShaderBlockTest, ConstantIndexBecomesThePortIndex)
{
    TestBuilder builder;
    const NodeRef index = builder.ConstInt(2);
    ShaderPortKey key{"Indexed", 0, -1, int32_t(index.mOffset), DynamicIndex};
    builder.FindOrAddOutputPort(key) = builder.Uniform(F::Float4, "value");
    const ShaderBlock& block = BlockOf(builder.CreateShaderBlock("indexed", 0, true));
    ASSERT_EQ(block.mOutputPorts.size(), 1u);
    EXPECT_EQ(block.mOutputPorts[0].Index, 2);
    EXPECT_EQ(block.mOutputPorts[0].IndexNode, -1);
    EXPECT_EQ(block.mOutputPorts[0].Flags & DynamicIndex, 0u);
}

TEST_F(ShaderBlockTest, VariantMaskAndLevelOfDetail)
{
    {
        TestBuilder builder;
        builder.GetOutputPort("Out", 0, 3) =
            builder.MakeNode(OpLogicalAnd, F::Bool, builder.Variant(1), builder.Variant(5));
        builder.GetOutputPort("Out", 0, 1) = builder.Variant(1);
        const ShaderBlock& block = BlockOf(builder.CreateShaderBlock(nullptr, 0, false));
        EXPECT_EQ(block.mVariantMask, 0x22u);
        EXPECT_EQ(block.mMaximumLOD, 3);
        EXPECT_EQ(block.mName, "unnamed");
        EXPECT_EQ(block.mInputConnections.size(), 3u);
    }
    {
        TestBuilder builder("MaskShaderBlock");
        const NodeRef mask = builder.NewNode(OpVariantMask, F::Uint);
        const NodeRef lod = builder.NewNode(OpLOD, F::Uint);
        builder.GetOutputPort("Out", 0, 2) = builder.MakeNode(OpAdd, F::Uint, mask, lod);
        builder.GetOutputPort("Other", 0, 0) = builder.Variant(4);
        const ShaderBlock& block = BlockOf(builder.CreateShaderBlock(nullptr, 0, false));
        EXPECT_EQ(block.mVariantMask, 0xFFFFFFFFu);
        EXPECT_EQ(block.mMaximumLOD, 0x7fffffff);
        EXPECT_EQ(block.mName, "MaskShaderBlock");
    }
}

TEST_F(ShaderBlockTest, UniformsDefaultsAndMutators)
{
    TestBuilder builder;
    const NodeRef first = builder.Uniform(F::Float, "scale", 0, builder.Constant(F::Float, 2.0f));
    const NodeRef second = builder.MutableUniform(F::Float4, "tint", 0, builder.Constant(F::Float4, 0.25f));
    const NodeRef plain = builder.MarkUniform(builder.Uniform(F::Float4, "plain"));
    const NodeRef earlier = builder.Port(F::Float4, "ProductionFragmentColor");
    builder.GetOutputPort(ShaderPort::ProductionFragmentColor, 0, 0) =
        builder.Add(builder.Add(builder.Mul(earlier, first), second), plain);
    const ShaderBlock& block = BlockOf(builder.CreateShaderBlock("uniforms", 0, false));

    ASSERT_EQ(block.mUniforms.size(), 3u);
    struct Expected
    {
        const char* name;
        uint16_t format;
        int32_t defaultOffset;
        bool isMutable;
        bool marked;
    };
    const Expected expected[] = {
        {"scale", F::Float, 0, false, false},
        {"tint", F::Float4, 4, true, false},
        {"plain", F::Float4, -1, false, true},
    };
    for (const Expected& e : expected) {
        const auto it = std::find_if(block.mUniforms.begin(), block.mUniforms.end(),
                                     [&](const ShaderBlock::UniformInfo& u) { return u.Name == e.name; });
        ASSERT_NE(it, block.mUniforms.end()) << e.name;
        EXPECT_EQ(it->Format, e.format) << e.name;
        EXPECT_EQ(it->Mutable, e.isMutable) << e.name;
        EXPECT_EQ(it->NodeFlag200, e.marked) << e.name;
        EXPECT_EQ(it->DefaultOffset, e.defaultOffset) << e.name;
    }
    // Defaults are packed one after another in visit order.
    ASSERT_EQ(block.mUniformDefaults.size(), 20u);
    for (const ShaderBlock::UniformInfo& u : block.mUniforms) {
        if (u.DefaultOffset < 0) {
            continue;
        }
        float value = 0;
        std::memcpy(&value, block.mUniformDefaults.data() + u.DefaultOffset, 4);
        EXPECT_EQ(value, u.Name == "scale" ? 2.0f : 0.25f) << u.Name;
    }
    EXPECT_TRUE(block.mOutputPorts[0].Mutator);
    EXPECT_TRUE(block.mHasMutator);
    EXPECT_EQ(block.mStringPool.Get(), nullptr);
    EXPECT_TRUE(block.mDebugRecords.empty());
}

TEST_F(ShaderBlockTest, DebugRecordsAreInternedAndSorted)
{
    TestBuilder builder;
    const NodeRef a = builder.Uniform(F::Float4, "a");
    const NodeRef sum = builder.Add(a, builder.Constant(F::Float4, 1.0f));
    builder.SetName(sum, ContextDebugInfo("sum", "f.cpp", 7));
    builder.SetName(a, ContextDebugInfo("a", "f.cpp", 6));
    builder.GetOutputPort("Out", 0, 0) = sum;
    const ShaderBlock& block = BlockOf(builder.CreateShaderBlock("debug", 0, true));
    ASSERT_EQ(block.mDebugRecords.size(), 2u);
    EXPECT_LT(block.mDebugRecords[0].Node, block.mDebugRecords[1].Node);
    EXPECT_NE(block.mStringPool.Get(), nullptr);
    for (const ShaderBlock::DebugRecord& record : block.mDebugRecords) {
        const ASTNode* node = block.NodeAt(record.Node);
        EXPECT_STREQ(record.Info.GetName(), node->mOpcode == OpAdd ? "thalo_debug_sum" : "thalo_debug_a");
    }
}

TEST_F(ShaderBlockTest, StaticPredicatesTestBoundTextures)
{
    TestBuilder builder;
    const NodeRef sampler = builder.Uniform(F::Sampler2DHalf, "diffuse");
    const NodeRef bound = builder.StaticPredicate(builder.IsConnected(sampler), 7);
    const NodeRef unmatched = builder.StaticPredicate(builder.IsConnected(builder.Port(F::Sampler2DHalf, "other")), 0);
    const NodeRef notSampler = builder.StaticPredicate(builder.IsConnected(builder.Port(F::Float4, "value")), 0);
    builder.GetOutputPort("Out", 0, 0) =
        builder.MakeNode(OpLogicalAnd, F::Bool, builder.MakeNode(OpLogicalAnd, F::Bool, bound, unmatched), notSampler);
    ShaderBlock& block =
        *static_cast<ShaderBlock*>(thalo::AssetManager::Get()->GetAsset(builder.CreateShaderBlock("pred", 0, false)));
    ASSERT_EQ(block.mStaticPredicateNodes.size(), 3u);

    block.ExpandStaticPredicates();
    ASSERT_EQ(block.mStaticPredicates.size(), 3u);
    block.ExpandStaticPredicates();
    ASSERT_EQ(block.mStaticPredicates.size(), 3u);

    uint32_t value[2] = {0, 0};
    int matched = 0;
    for (const ShaderBlock::StaticPredicate& predicate : block.mStaticPredicates) {
        value[1] = 0x123;
        const bool boundResult = predicate.Test(value);
        if (predicate.Value == 7) {
            ++matched;
            EXPECT_TRUE(boundResult);
            EXPECT_EQ(block.mUniforms[predicate.UniformIndex].Name, "diffuse");
            value[1] = 0;
            EXPECT_FALSE(predicate.Test(value));
        } else {
            EXPECT_FALSE(boundResult);
        }
    }
    EXPECT_EQ(matched, 1);

    ShaderBlock empty;
    empty.ExpandStaticPredicates();
    EXPECT_TRUE(empty.mStaticPredicates.empty());
}

TEST_F(ShaderBlockTest, ConcurrentExpansionBuildsTheListOnce)
{
    TestBuilder builder;
    const NodeRef sampler = builder.Uniform(F::SamplerCubeHalf, "sky");
    NodeRef all = builder.StaticPredicate(builder.IsConnected(sampler), 0);
    for (int i = 1; i < 16; ++i) {
        all = builder.MakeNode(OpLogicalAnd, F::Bool, all, builder.StaticPredicate(builder.IsConnected(sampler), i));
    }
    builder.GetOutputPort("Out", 0, 0) = all;
    auto* block =
        static_cast<ShaderBlock*>(thalo::AssetManager::Get()->GetAsset(builder.CreateShaderBlock("many", 0, false)));
    ASSERT_NE(block, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([block] { block->ExpandStaticPredicates(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(block->mStaticPredicates.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(block->mStaticPredicates[i].UniformIndex, 0u);
    }
}

TEST_F(ShaderBlockTest, ScriptsCompareBlocksByIdentityAndAddress)
{
    ShaderBlock blocks[2];
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    ShaderBlock::StaticType()->mMetatableBuilder(state);
    script::PushObjectPointer(state, &blocks[0], ShaderBlock::StaticType());
    lua_setglobal(state, "a");
    script::PushObjectPointer(state, &blocks[0], ShaderBlock::StaticType());
    lua_setglobal(state, "same");
    script::PushObjectPointer(state, &blocks[1], ShaderBlock::StaticType());
    lua_setglobal(state, "b");
    ASSERT_EQ(luaL_dostring(state, "return tostring(a), a == same, a == b, a < b, b < a, a <= same, b <= a"), LUA_OK)
        << lua_tostring(state, -1);
    EXPECT_STREQ(lua_tostring(state, 1), "ShaderBlock");
    const bool expected[] = {true, false, true, false, true, false};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lua_toboolean(state, i + 2) != 0, expected[i]) << i;
    }
    lua_close(state);
}

TEST_F(ShaderBlockTest, DebugViewListsUniformsPortsAndInputs)
{
    TestBuilder builder;
    const NodeRef tint = builder.MutableUniform(F::Float4, "tint");
    const NodeRef position = builder.VertexAttribute(F::Float4, 0, 1, builder.Constant(F::Float4, 0.0f));
    builder.GetOutputPort("Colour", PixelDomainOnly, -1) = tint;
    builder.GetOutputPort("Position", 0, 0) = position;
    const NodeRef index = builder.ConstInt(2);
    builder.FindOrAddOutputPort({"Indexed", 0, -1, int32_t(index.mOffset), DynamicIndex}) = tint;
    const thalo::Handle_t handle = builder.CreateShaderBlock("view", 4, true);

    std::vector<std::string> lines;
    EXPECT_FALSE(ShaderBlock::DrawDebugInfo(&BlockOf(handle), lines));
    const std::vector<std::string> expected = {
        "Path: view",
        "SourceFile: ",
        "Order: 4",
        "MaximumLOD: 0",
        "VariantMask: 0x0",
        "Uniforms:",
        "  [Float4] \"tint\" (mutable)",
        "Output Ports:",
        "  [Float4] \"Colour\" (pixel shader only) ",
        "  [Float4] \"Indexed\"@2 > LOD 0",
        "  [Float4] \"Position\" > LOD 0",
        "Input Connections:",
        "  [Float4] VertexAttribute " + std::string(reflect::GetEnum<VertexStreamUsage>()->GetValueName(0)) +
            ":1 (optional)",
    };
    EXPECT_EQ(lines, expected);

    lines.clear();
    EXPECT_FALSE(ShaderBlock::DrawDebugInfo(nullptr, lines));
    EXPECT_TRUE(lines.empty());
}

TEST_F(ShaderBlockTest, RegistryHashesSignedBytesAndMisses)
{
    EXPECT_EQ(FindShaderBlockByName("anything"), NullShaderBlockHandle());
    EXPECT_NE(NullShaderBlockHandle(), 0u);
    const uint32_t start = 0x811c9dc5u;
    EXPECT_EQ(ShaderBlockNameHash("\xe9"), (start * 16777619u) ^ 0xFFFFFFE9u);
    EXPECT_EQ(ShaderBlockNameHash("a"), (start * 16777619u) ^ 0x61u);
    RegisterShaderBlockName("\xe9t\xe9", 0x1234);
    EXPECT_EQ(FindShaderBlockByName("\xe9t\xe9"), 0x1234u);
}

} // namespace
} // namespace zq::vireo::shadercore
