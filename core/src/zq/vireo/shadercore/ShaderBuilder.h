// The base of every shader written in code: its debug records and output-port slots.
#pragma once

#include "zq/RefCounted.h"
#include "zq/asset/HandleTable.h"
#include "zq/vireo/RenderEnums.h"
#include "zq/vireo/shadercore/ShaderContextInternal.h"
#include "zq/vireo/shadercore/StringDeduplicator.h"

#include <map>
#include <string>
#include <unordered_map>

namespace zq::vireo::shadercore {

class DebugInfo
{
public:
    virtual const char* GetName() const = 0;
    virtual const char* GetFile() const = 0;
    virtual const char* GetDetail() const = 0;
    virtual int32_t GetLine() const = 0;

protected:
    ~DebugInfo() = default;
};

// What builder code makes on the stack for a named value.
class ContextDebugInfo final : public DebugInfo
{
public:
    // The name becomes "thalo_debug_" + name with every run of underscores collapsed to one.
    ContextDebugInfo(const char* name, const char* file, int32_t line);

    const char* GetName() const override { return mName.c_str(); }
    const char* GetFile() const override { return mFile.c_str(); }
    const char* GetDetail() const override { return mDetail.c_str(); }
    int32_t GetLine() const override { return mLine; }

private:
    std::string mName;
    std::string mFile;
    std::string mDetail;
    int32_t mLine;
};

// The stored form, its strings interned.
class StaticDebugInfo final : public DebugInfo
{
public:
    StaticDebugInfo() = default;
    StaticDebugInfo(const char* name, const char* file, const char* detail, int32_t line)
        : mpName(name), mpFile(file), mpDetail(detail), mLine(line)
    {}

    const char* GetName() const override { return mpName; }
    const char* GetFile() const override { return mpFile; }
    const char* GetDetail() const override { return mpDetail; }
    int32_t GetLine() const override { return mLine; }

private:
    const char* mpName = "";
    const char* mpFile = "";
    const char* mpDetail = "";
    int32_t mLine = 0;
};

enum ShaderPortFlags : uint32_t
{
    PixelDomainOnly = 1,
    VertexDomainOnly = 2,
    DynamicIndex = 4,
};

struct ShaderPortKey
{
    std::string mName;
    int32_t mLOD = 0;
    int32_t mIndex = -1;
    int32_t mIndexNode = -1;
    uint32_t mFlags = 0;

    // By name, then level (unsigned, so -1 sorts last), index and index node; flags take no part.
    bool operator<(const ShaderPortKey& other) const;
};

class ShaderBuilder : public ShaderContextInternal
{
public:
    ShaderBuilder() = default;

    const StaticDebugInfo* GetDebugInfo(uint32_t offset) const;
    bool CopyDebugInfo(uint32_t source, uint32_t destination);
    virtual uint32_t GetShaderBlockFlags() const { return 0; }

    void SetName(NodeRef node, const DebugInfo& info);
    // A byte copy of a node with its debug entry; operands are the same nodes, or deep copies.
    NodeRef CopyNode(NodeRef source, bool deep);

    NodeRef& GetOutputPort(const char* portName, uint32_t flags, int32_t lod);
    // The slot named by the port's enumerator name.
    NodeRef& GetOutputPort(ShaderPort port, uint32_t flags, int32_t lod);
    NodeRef& FindOrAddOutputPort(const ShaderPortKey& key);
    const std::map<ShaderPortKey, NodeRef>& GetPorts() const { return mPorts; }

    // Folds and compacts (when `fold`), derives the block tables and registers the block; an
    // equal registered block's handle is returned instead of a new one. Null name: the default.
    thalo::Handle_t CreateShaderBlock(const char* name, int32_t order, bool fold);
    // Folds the port roots and rewrites the buffer as their compacted, deduplicated trees.
    void FoldAndCompact();

protected:
    const char* mpDefaultBlockName = nullptr;

private:
    std::unordered_map<uint32_t, StaticDebugInfo> mDebugInfo;
    Ref<StringDeduplicator> mStrings;
    std::map<ShaderPortKey, NodeRef> mPorts;
};

} // namespace zq::vireo::shadercore
