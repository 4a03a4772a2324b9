// Swizzle and constant conversions used by constant folding.
#pragma once

#include "zq/vireo/shadercore/ShaderContext.h"

namespace zq::vireo::shadercore {

// Gives an untyped swizzle its format, composes a swizzle of a swizzle and drops identities.
NodeRef SimplifySwizzle(ShaderContext& context, NodeRef node);
// The constant in another scalar kind with the same vector length; unchanged when the kind matches.
NodeRef ConvertConstant(ShaderContext& context, NodeRef constant, DataFormat::Type format);
// A swizzle of known components becomes a constant; one that selects a whole constructor slot, its operand.
NodeRef FoldConstantSwizzle(ShaderContext& context, NodeRef node);

} // namespace zq::vireo::shadercore
