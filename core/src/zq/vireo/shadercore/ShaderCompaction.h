// Copying the reachable part of a tree into a new buffer, sharing structurally equal nodes.
#pragma once

#include "zq/vireo/shadercore/ShaderContext.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zq::vireo::shadercore {

struct CopiedNode
{
    uint32_t mPosition = 0;
    uint32_t mLength = 0;
    uint32_t mHash = 0;
};

// The destination of one compaction. Its links are provisional (position | 1) until ResolveLinks.
class CompactionStore
{
public:
    // Reserves twice the source size: copies never exceed the source, so the buffer never moves
    // while a copy is in progress.
    explicit CompactionStore(uint32_t sourceBytes);

    std::vector<uint8_t>& Buffer() { return mBuffer; }
    // (source offset, destination position) of every node the store kept, so debug records can follow.
    const std::vector<std::pair<uint32_t, uint32_t>>& KeptNodes() const { return mKept; }

private:
    friend CopiedNode CopyDeduplicated(ShaderContext& source, CompactionStore& store, const ASTNode* node);

    std::vector<uint8_t> mBuffer;
    std::unordered_map<const ASTNode*, CopiedNode> mMemo;
    std::unordered_multimap<uint32_t, CopiedNode> mUnique;
    std::vector<std::pair<uint32_t, uint32_t>> mKept;
};

CopiedNode CopyDeduplicated(ShaderContext& source, CompactionStore& store, const ASTNode* node);

// FNV-1a 32-bit over bytes: a block's content hash.
uint32_t HashNodeBytes(const uint8_t* bytes, size_t count);

// Turns the provisional links of `node` and the nodes it reaches in `buffer` into relative links.
void ResolveLinks(uint8_t* buffer, ASTNode* node);

} // namespace zq::vireo::shadercore
