// The three uniform layout rules.
#include "zq/vireo/shadercore/UniformLayout.h"

#include "zq/vireo/shadercore/DataFormat.h"

namespace zq::vireo::shadercore {
namespace {

uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// Size of one element; the same in std140 and tight except for bool (4 and 0) and vec3.
uint64_t ElementSize(int32_t format, bool metal)
{
    switch (format) {
    case DataFormat::Half:
    case DataFormat::Float:
    case DataFormat::Int:
        return 4;
    case DataFormat::Half2:
    case DataFormat::Float2:
    case DataFormat::Int2:
        return 8;
    case DataFormat::Half3:
    case DataFormat::Float3:
        return metal ? 16 : 12;
    case DataFormat::Half4:
    case DataFormat::Float4:
        return 16;
    case DataFormat::Half3x3:
    case DataFormat::Float3x3:
    case DataFormat::Float4x3:
        return 48;
    case DataFormat::Half4x4:
    case DataFormat::Float4x4:
        return 64;
    default:
        return IsTextureFormat(format) ? 8 : 0;
    }
}

MemberLayout Place(uint64_t& offset, MemberLayout layout)
{
    layout.mOffset = RoundUp(offset, layout.mAlignment);
    offset = layout.mOffset + layout.mSize;
    return layout;
}

MemberLayout Finish(uint64_t& offset, uint64_t granularity)
{
    offset = RoundUp(offset, granularity);
    return MemberLayout{offset, 0, 0};
}

} // namespace

MemberLayout GetUniformLayoutStd140(int32_t format, int32_t count)
{
    const uint64_t size = format == DataFormat::Bool ? 4 : ElementSize(format, false);
    if (count > 1) { // every element takes a 16-byte slot, also one of a format without room
        return MemberLayout{0, uint64_t(count) * (size > 16 ? size : 16), 16};
    }
    uint64_t alignment = 16;
    switch (format) {
    case DataFormat::Half:
    case DataFormat::Float:
    case DataFormat::Int:
    case DataFormat::Bool:
        alignment = 4;
        break;
    case DataFormat::Half2:
    case DataFormat::Float2:
    case DataFormat::Int2: // std140 aligns a two-component vector, ivec2 included, to 8
        alignment = 8;
        break;
    default:
        break;
    }
    return MemberLayout{0, size, alignment};
}

MemberLayout GetUniformLayoutMetal(int32_t format, int32_t count)
{
    const uint64_t size = format == DataFormat::Bool ? 1 : ElementSize(format, true);
    uint64_t alignment = 16;
    switch (format) {
    case DataFormat::Half:
    case DataFormat::Float:
    case DataFormat::Int:
        alignment = 4;
        break;
    case DataFormat::Half2:
    case DataFormat::Float2:
        alignment = 8;
        break;
    case DataFormat::Bool:
        alignment = 1;
        break;
    default:
        break;
    }
    return MemberLayout{0, size * uint64_t(count > 1 ? count : 1), alignment};
}

MemberLayout GetUniformLayoutTight(int32_t format, int32_t count)
{
    const uint64_t size = ElementSize(format, false);
    return MemberLayout{0, size * uint64_t(count > 1 ? count : 1), uint64_t(count > 1 ? 16 : 4)};
}

MemberLayout AppendUniformStd140(uint64_t& offset, int32_t format, int32_t count)
{
    return Place(offset, GetUniformLayoutStd140(format, count));
}

MemberLayout AppendUniformMetal(uint64_t& offset, int32_t format, int32_t count)
{
    return Place(offset, GetUniformLayoutMetal(format, count));
}

MemberLayout AppendUniformTight(uint64_t& offset, int32_t format, int32_t count)
{
    return Place(offset, GetUniformLayoutTight(format, count));
}

MemberLayout EndUniformStructStd140(uint64_t& offset)
{
    return Finish(offset, 16);
}

MemberLayout EndUniformStructMetal(uint64_t& offset)
{
    return Finish(offset, 16);
}

MemberLayout EndUniformStructTight(uint64_t& offset)
{
    return Finish(offset, 4);
}

uint64_t GetUniformSizeStd140(int32_t format, int32_t count)
{
    return GetUniformLayoutStd140(format, count).mSize;
}

uint64_t GetUniformSizeMetal(int32_t format, int32_t count)
{
    return GetUniformLayoutMetal(format, count).mSize;
}

uint64_t AppendUniformOffsetStd140(uint64_t& offset, int32_t format, int32_t count)
{
    return AppendUniformStd140(offset, format, count).mOffset;
}

uint64_t AppendUniformOffsetMetal(uint64_t& offset, int32_t format, int32_t count)
{
    return AppendUniformMetal(offset, format, count).mOffset;
}

uint64_t AlignUniformOffsetStd140(uint64_t& offset)
{
    return Finish(offset, 16).mOffset;
}

uint64_t AlignUniformOffsetMetal(uint64_t& offset)
{
    return Finish(offset, 16).mOffset;
}

uint64_t ReserveUniformBytesStd140(uint64_t& offset, uint64_t bytes)
{
    return Place(offset, MemberLayout{0, bytes, 16}).mOffset;
}

uint64_t ReserveUniformBytesMetal(uint64_t& offset, uint64_t bytes)
{
    return Place(offset, MemberLayout{0, bytes, 16}).mOffset;
}

uint64_t FinishUniformBufferStd140(uint64_t& offset)
{
    const uint64_t total = Finish(offset, 16).mOffset;
    offset = 0;
    return total;
}

uint64_t FinishUniformBufferMetal(uint64_t& offset)
{
    return FinishUniformBufferStd140(offset);
}

} // namespace zq::vireo::shadercore
