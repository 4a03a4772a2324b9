#include "zq/vireo/shadercore/ShaderBuilder.h"

#include "zq/asset/AssetManager.h"
#include "zq/reflect/Enum.h"
#include "zq/vireo/shadercore/ShaderBlock.h"
#include "zq/vireo/shadercore/ShaderCompaction.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace zq::vireo::shadercore {

ContextDebugInfo::ContextDebugInfo(const char* name, const char* file, int32_t line)
    : mName(std::string("thalo_debug_") + (name != nullptr ? name : "")), mFile(file != nullptr ? file : ""),
      mLine(line)
{
    // Collapse runs of underscores, scanning from the end.
    for (size_t i = mName.size(); i > 1; --i) {
        if (mName[i - 1] == '_' && mName[i - 2] == '_') {
            mName.erase(i - 1, 1);
        }
    }
}

bool ShaderPortKey::operator<(const ShaderPortKey& other) const
{
    if (const int c = mName.compare(other.mName); c != 0) {
        return c < 0;
    }
    if (mLOD != other.mLOD) {
        return uint32_t(mLOD) < uint32_t(other.mLOD);
    }
    if (mIndex != other.mIndex) {
        return mIndex < other.mIndex;
    }
    return mIndexNode < other.mIndexNode;
}

const StaticDebugInfo* ShaderBuilder::GetDebugInfo(uint32_t offset) const
{
    const auto found = mDebugInfo.find(offset);
    return found == mDebugInfo.end() ? nullptr : &found->second;
}

bool ShaderBuilder::CopyDebugInfo(uint32_t source, uint32_t destination)
{
    const auto found = mDebugInfo.find(source);
    if (found == mDebugInfo.end()) {
        return false;
    }
    const StaticDebugInfo info = found->second;
    mDebugInfo[destination] = info;
    return true;
}

void ShaderBuilder::SetName(NodeRef node, const DebugInfo& info)
{
    ASTNode* target = node.Get();
    if (target == nullptr) {
        return;
    }
    target->mFlags |= NodeFlagNamed;
    if (!mStrings) {
        mStrings = new StringDeduplicator();
    }
    mDebugInfo[node.mOffset] = StaticDebugInfo(mStrings->Intern(info.GetName()), mStrings->Intern(info.GetFile()),
                                               mStrings->Intern(info.GetDetail()), info.GetLine());
}

NodeRef ShaderBuilder::CopyNode(NodeRef source, bool deep)
{
    const uint32_t size = source->Size();
    const uint32_t offset = GetSize();
    Allocate(int32_t(size));
    const NodeRef copy{this, offset};
    std::memcpy(copy.Get(), source.Get(), size);
    CopyDebugInfo(source.mOffset, offset);
    const uint32_t count = copy->OperandCount();
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t link = source->OperandLink(i);
        if (link == 0 || (link & 1) != 0) {
            *copy->OperandSlot(i) = link; // empty, or provisional and kept as it is
            continue;
        }
        NodeRef target = RefOf(source->GetOperand(i));
        if (deep) {
            target = CopyNode(target, true);
        }
        Link(copy, i, target);
    }
    ValidateNode(copy.Get());
    return copy;
}

NodeRef& ShaderBuilder::GetOutputPort(const char* portName, uint32_t flags, int32_t lod)
{
    return FindOrAddOutputPort(ShaderPortKey{portName != nullptr ? portName : "", lod, -1, -1, flags});
}

NodeRef& ShaderBuilder::GetOutputPort(ShaderPort port, uint32_t flags, int32_t lod)
{
    const char* name = reflect::GetEnum<ShaderPort>()->GetValueName(int32_t(port));
    return GetOutputPort(name, flags, lod);
}

NodeRef& ShaderBuilder::FindOrAddOutputPort(const ShaderPortKey& key)
{
    return mPorts.try_emplace(key, NodeRef{}).first->second;
}

