// A shader context that keeps the messages its checks report.
#pragma once

#include "zq/vireo/shadercore/ShaderContext.h"

#include <string>
#include <vector>

namespace zq::vireo::shadercore::test {

class RecordingContext : public ShaderContext
{
public:
    bool ReportError(const ASTNode* node, const char* message) override
    {
        mErrors.emplace_back(message);
        return ShaderContext::ReportError(node, message);
    }

    // One node of any opcode with the given operands, checked as construction would.
    NodeRef MakeNodeForTest(uint32_t opcode, DataFormat::Type format, NodeRef a, NodeRef b, uint16_t arrayCount = 0)
    {
        const NodeRef node = MakeNode(opcode, format, a, b);
        node->mArrayCount = arrayCount;
        ValidateNode(node.Get());
        return node;
    }

    NodeRef MakeNodeForTest3(uint32_t opcode, DataFormat::Type format, NodeRef a, NodeRef b, NodeRef c)
    {
        const NodeRef node = MakeNode(opcode, format, a, b, c);
        ValidateNode(node.Get());
        return node;
    }

    std::string LastError() const { return mErrors.empty() ? std::string() : mErrors.back(); }

    std::vector<std::string> mErrors;
};

} // namespace zq::vireo::shadercore::test
