#include "zq/vireo/shadercore/ShaderBuilder.h"

#include <cstring>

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

NodeRef& ShaderBuilder::FindOrAddOutputPort(const ShaderPortKey& key)
{
    return mPorts.try_emplace(key, NodeRef{}).first->second;
}

} // namespace zq::vireo::shadercore
