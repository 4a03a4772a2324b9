// Where a uniform member goes in a block: the std140, Metal and tight layout rules.
#pragma once

#include <cstdint>

namespace zq::vireo {

// Offset, size and alignment of one member, in bytes.
struct MemberLayout
{
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
    uint64_t mAlignment = 0;
};

namespace shadercore {

using UniformLayout = MemberLayout;

// One member of `format` with `count` elements (below 2: one value) at offset 0. Formats
// without room in a layout (and formats outside 0 to 53) have size 0 there.
//
// Std140: the OpenGL ES 3 uniform-block layout; arrays, matrices and vec3 on 16-byte slots.
// Metal: the Metal buffer layout; float3 is 16 bytes, arrays packed at the element size.
// Tight: every member packed so it can go to one glUniform*v call; alignment 4, 16 for arrays.
MemberLayout GetUniformLayoutStd140(int32_t format, int32_t count);
MemberLayout GetUniformLayoutMetal(int32_t format, int32_t count);
MemberLayout GetUniformLayoutTight(int32_t format, int32_t count);

// Places the member at the running offset raised to its alignment and advances the offset
// past it.
MemberLayout AppendUniformStd140(uint64_t& offset, int32_t format, int32_t count);
MemberLayout AppendUniformMetal(uint64_t& offset, int32_t format, int32_t count);
MemberLayout AppendUniformTight(uint64_t& offset, int32_t format, int32_t count);

// Raises the running offset to the block's granularity (16 for std140 and Metal, 4 for tight)
// and returns it as the offset of a layout with size and alignment 0.
MemberLayout EndUniformStructStd140(uint64_t& offset);
MemberLayout EndUniformStructMetal(uint64_t& offset);
MemberLayout EndUniformStructTight(uint64_t& offset);

// The size alone of one member.
uint64_t GetUniformSizeStd140(int32_t format, int32_t count);
uint64_t GetUniformSizeMetal(int32_t format, int32_t count);

// Appends as above and returns only the offset.
uint64_t AppendUniformOffsetStd140(uint64_t& offset, int32_t format, int32_t count);
uint64_t AppendUniformOffsetMetal(uint64_t& offset, int32_t format, int32_t count);

// Raises the running offset to 16 and returns it.
uint64_t AlignUniformOffsetStd140(uint64_t& offset);
uint64_t AlignUniformOffsetMetal(uint64_t& offset);

// Raises the running offset to 16, returns it and advances past `bytes` (a nested structure
// whose size is already known).
uint64_t ReserveUniformBytesStd140(uint64_t& offset, uint64_t bytes);
uint64_t ReserveUniformBytesMetal(uint64_t& offset, uint64_t bytes);

// The block's total size (the offset raised to 16); the running offset restarts at 0.
uint64_t FinishUniformBufferStd140(uint64_t& offset);
uint64_t FinishUniformBufferMetal(uint64_t& offset);

} // namespace shadercore
} // namespace zq::vireo
