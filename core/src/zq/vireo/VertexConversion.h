// Conversion of vertex streams between element types and packing modes (none, normalised, scale/bias).
#pragma once

#include "zq/vireo/VertexDeclaration.h"

#include <cstdint>

namespace zq::vireo {

// Every converted element passes through one 32-bit float: the source element is decoded to
// it and it is encoded into the destination element. Destination components the source lacks,
// bytes between elements and elements outside the range keep their bytes. A scale/bias stream
// converts at most four components (an entry has four lanes). No state, no allocation; the
// caller's thread.

// Fills `dstStream` of vertices dstFirst .. dstFirst + count - 1 from `srcStream` of vertices
// srcFirst onward. Equal types, counts and packing classes copy bytes; otherwise the elements
// are converted, and a scale/bias destination first gets an entry derived from the source
// values (written to dstTable at its index). A scale/bias side without a table is skipped.
void CopyVertexStream(uint8_t* dst, const VertexDeclaration* dstDeclaration, const VertexStream& dstStream,
                      ScaleBias* dstTable, const uint8_t* src, const VertexDeclaration* srcDeclaration,
                      const VertexStream& srcStream, const ScaleBias* srcTable, int32_t srcFirst, int32_t dstFirst,
                      int32_t count);

// The smallest and largest decoded value of each of `components` source components over
// `vertices` vertices. Nothing is computed for a source type outside S8..F32, a packing class
// below -2 or no components.
void ComputeVertexStreamBounds(float* minimum, float* maximum, const uint8_t* src, int32_t vertices, int32_t components,
                               int32_t srcStride, const ScaleBias* srcEntry, int32_t srcElementType,
                               int32_t srcPacking);

// Decodes and encodes `components` components of `vertices` vertices. U32, UNDEFINED or a
// packing class below -2 on either side write nothing. Entries may be null unless that side is
// scale/bias.
void ConvertVertexStreams(uint8_t* dst, const uint8_t* src, int32_t vertices, int32_t components, int32_t dstStride,
                          int32_t srcStride, const ScaleBias* dstEntry, const ScaleBias* srcEntry,
                          int32_t dstElementType, int32_t srcElementType, int32_t dstPacking, int32_t srcPacking);

} // namespace zq::vireo
