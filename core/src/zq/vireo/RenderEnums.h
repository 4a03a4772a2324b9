// The renderer's enumerations (texture, vertex, primitive, render-state and shader vocabulary) and their reflected
// forms.
#pragma once

#include "zq/vireo/ImageFormat.h"
#include "zq/vireo/SystemUniform.h"

#include <cstdint>

namespace zq::reflect {
class Enum;
// The reflected form of enumeration T, registered on first use (start-up registers it too).
template <class T>
Enum* GetEnum();
} // namespace zq::reflect

namespace zq::vireo {

// Each list holds the members in registration order as X(name, number); the numbers are stored
// in assets and read by value everywhere, so they never change. "Max" closes every list.
#define ZQ_VIREO_TEXTURE_FILTER(X)                                                                                     \
    X(Nearest, 0)                                                                                                      \
    X(Linear, 1)                                                                                                       \
    X(NearestMipmapNearest, 2)                                                                                         \
    X(NearestMipmapLinear, 3)                                                                                          \
    X(LinearMipmapNearest, 4)                                                                                          \
    X(LinearMipmapLinear, 5)                                                                                           \
    X(AnisotropicLow, 6)                                                                                               \
    X(AnisotropicHigh, 7)                                                                                              \
    X(Max, 8)
#define ZQ_VIREO_TEXTURE_WRAP(X) X(Repeat, 0) X(MirroredRepeat, 1) X(ClampToEdge, 2) X(Max, 3)
#define ZQ_VIREO_TEXTURE_CUBE_FACE_INDEX(X)                                                                            \
    X(PositiveX, 0) X(NegativeX, 1) X(PositiveY, 2) X(NegativeY, 3) X(PositiveZ, 4) X(NegativeZ, 5) X(Max, 6)
#define ZQ_VIREO_VERTEX_STREAM_USAGE(X)                                                                                \
    X(Position, 0)                                                                                                     \
    X(PositionRHW, 1)                                                                                                  \
    X(BoneWeight, 2)                                                                                                   \
    X(BoneIndex, 3)                                                                                                    \
    X(Normal, 4)                                                                                                       \
    X(Tangent, 5)                                                                                                      \
    X(Binormal, 6)                                                                                                     \
    X(PointSize, 7)                                                                                                    \
    X(TexCoord, 8)                                                                                                     \
    X(Color, 9)                                                                                                        \
    X(DeltaPosition, 10)                                                                                               \
    X(DeltaNormal, 11)                                                                                                 \
    X(Barycentric, 12)                                                                                                 \
    X(Max, 13)
#define ZQ_VIREO_VERTEX_STREAM_ELEMENT_TYPE(X)                                                                         \
    X(S8, 0) X(U8, 1) X(S16, 2) X(U16, 3) X(S32, 4) X(F32, 5) X(U32, 6) X(UNDEFINED, 7) X(Max, 8)
#define ZQ_VIREO_VERTEX_STREAM_PACKING_MODE(X) X(None, -2) X(Normalize, -1) X(ScaleBias, 0) X(Max, 1)
#define ZQ_VIREO_PRIMITIVE_TYPE(X) X(Points, 0) X(Lines, 1) X(Triangles, 2) X(Max, 3)
#define ZQ_VIREO_SHADER_TYPE(X)                                                                                        \
    X(Unknown, 0)                                                                                                      \
    X(Void, 1)                                                                                                         \
    X(Bool, 2)                                                                                                         \
    X(Bool2, 3)                                                                                                        \
    X(Bool3, 4)                                                                                                        \
    X(Bool4, 5)                                                                                                        \
    X(Int, 6)                                                                                                          \
    X(Int2, 7)                                                                                                         \
    X(Int3, 8)                                                                                                         \
    X(Int4, 9)                                                                                                         \
    X(UInt, 10)                                                                                                        \
    X(UInt2, 11)                                                                                                       \
    X(UInt3, 12)                                                                                                       \
    X(UInt4, 13)                                                                                                       \
    X(F32, 14)                                                                                                         \
    X(Vec2, 15)                                                                                                        \
    X(Vec3, 16)                                                                                                        \
    X(Vec4, 17)                                                                                                        \
    X(Color, 18)                                                                                                       \
    X(Mat3, 19)                                                                                                        \
    X(Mat4, 20)                                                                                                        \
    X(BonePalette, 21)                                                                                                 \
    X(Sampler2D, 22)                                                                                                   \
    X(Sampler2DProj, 23)                                                                                               \
    X(SamplerCube, 24)                                                                                                 \
    X(Sampler2DDepth, 25)                                                                                              \
    X(Deferred, 32)                                                                                                    \
    X(Max, 33)
#define ZQ_VIREO_SHADER_PRECISION(X) X(Default, 0) X(Low, 1) X(Medium, 2) X(High, 3) X(Max, 4)
#define ZQ_VIREO_SHADER_STAGE(X)                                                                                       \
    X(Initial, 0)                                                                                                      \
    X(Transform, 1)                                                                                                    \
    X(PostTransform, 2)                                                                                                \
    X(Surface, 3)                                                                                                      \
    X(PostSurface, 4)                                                                                                  \
    X(Lighting, 5)                                                                                                     \
    X(PostLighting, 6)                                                                                                 \
    X(Shadowing, 7)                                                                                                    \
    X(PostShadowing, 8)                                                                                                \
    X(Shading, 9)                                                                                                      \
    X(PostShading, 10)                                                                                                 \
    X(FX, 11)                                                                                                          \
    X(PostFX, 12)                                                                                                      \
    X(Undefined, 0x7FFFFFFC)                                                                                           \
    X(Terminal, 0x7FFFFFFD)                                                                                            \
    X(Resolved, 0x7FFFFFFE)                                                                                            \
    X(Max, 0x7FFFFFFF)
#define ZQ_VIREO_SHADER_FORMAT(X)                                                                                      \
    X(Unknown, 0)                                                                                                      \
    X(I8, 1)                                                                                                           \
    X(I8x2, 2)                                                                                                         \
    X(I8x4, 3)                                                                                                         \
    X(I16, 4)                                                                                                          \
    X(I16x2, 5)                                                                                                        \
    X(I16x4, 6)                                                                                                        \
    X(I32, 7)                                                                                                          \
    X(I32x2, 8)                                                                                                        \
    X(I32x4, 9)                                                                                                        \
    X(SNI8, 10)                                                                                                        \
    X(SNI8x2, 11)                                                                                                      \
    X(SNI8x4, 12)                                                                                                      \
    X(U8, 13)                                                                                                          \
    X(U8x2, 14)                                                                                                        \
    X(U8x4, 15)                                                                                                        \
    X(U16, 16)                                                                                                         \
    X(U16x2, 17)                                                                                                       \
    X(U16x4, 18)                                                                                                       \
    X(U32, 19)                                                                                                         \
    X(U32x2, 20)                                                                                                       \
    X(U32x4, 21)                                                                                                       \
    X(F8, 22)                                                                                                          \
    X(F8x2, 23)                                                                                                        \
    X(F8x4, 24)                                                                                                        \
    X(F32, 25)                                                                                                         \
    X(F32x2, 26)                                                                                                       \
    X(F32x4, 27)                                                                                                       \
    X(Max, 28)
#define ZQ_VIREO_CULL_MODE(X) X(None, 0) X(Front, 1) X(Back, 2) X(Max, 3)
#define ZQ_VIREO_WINDING_MODE(X) X(CW, 0) X(CCW, 1) X(Max, 2)
#define ZQ_VIREO_COMPOSITING_MODE(X)                                                                                   \
    X(Add, 0)                                                                                                          \
    X(Alpha, 1)                                                                                                        \
    X(AlphaAdd, 2)                                                                                                     \
    X(AlphaDarken, 3)                                                                                                  \
    X(AlphaPremultiplied, 4)                                                                                           \
    X(Modulate, 5)                                                                                                     \
    X(ModulateInverse, 6)                                                                                              \
    X(ModulateX2, 7)                                                                                                   \
    X(Replace, 8)                                                                                                      \
    X(Multiply, 9)                                                                                                     \
    X(MultiplyAdd, 10)                                                                                                 \
    X(Color, 11)                                                                                                       \
    X(ColorAdd, 12)                                                                                                    \
    X(Contrast, 13)                                                                                                    \
    X(AddSmooth, 14)                                                                                                   \
    X(InverseAlpha, 15)                                                                                                \
    X(InverseAlphaAdd, 16)                                                                                             \
    X(Max, 17)
#define ZQ_VIREO_BLEND_MODE(X)                                                                                         \
    X(Zero, 0)                                                                                                         \
    X(One, 1)                                                                                                          \
    X(SrcColor, 2)                                                                                                     \
    X(OneMinusSrcColor, 3)                                                                                             \
    X(DestColor, 4)                                                                                                    \
    X(OneMinusDestColor, 5)                                                                                            \
    X(SrcAlpha, 6)                                                                                                     \
    X(OneMinusSrcAlpha, 7)                                                                                             \
    X(DestAlpha, 8)                                                                                                    \
    X(OneMinusDestAlpha, 9)                                                                                            \
    X(ConstantColor, 10)                                                                                               \
    X(OneMinusConstantColor, 11)                                                                                       \
    X(ConstantAlpha, 12)                                                                                               \
    X(OneMinusConstantAlpha, 13)                                                                                       \
    X(SrcAlphaSaturate, 14)                                                                                            \
    X(Max, 15)
#define ZQ_VIREO_COMPARE_FUNCTION(X)                                                                                   \
    X(Never, 0)                                                                                                        \
    X(Less, 1) X(Equal, 2) X(LessEqual, 3) X(Greater, 4) X(NotEqual, 5) X(GreaterEqual, 6) X(Always, 7) X(Max, 8)
#define ZQ_VIREO_STENCIL_OPERATION(X)                                                                                  \
    X(Keep, 0)                                                                                                         \
    X(Zero, 1)                                                                                                         \
    X(Replace, 2) X(Increment, 3) X(Decrement, 4) X(Invert, 5) X(IncrementWrap, 6) X(DecrementWrap, 7) X(Max, 8)
// LightSH (31) is registered before LDotVertexN (30): the member table's positions 30 and 31
// hold them in that order.
#define ZQ_VIREO_SHADER_PORT(X)                                                                                        \
    X(VertexLocal, 0)                                                                                                  \
    X(VertexWorld, 1)                                                                                                  \
    X(VertexView, 2)                                                                                                   \
    X(VertexProjection, 3)                                                                                             \
    X(NormalLocal, 4)                                                                                                  \
    X(NormalWorld, 5)                                                                                                  \
    X(NormalWorldPerPixel, 6)                                                                                          \
    X(NormalView, 7)                                                                                                   \
    X(CameraDir, 8)                                                                                                    \
    X(Texture0, 9)                                                                                                     \
    X(Texture1, 10)                                                                                                    \
    X(Diffuse, 11)                                                                                                     \
    X(Albedo, 12)                                                                                                      \
    X(Specular, 13)                                                                                                    \
    X(SpecularExponent, 14)                                                                                            \
    X(SpecularColor, 15)                                                                                               \
    X(Emissive, 16)                                                                                                    \
    X(Alpha, 17)                                                                                                       \
    X(Smoothness, 18)                                                                                                  \
    X(Reflectance, 19)                                                                                                 \
    X(MetalMask, 20)                                                                                                   \
    X(SurfacePos, 21)                                                                                                  \
    X(SurfaceNormal, 22)                                                                                               \
    X(LightAttenuation, 23)                                                                                            \
    X(LightColor, 24)                                                                                                  \
    X(LightDir, 25)                                                                                                    \
    X(LightDistance, 26)                                                                                               \
    X(LightShadow, 27)                                                                                                 \
    X(LightShadowDebug, 28)                                                                                            \
    X(LightShadowMask, 29)                                                                                             \
    X(LightSH, 31)                                                                                                     \
    X(LDotVertexN, 30)                                                                                                 \
    X(LightSHPerPixel, 32)                                                                                             \
    X(ShadowColor, 33)                                                                                                 \
    X(ShadowVertexPos, 34)                                                                                             \
    X(ProductionVertexPos, 35)                                                                                         \
    X(ProductionVertexPointSize, 36)                                                                                   \
    X(ProductionFragmentColor, 37)                                                                                     \
    X(ProductionFragmentDiscard, 38)                                                                                   \
    X(ProductionCompute, 39)                                                                                           \
    X(ProductionFragmentDepth, 40)                                                                                     \
    X(User, 41)                                                                                                        \
    X(Max, 42)
#define ZQ_VIREO_SHADER_DOMAIN(X) X(Vertex, 0) X(Fragment, 1) X(Compute, 2) X(Max, 3)
#define ZQ_VIREO_TEXTURE_GEOMETRY(X) X(Geo1D, 0) X(Geo2D, 1) X(Geo3D, 2) X(GeoCube, 3) X(Max, 4)
#define ZQ_VIREO_SCENE_RENDER_MODE(X) X(Direct, 0) X(Deferred, 1) X(LightPrepass, 2) X(Max, 3)
#define ZQ_VIREO_IMPLICIT_GEO_SHAPE(X)                                                                                 \
    X(NoGeo, 0) X(Point, 1) X(Sphere, 2) X(Box, 3) X(Plane, 4) X(Disc, 5) X(Cylinder, 6) X(Cone, 7) X(Max, 8)
// Bit sets: members are masks in code and registered by bit position; their "Max" is a plain
// number (not a mask, not a count).
#define ZQ_VIREO_SCENE_RENDER_FLAGS(X) X(CastShadows, 1) X(AlwaysDraw, 2)
#define ZQ_VIREO_MIN_RECT_IMAGE_ENCODING(X)                                                                            \
    X(Red, 1) X(Green, 2) X(Blue, 4) X(Alpha, 8) X(Mask, 16) X(Predicted, 32) X(Deinterleaved, 64)

#define ZQ_VIREO_ENUM_MEMBER(name, number) name = number,

enum class TextureFilter : int32_t
{
    ZQ_VIREO_TEXTURE_FILTER(ZQ_VIREO_ENUM_MEMBER)
};
enum class TextureWrap : int32_t
{
    ZQ_VIREO_TEXTURE_WRAP(ZQ_VIREO_ENUM_MEMBER)
};
enum class TextureCubeFaceIndex : int32_t
{
    ZQ_VIREO_TEXTURE_CUBE_FACE_INDEX(ZQ_VIREO_ENUM_MEMBER)
};
enum class VertexStreamUsage : int32_t
{
    ZQ_VIREO_VERTEX_STREAM_USAGE(ZQ_VIREO_ENUM_MEMBER)
};
enum class VertexStreamElementType : int32_t
{
    ZQ_VIREO_VERTEX_STREAM_ELEMENT_TYPE(ZQ_VIREO_ENUM_MEMBER)
};
enum class VertexStreamPackingMode : int32_t
{
    ZQ_VIREO_VERTEX_STREAM_PACKING_MODE(ZQ_VIREO_ENUM_MEMBER)
};
enum class PrimitiveType : int32_t
{
    ZQ_VIREO_PRIMITIVE_TYPE(ZQ_VIREO_ENUM_MEMBER)
};
enum class ShaderType : int32_t
{
    ZQ_VIREO_SHADER_TYPE(ZQ_VIREO_ENUM_MEMBER)
};
enum class ShaderPrecision : int32_t
{
    ZQ_VIREO_SHADER_PRECISION(ZQ_VIREO_ENUM_MEMBER)
};
enum class ShaderStage : int32_t
{
    ZQ_VIREO_SHADER_STAGE(ZQ_VIREO_ENUM_MEMBER)
};
enum class ShaderFormat : int32_t
{
    ZQ_VIREO_SHADER_FORMAT(ZQ_VIREO_ENUM_MEMBER)
};
enum class CullMode : int32_t
{
    ZQ_VIREO_CULL_MODE(ZQ_VIREO_ENUM_MEMBER)
};
enum class WindingMode : int32_t
{
    ZQ_VIREO_WINDING_MODE(ZQ_VIREO_ENUM_MEMBER)
};
enum class CompositingMode : int32_t
{
    ZQ_VIREO_COMPOSITING_MODE(ZQ_VIREO_ENUM_MEMBER)
};
enum class BlendMode : int32_t
{
    ZQ_VIREO_BLEND_MODE(ZQ_VIREO_ENUM_MEMBER)
};
enum class CompareFunction : int32_t
{
    ZQ_VIREO_COMPARE_FUNCTION(ZQ_VIREO_ENUM_MEMBER)
};
enum class StencilOperation : int32_t
{
    ZQ_VIREO_STENCIL_OPERATION(ZQ_VIREO_ENUM_MEMBER)
};
enum class ShaderPort : int32_t
{
    ZQ_VIREO_SHADER_PORT(ZQ_VIREO_ENUM_MEMBER)
};
enum class ShaderDomain : int32_t
{
    ZQ_VIREO_SHADER_DOMAIN(ZQ_VIREO_ENUM_MEMBER)
};
enum class TextureGeometry : int32_t
{
    ZQ_VIREO_TEXTURE_GEOMETRY(ZQ_VIREO_ENUM_MEMBER)
};
enum class SceneRenderMode : int32_t
{
    ZQ_VIREO_SCENE_RENDER_MODE(ZQ_VIREO_ENUM_MEMBER)
};
enum class ImplicitGeoShape : int32_t
{
    ZQ_VIREO_IMPLICIT_GEO_SHAPE(ZQ_VIREO_ENUM_MEMBER)
};
enum class SceneRenderFlags : uint32_t
{
    ZQ_VIREO_SCENE_RENDER_FLAGS(ZQ_VIREO_ENUM_MEMBER)
};
enum class MinRectImageEncoding : uint32_t
{
    ZQ_VIREO_MIN_RECT_IMAGE_ENCODING(ZQ_VIREO_ENUM_MEMBER)
};

#undef ZQ_VIREO_ENUM_MEMBER

// Bits per pixel of an image format; 0 for numbers outside 1 to 60 and for formats whose size
// comes from elsewhere (ASTC's block grid, RGB10A2, DEVICE, NO_SOURCE, DEPTH32F_STENCIL8).
int32_t GetImageFormatBits(int32_t format);

// Bytes of one element of a vertex stream: S8/U8 1, S16/U16 2, S32/F32/U32 4, otherwise 0.
int32_t GetVertexElementSize(int32_t elementType);

} // namespace zq::vireo