namespace {

// What the walk over a block's working copy gathers.
struct BlockWalk
{
    uint8_t* mpBase = nullptr;
    std::vector<ShaderBlock::OutputPort>* mpPorts = nullptr;
    std::vector<uint32_t> mInputs;
    std::vector<uint32_t> mPredicates;
    std::vector<ShaderBlock::UniformInfo> mUniforms;
    std::vector<std::pair<const ASTNode*, uint32_t>> mDefaults;
    int32_t mPredicateCounter = 0;
    uint32_t mVariantMask = 0;
    bool mReadsLOD = false;
    uint32_t mDefaultsSize = 0;
};

// Bytes of a default value: its format's payload times its array count.
uint32_t DefaultValueSize(const ASTNode& value)
{
    const uint32_t count = value.mArrayCount > 1 ? value.mArrayCount : 1;
    const uint32_t size = value.mFormat < DataFormat::Sampler2DHalf ? FormatPayloadSize(value.mFormat) : 0;
    return size * count;
}

void CollectNode(BlockWalk& walk, ASTNode* node)
{
    if ((node->mFlags & NodeFlagVisitMarks) != 0) {
        return;
    }
    node->mFlags |= NodeFlagVisitMarks;
    const auto offset = uint32_t(node->Bytes() - walk.mpBase);
    if ((node->Info().mFlags & OpClassParameter) != 0) {
        walk.mInputs.push_back(offset);
    }
    switch (node->mOpcode) {
    case OpPort:
    case OpIndexedPort:
        for (ShaderBlock::OutputPort& port : *walk.mpPorts) {
            if (port.Name == node->Name()) {
                port.Mutator = true;
                break;
            }
        }
        break;
    case OpStaticPredicate:
        node->SetPayloadWord(0, uint32_t(walk.mPredicateCounter++));
        walk.mPredicates.push_back(offset);
        break;
    case OpVariant:
        walk.mVariantMask |= 1u << (node->PayloadWord(0) & 31);
        break;
    case OpLOD:
        walk.mReadsLOD = true;
        break;
    case OpVariantMask:
        walk.mVariantMask = 0xFFFFFFFFu;
        break;
    case OpUniform:
    case OpMutableUniform: {
        const ASTNode* value = node->GetOperand(0);
        const uint32_t size = value != nullptr ? DefaultValueSize(*value) : 0;
        if (size > 0) {
            walk.mDefaults.emplace_back(value, walk.mDefaultsSize);
        }
        ShaderBlock::UniformInfo info;
        info.Format = node->mFormat;
        info.Count = node->mArrayCount;
        info.Name = node->Name();
        info.DefaultOffset = size > 0 ? int32_t(walk.mDefaultsSize) : -1;
        info.Mutable = node->mOpcode == OpMutableUniform;
        info.NodeFlag200 = (node->mFlags & NodeFlagMarkedUniform) != 0;
        walk.mUniforms.push_back(std::move(info));
        walk.mDefaultsSize += size;
        break;
    }
    default:
        break;
    }
    for (uint32_t i = 0; i < node->OperandCount(); ++i) {
        if (ASTNode* operand = node->GetOperand(i)) {
            CollectNode(walk, operand);
        }
    }
}

} // namespace

