// Copy with structural sharing: a node's links are rewritten as the positions of its already
// deduplicated children, so equal subtrees have equal bytes and collapse by hashing the bytes alone.
#include "zq/vireo/shadercore/ShaderCompaction.h"

#include <cstring>

namespace zq::vireo::shadercore {
namespace {

constexpr uint32_t kFnvOffset = 0x811c9dc5u;
constexpr uint32_t kFnvPrime = 16777619u;
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

uint32_t HashBytes(uint32_t hash, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * kFnvPrime;
    }
    return hash;
}

uint32_t HashWord(uint32_t hash, uint32_t word)
{
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    return HashBytes(hash, bytes, 4);
}

} // namespace

CompactionStore::CompactionStore(uint32_t sourceBytes)
{
    mBuffer.reserve(size_t(sourceBytes) * 2);
    mMemo.reserve(2048);
    mUnique.reserve(2048);
}

CopiedNode CopyDeduplicated(ShaderContext& source, CompactionStore& store, const ASTNode* node)
{
    if (const auto found = store.mMemo.find(node); found != store.mMemo.end()) {
        return found->second;
    }
    std::vector<uint8_t>& buffer = store.mBuffer;
    const auto position = uint32_t(buffer.size());
    const uint32_t length = node->Size();
    buffer.resize(size_t(position) + length);
    std::memcpy(buffer.data() + position, node, length);
    reinterpret_cast<ASTNode*>(buffer.data() + position)->mFlags &= 0x003FFFFFu;

    const uint32_t count = node->OperandCount();
    uint32_t hash = kFnvOffset;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t link = node->OperandLink(i);
        uint32_t slot = kEmptySlot;
        if (link != 0) {
            const CopiedNode child = CopyDeduplicated(source, store, node->GetOperand(i));
            hash = HashWord(hash, child.mHash);
            slot = child.mPosition | 1u;
        } else {
            hash = HashWord(hash, kFnvOffset);
        }
        // Resolved after the recursion: the buffer may have grown meanwhile.
        std::memcpy(buffer.data() + position + ASTNode::kHeaderSize + 4 * i, &slot, 4);
    }
    const auto* copy = reinterpret_cast<const ASTNode*>(buffer.data() + position);
    hash = HashBytes(hash, copy->Bytes(), length);

    CopiedNode result{position, length, hash};
    const auto range = store.mUnique.equal_range(hash);
    bool shared = false;
    for (auto it = range.first; it != range.second; ++it) {
        const CopiedNode& existing = it->second;
        if (existing.mLength == length && std::memcmp(buffer.data() + existing.mPosition, copy, length) == 0) {
            buffer.resize(position);
            result = existing;
            shared = true;
            break;
        }
    }
    if (!shared) {
        store.mUnique.emplace(hash, result);
        store.mKept.emplace_back(source.RefOf(node).mOffset, position);
    }
    store.mMemo.emplace(node, result);
    return result;
}

uint32_t HashNodeBytes(const uint8_t* bytes, size_t count)
{
    return HashBytes(kFnvOffset, bytes, count);
}

void ResolveLinks(uint8_t* buffer, ASTNode* node)
{
    for (uint32_t i = 0; i < node->OperandCount(); ++i) {
        int32_t* slot = node->OperandSlot(i);
        const auto value = uint32_t(*slot);
        if ((value & 1u) == 0) {
            continue;
        }
        if (value == kEmptySlot) {
            *slot = 0;
            continue;
        }
        auto* target = reinterpret_cast<ASTNode*>(buffer + (value & ~1u));
        ResolveLinks(buffer, target);
        *slot = int32_t(reinterpret_cast<uint8_t*>(target) - reinterpret_cast<uint8_t*>(slot));
    }
}

} // namespace zq::vireo::shadercore
