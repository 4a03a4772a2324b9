// Vertex declarations, vertex and index buffers and images read from (and declarations written to) serialization
// databases.
#pragma once

#include "zq/serialization/Database.h"
#include "zq/vireo/Image.h"
#include "zq/vireo/IndexBuffer.h"
#include "zq/vireo/Texture.h"
#include "zq/vireo/VertexBuffer.h"

namespace zq::vireo {

// Stored records are outside input: every count and size is checked before it sizes anything,
// and missing members keep their defaults. The database must stay loaded during the call;
// bulk data may keep sharing its image afterwards.

// "streams" (VertexStream records), "bonePaletteSize", "stride"; interned by explicit layout.
VertexDeclaration* ReadVertexDeclaration(const serialization::Object& record);
// Describes "VertexStream" (and its two enums) in the database when needed, then writes the
// declaration's members into `record`.
void WriteVertexDeclaration(const VertexDeclaration& declaration, const serialization::Object& record);
// "vertex_declaration" (an object), "data" (bulk bytes), "scale_bias_entries". A stride that
// does not divide the bytes leaves the trailing partial vertex unread.
Ref<VertexBuffer> ReadVertexBuffer(const serialization::Object& record);
// "data", "count" (-1 when absent), "indextype" (U16 when absent). A count the bytes cannot
// hold is cut to what they hold.
Ref<IndexBuffer> ReadIndexBuffer(const serialization::Object& record);
// "data", "format", "width", "height"; the whole image dirty. Null when the sizes are negative,
// beyond the device's maximum texture size, or need more bytes than the record carries.
Ref<Image> ReadImage(const serialization::Object& record);
// A two-dimensional texture: "mipmaps" (Image records; refused levels are left empty),
// "width", "height", "filter_min", "filter_mag", "wrap_s", "wrap_t", "file_width" and
// "file_height" (each file size defaulting to the texture's). Then the read hooks: the format
// becomes level 0's, every level is marked dirty, the sampler is refreshed and, unless
// `upload` is false, the texture is updated.
std::unique_ptr<Texture> ReadTexture(const serialization::Object& record, bool upload = true);

} // namespace zq::vireo