void ShaderBuilder::FoldAndCompact()
{
    CompactionStore store(GetSize());
    std::vector<RootRecord> roots;
    for (const auto& [key, node] : mPorts) {
        roots.push_back({NodeRef{this, node.mOffset}, {}});
        if (key.mIndexNode != -1) {
            roots.push_back({NodeRef{this, uint32_t(key.mIndexNode)}, {}});
        }
    }
    PreprocessRoots(roots.data(), int32_t(roots.size()), false);

    struct Copied
    {
        uint32_t mValue;
        int64_t mIndex;
    };
    std::vector<Copied> copied;
    size_t next = 0;
    for (const auto& [key, node] : mPorts) {
        const NodeRef value = roots[next++].mOutput;
        Copied entry{CopyDeduplicated(*this, store, value.Get()).mPosition, -1};
        if (key.mIndexNode != -1) {
            entry.mIndex = CopyDeduplicated(*this, store, roots[next++].mOutput.Get()).mPosition;
        }
        copied.push_back(entry);
    }

    std::unordered_map<uint32_t, StaticDebugInfo> debugInfo;
    for (const auto& [source, position] : store.KeptNodes()) {
        if (const auto found = mDebugInfo.find(source); found != mDebugInfo.end()) {
            debugInfo.emplace(position, found->second);
        }
    }
    const std::vector<uint8_t>& bytes = store.Buffer();
    AdoptBuffer(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    mDebugInfo = std::move(debugInfo);

    std::map<ShaderPortKey, NodeRef> ports;
    next = 0;
    for (const auto& [oldKey, node] : mPorts) {
        const Copied& entry = copied[next++];
        ShaderPortKey key = oldKey;
        if (entry.mIndex != -1) {
            auto* index = reinterpret_cast<ASTNode*>(GetData() + entry.mIndex);
            ResolveLinks(GetData(), index);
            if (index->mOpcode >= OpConstFirst && index->mOpcode <= OpConstLast) {
                key.mIndex = index->GetConstantComponent(0);
                key.mIndexNode = -1;
                key.mFlags &= ~uint32_t(DynamicIndex);
            } else {
                key.mIndexNode = int32_t(entry.mIndex);
                key.mFlags |= DynamicIndex;
            }
        }
        ResolveLinks(GetData(), reinterpret_cast<ASTNode*>(GetData() + entry.mValue));
        ports.emplace(std::move(key), NodeRef{this, entry.mValue});
    }
    mPorts = std::move(ports);
}

thalo::Handle_t ShaderBuilder::CreateShaderBlock(const char* name, int32_t order, bool fold)
{
    if (fold) {
        FoldAndCompact();
    }
    auto block = std::make_unique<ShaderBlock>();
    for (const auto& [key, ref] : mPorts) {
        // A slot never given a node has nothing to write.
        const ASTNode* node = ref.IsNull() ? nullptr : Resolve(NodeRef{this, ref.mOffset});
        if (node == nullptr || ((node->mFlags & IsInvalid) != 0 && node->mOpcode != OpKill)) {
            continue;
        }
        block->mOutputPorts.push_back(
            {key.mName, key.mLOD, key.mIndex, key.mIndexNode, key.mFlags, ref.mOffset, false});
    }
    block->mHash = HashNodeBytes(GetData(), GetSize());

    // The walk marks and renumbers nodes, so it runs on a copy.
    std::vector<uint8_t> work(GetData(), GetData() + GetSize());
    BlockWalk walk;
    walk.mpBase = work.data();
    walk.mpPorts = &block->mOutputPorts;
    int32_t maximumLOD = 0;
    for (size_t i = 0; i < block->mOutputPorts.size(); ++i) {
        const ShaderBlock::OutputPort& port = block->mOutputPorts[i];
        CollectNode(walk, reinterpret_cast<ASTNode*>(work.data() + port.Node));
        if (port.IndexNode != -1) {
            CollectNode(walk, reinterpret_cast<ASTNode*>(work.data() + port.IndexNode));
        }
        maximumLOD = std::max(maximumLOD, port.LOD);
    }
    block->mHasMutator = std::any_of(block->mOutputPorts.begin(), block->mOutputPorts.end(),
                                     [](const ShaderBlock::OutputPort& port) { return port.Mutator; });

    block->mNodes.assign(GetData(), GetData() + GetSize());
    block->mInputConnections = std::move(walk.mInputs);
    block->mStaticPredicateNodes = std::move(walk.mPredicates);
    block->mUniforms = std::move(walk.mUniforms);
    block->mOrder = order;
    block->mVariantMask = walk.mVariantMask;
    block->mMaximumLOD = walk.mReadsLOD ? 0x7fffffff : maximumLOD;
    block->mName = name != nullptr ? name : (mpDefaultBlockName != nullptr ? mpDefaultBlockName : "unnamed");
    block->mFlags = GetShaderBlockFlags();

    if (!mDebugInfo.empty()) {
        Ref<StringDeduplicator> strings(new StringDeduplicator());
        block->mDebugRecords.reserve(mDebugInfo.size());
        for (const auto& [offset, info] : mDebugInfo) {
            block->mDebugRecords.push_back(
                {offset, StaticDebugInfo(strings->Intern(info.GetName()), strings->Intern(info.GetFile()),
                                         strings->Intern(info.GetDetail()), info.GetLine())});
        }
        std::sort(block->mDebugRecords.begin(), block->mDebugRecords.end(),
                  [](const ShaderBlock::DebugRecord& a, const ShaderBlock::DebugRecord& b) { return a.Node < b.Node; });
        block->mStringPool = std::move(strings);
    }

    if (!walk.mDefaults.empty()) {
        block->mUniformDefaults.resize(walk.mDefaultsSize);
        for (const auto& [value, offset] : walk.mDefaults) {
            // The working copy holds the same payload bytes as the stored nodes.
            std::memcpy(block->mUniformDefaults.data() + offset, value->Payload(), DefaultValueSize(*value));
        }
    }

    const std::string blockName = block->mName;
    ShaderBlock* made = block.get();
    const thalo::Handle_t handle = thalo::AssetManager::Get()->AddAsset(
        {}, std::string_view(blockName), made, ShaderBlock::StaticType(), nullptr, false, false);
    if (handle != 0 && handle == made->GetHandle()) {
        block.release();
    }
    return handle;
}

} // namespace zq::vireo::shadercore
