#include "zq/vireo/shadercore/ShaderBlock.h"

#include "zq/asset/AssetManager.h"
#include "zq/reflect/Enum.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/script/LuaBinding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace zq::vireo::shadercore {
namespace {

constexpr uint32_t kFnvOffset = 0x811c9dc5u;
constexpr uint32_t kFnvPrime = 16777619u;

// Blocks bucketed by their content hash; entries are owned by the asset manager.
struct ContentSet
{
    AtomicLock mLock;
    std::unordered_multimap<uint32_t, const ShaderBlock*> mBlocks;
};

ContentSet& GetContentSet()
{
    static ContentSet set;
    return set;
}

struct NameHash
{
    size_t operator()(const std::string& name) const { return ShaderBlockNameHash(name.c_str()); }
};

struct Registry
{
    AtomicLock mLock;
    std::unordered_map<std::string, thalo::Handle_t, NameHash> mBlocks{1};
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

thalo::Handle_t NullHandleOf(reflect::Type* type)
{
    if (type == nullptr) {
        return 0;
    }
    return thalo::Handle_t(type->GetAssetTypeIndex() & 0x7F) << thalo::AssetHandleTable::kTypeShift;
}

// Script comparisons are by identity and address, as for every engine object.
const void* ScriptBlock(lua_State* state, int index)
{
    return script::CheckTypedValue(state, index, ShaderBlock::StaticType());
}

int ScriptEq(lua_State* state)
{
    lua_pushboolean(state, ScriptBlock(state, 1) == ScriptBlock(state, 2));
    return 1;
}

int ScriptLt(lua_State* state)
{
    lua_pushboolean(state, std::less<const void*>()(ScriptBlock(state, 1), ScriptBlock(state, 2)));
    return 1;
}

int ScriptLe(lua_State* state)
{
    lua_pushboolean(state, !std::less<const void*>()(ScriptBlock(state, 2), ScriptBlock(state, 1)));
    return 1;
}

int ScriptToString(lua_State* state)
{
    lua_pushstring(state, ShaderBlock::StaticType()->GetName().c_str());
    return 1;
}

} // namespace

ZQ_REFLECT_ENUM(ShaderBlockFlagsEnum, "ShaderBlockFlags")
{
    e.AddFlagValue("DisableMagicHoisting", DisableMagicHoisting);
    e.AddValue("Max", 2);
}

// "Max" is 5, not 3: stored descriptions may carry it.
ZQ_REFLECT_ENUM(ShaderPortFlagsEnum, "ShaderPortFlags")
{
    e.AddValue("None", 0);
    e.AddValue("PixelDomainOnly", PixelDomainOnly);
    e.AddValue("VertexDomainOnly", VertexDomainOnly);
    e.AddValue("Max", 5);
}

ZQ_REFLECT_DEFINE_WITH_FACTORY(ShaderBlock, "ShaderBlock", nullptr)
{
    type.SetAssetType(0);
    type.SetDefaultAssetFunction([]() -> reflect::Value* { return nullptr; });
    type.SetAssetConstructorFunction([] { return new ShaderBlock(); });
    type.SetAssetReloadFunction(nullptr);
    type.SetAssetReplaceCallback([](reflect::Value*, reflect::Value*) {});
    type.SetAssetHandleBinding([](reflect::Type::AssetHandle handle, reflect::Value* asset, bool remove) {
        return ShaderBlock::TrackEqual(handle, static_cast<const ShaderBlock*>(asset), remove);
    });
    type.mMetatableBuilder = [](lua_State* state) {
        static const luaL_Reg kMethods[] = {{"__eq", &ScriptEq},
                                            {"__lt", &ScriptLt},
                                            {"__le", &ScriptLe},
                                            {"__tostring", &ScriptToString},
                                            {nullptr, nullptr}};
        script::CreateTypeMetatable(state, ShaderBlock::StaticType(), kMethods);
    };
}

bool ShaderBlock::Equals(const ShaderBlock& other) const
{
    if (mOutputPorts.size() != other.mOutputPorts.size()) {
        return false;
    }
    for (size_t i = 0; i < mOutputPorts.size(); ++i) {
        const OutputPort& a = mOutputPorts[i];
        const OutputPort& b = other.mOutputPorts[i];
        // Flags describe where a port may run, not what it computes.
        if (a.Node != b.Node || a.Mutator != b.Mutator || a.Name != b.Name || a.LOD != b.LOD || a.Index != b.Index ||
            a.IndexNode != b.IndexNode) {
            return false;
        }
    }
    if (mHash != other.mHash || mFlags != other.mFlags || mOrder != other.mOrder) {
        return false;
    }
    if (mName != other.mName || mSourceFile != other.mSourceFile) {
        return false;
    }
    return mNodes.size() == other.mNodes.size() &&
           (mNodes.empty() || std::memcmp(mNodes.data(), other.mNodes.data(), mNodes.size()) == 0);
}

thalo::Handle_t ShaderBlock::TrackEqual(thalo::Handle_t handle, const ShaderBlock* block, bool remove)
{
    if (block == nullptr) {
        return 0;
    }
    ContentSet& set = GetContentSet();
    ScopedLock hold(set.mLock);
    auto [first, last] = set.mBlocks.equal_range(block->mHash);
    if (remove) {
        for (auto it = first; it != last;) {
            it = it->second->Equals(*block) ? set.mBlocks.erase(it) : std::next(it);
        }
        return 0;
    }
    for (auto it = first; it != last; ++it) {
        if (it->second->Equals(*block)) {
            return handle == 0 ? it->second->GetHandle() : 0;
        }
    }
    if (handle != 0) {
        set.mBlocks.emplace(block->mHash, block);
    }
    return 0;
}

void ShaderBlock::ExpandStaticPredicates()
{
    ScopedLock hold(mPredicateLock);
    if (mStaticPredicates.size() == mStaticPredicateNodes.size()) {
        return;
    }
    mStaticPredicates.clear();
    mStaticPredicates.reserve(mStaticPredicateNodes.size());
    for (const uint32_t node : mStaticPredicateNodes) {
        mStaticPredicates.push_back(ExpandStaticPredicationNode(node));
    }
}

ShaderBlock::StaticPredicate ShaderBlock::ExpandStaticPredicationNode(uint32_t offset) const
{
    StaticPredicate predicate;
    predicate.Test = [](const void*) { return false; };
    const ASTNode* node = NodeAt(offset);
    predicate.Value = int32_t(node->PayloadWord(0));
    const ASTNode* connected = node->GetOperand(0);
    if (connected == nullptr || connected->mOpcode != OpConnected) {
        return predicate;
    }
    const ASTNode* sampler = connected->GetOperand(0);
    if (sampler == nullptr || !IsTextureFormat(sampler->mFormat)) {
        return predicate;
    }
    const std::string_view name = sampler->Name();
    for (size_t i = 0; i < mUniforms.size(); ++i) {
        const UniformInfo& uniform = mUniforms[i];
        if (uniform.Format != sampler->mFormat || uniform.Count > sampler->mArrayCount || uniform.Name != name) {
            continue;
        }
        predicate.UniformIndex = uint32_t(i);
        const thalo::Handle_t null = NullHandleOf(
            reflect::TypeRegistry::FindType(IsCubeTextureFormat(uniform.Format) ? "TextureCube" : "Texture"));
        predicate.Test = [null](const void* value) {
            uint32_t texture = 0;
            std::memcpy(&texture, static_cast<const uint8_t*>(value) + 4, 4);
            return texture != 0 && texture != null;
        };
        break;
    }
    return predicate;
}

namespace {

template <class... Args>
std::string Printf(const char* format, Args... args)
{
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string text(size_t(std::max(size, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

} // namespace

bool ShaderBlock::DrawDebugInfo(const reflect::Value* asset, std::vector<std::string>& lines)
{
    if (asset == nullptr || !asset->GetType()->IsA(StaticType())) {
        return false;
    }
    const auto& block = static_cast<const ShaderBlock&>(*asset);
    thalo::AssetManager* manager = thalo::AssetManager::Get();
    const std::string path = manager != nullptr ? manager->GetAssetPath(block.GetHandle()) : std::string();
    lines.push_back(Printf("Path: %s", path.c_str()));
    lines.push_back(Printf("SourceFile: %s", block.mSourceFile.c_str()));
    lines.push_back(Printf("Order: %i", block.mOrder));
    lines.push_back(Printf("MaximumLOD: %i", block.mMaximumLOD));
    lines.push_back(Printf("VariantMask: 0x%x", block.mVariantMask));

    lines.emplace_back("Uniforms:");
    for (const UniformInfo& uniform : block.mUniforms) {
        lines.push_back("  " + Printf("[%s] \"%s\"%s", DataFormatName(uniform.Format), uniform.Name.c_str(),
                                      uniform.Mutable ? " (mutable)" : ""));
    }

    lines.emplace_back("Output Ports:");
    for (const OutputPort& port : block.mOutputPorts) {
        const char* format = DataFormatName(block.NodeAt(port.Node)->mFormat);
        const std::string level = port.LOD == -1 ? std::string() : " > LOD " + std::to_string(port.LOD);
        const char* domain = (port.Flags & PixelDomainOnly) != 0    ? " (pixel shader only) "
                             : (port.Flags & VertexDomainOnly) != 0 ? " (vertex shader only) "
                                                                    : "";
        const char* mutator = port.Mutator ? " (mutator)" : "";
        lines.push_back("  " + (port.Index == -1 ? Printf("[%s] \"%s\"%s%s%s", format, port.Name.c_str(), level.c_str(),
                                                          domain, mutator)
                                                 : Printf("[%s] \"%s\"@%i%s%s%s", format, port.Name.c_str(), port.Index,
                                                          level.c_str(), domain, mutator)));
    }

    lines.emplace_back("Input Connections:");
    for (const uint32_t offset : block.mInputConnections) {
        const ASTNode* node = block.NodeAt(offset);
        const OpcodeInfo& info = node->Info();
        std::string detail;
        if (info.mPayloadFormat == DataFormat::String) {
            detail = Printf("\"%s\"", node->Name());
        } else if (node->mOpcode == OpVertexAttribute) {
            const char* usage = reflect::GetEnum<VertexStreamUsage>()->GetValueName(int32_t(node->PayloadWord(0)));
            detail = std::string(usage != nullptr ? usage : "") + ":" + std::to_string(node->PayloadWord(1));
        }
        if (info.mOperandCount > 0 && node->OperandLink(0) != 0 && node->OperandLink(0) != -1) {
            detail += " (optional)";
        }
        lines.push_back("  " + Printf("[%s] %s %s", DataFormatName(node->mFormat), info.mpName, detail.c_str()));
    }
    return false;
}

thalo::Handle_t NullShaderBlockHandle()
{
    return NullHandleOf(ShaderBlock::StaticType());
}

uint32_t ShaderBlockNameHash(const char* name)
{
    uint32_t hash = kFnvOffset;
    for (const char* p = name; *p != 0; ++p) {
        hash = (hash * kFnvPrime) ^ uint32_t(int32_t(static_cast<signed char>(*p)));
    }
    return hash;
}

thalo::Handle_t FindShaderBlockByName(const char* name)
{
    Registry& registry = GetRegistry();
    ScopedLock hold(registry.mLock);
    const auto found = registry.mBlocks.find(name != nullptr ? name : "");
    return found != registry.mBlocks.end() ? found->second : NullShaderBlockHandle();
}

void RegisterShaderBlockName(const char* name, thalo::Handle_t handle)
{
    Registry& registry = GetRegistry();
    ScopedLock hold(registry.mLock);
    registry.mBlocks[name != nullptr ? name : ""] = handle;
}

} // namespace zq::vireo::shadercore
