// zq::vireo::shadercore::ShaderBlock: a finished, immutable shader expression tree and the tables
// derived from it once, shared by content through the asset manager.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/RefCounted.h"
#include "zq/asset/Asset.h"
#include "zq/vireo/shadercore/ShaderBuilder.h"
#include "zq/vireo/shadercore/StringDeduplicator.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zq::vireo::shadercore {

enum ShaderBlockFlags : uint32_t
{
    DisableMagicHoisting = 1,
};

class ShaderBlock : public thalo::Asset
{
public:
    ZQ_REFLECT_CLASS(ShaderBlock, thalo::Asset)

    struct OutputPort
    {
        std::string Name;
        int32_t LOD = 0;
        int32_t Index = -1;
        int32_t IndexNode = -1;
        uint32_t Flags = 0;
        uint32_t Node = 0;
        bool Mutator = false;
    };

    struct UniformInfo
    {
        uint16_t Format = 0;
        uint16_t Count = 0;
        std::string Name;
        int32_t DefaultOffset = -1;
        bool Mutable = false;
        bool NodeFlag200 = false;
    };

    struct DebugRecord
    {
        uint32_t Node = 0;
        StaticDebugInfo Info;
    };

    struct StaticPredicate
    {
        // Reads a uniform's current value.
        std::function<bool(const void* value)> Test;
        uint32_t UniformIndex = 0;
        int32_t Value = 0;
    };

    ShaderBlock() = default;

    // Content equality: ports, then the cheap scalars, then names, then the node bytes.
    bool Equals(const ShaderBlock& other) const;

    // The content-set hook: Find (handle 0), Insert (handle set) or Remove (`remove`).
    static thalo::Handle_t TrackEqual(thalo::Handle_t handle, const ShaderBlock* block, bool remove);

    // Builds mStaticPredicates once; safe to call from several threads.
    void ExpandStaticPredicates();
    StaticPredicate ExpandStaticPredicationNode(uint32_t node) const;

    // Writes the block's description for the asset inspector, one text line each, entries of a
    // heading indented by two spaces. Nothing unless `asset` is a ShaderBlock. Always false.
    static bool DrawDebugInfo(const reflect::Value* asset, std::vector<std::string>& lines);

    const ASTNode* NodeAt(uint32_t offset) const { return reinterpret_cast<const ASTNode*>(mNodes.data() + offset); }

    std::vector<OutputPort> mOutputPorts;
    std::vector<UniformInfo> mUniforms;
    std::vector<uint32_t> mInputConnections;
    std::vector<uint32_t> mStaticPredicateNodes;
    std::vector<DebugRecord> mDebugRecords;
    std::vector<uint8_t> mNodes;
    std::vector<uint8_t> mUniformDefaults;
    AtomicLock mPredicateLock;
    std::vector<StaticPredicate> mStaticPredicates;
    int32_t mOrder = 0;
    uint32_t mHash = 0;
    int32_t mMaximumLOD = 0;
    uint32_t mVariantMask = 0;
    bool mHasMutator = false;
    std::string mName;
    std::string mSourceFile;
    Ref<StringDeduplicator> mStringPool;
    uint32_t mFlags = 0;
};

// The reflected "ShaderBlockFlags" and "ShaderPortFlags".
reflect::Enum* ShaderBlockFlagsEnum();
reflect::Enum* ShaderPortFlagsEnum();

// The null ShaderBlock handle (its type bits alone).
thalo::Handle_t NullShaderBlockHandle();

// The block registry. Nothing in the engine adds to it; the lookup keeps its hashing rules.
thalo::Handle_t FindShaderBlockByName(const char* name);
void RegisterShaderBlockName(const char* name, thalo::Handle_t handle);
// FNV-1 32-bit over the name with its bytes taken as signed chars.
uint32_t ShaderBlockNameHash(const char* name);

} // namespace zq::vireo::shadercore
