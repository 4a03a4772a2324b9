// Registration of the renderer's enumerations with the reflection registry, and the per-format bit table.
#include "zq/vireo/RenderEnums.h"

#include "zq/reflect/Reflect.h"

namespace zq::vireo {
namespace {

#define ZQ_VIREO_ADD_VALUE(name, number) e.AddValue(#name, number);
#define ZQ_VIREO_ADD_FLAG(name, mask) e.AddFlagValue(#name, mask);

// Registration nodes are made in this file's order, which is the order of the enumerations'
// table: TextureFilter first, MinRectImageEncoding last.
ZQ_REFLECT_ENUM(TextureFilterEnum, "TextureFilter")
{
    ZQ_VIREO_TEXTURE_FILTER(ZQ_VIREO_ADD_VALUE)
}

constexpr const char* kImageFormatNames[kImageFormatCount] = {
    "UNKNOWN",
    "ALPHA",
    "LUMINANCE",
    "U8",
    "U8x2",
    "RGB",
    "RGBA",
    "BGRA",
    "RGB565",
    "RGBA5551",
    "RGBA4444",
    "RGB10A2",
    "PVRTC_2BPP_RGB",
    "PVRTC_2BPP_RGBA",
    "PVRTC_4BPP_RGB",
    "PVRTC_4BPP_RGBA",
    "DXT1",
    "DXT3",
    "DXT5",
    "ATC_RGB",
    "ATC_RGBA_Explicit",
    "ATC_RGBA_Interpolated",
    "ETC_RGB",
    "ETC2_RGB",
    "ETC2_RGBA",
    "ETC2_RGB_A1",
    "ASTC_LDR_4x4",
    "ASTC_LDR_5x4",
    "ASTC_LDR_5x5",
    "ASTC_LDR_6x5",
    "ASTC_LDR_6x6",
    "ASTC_LDR_8x5",
    "ASTC_LDR_8x6",
    "ASTC_LDR_8x8",
    "ASTC_LDR_10x5",
    "ASTC_LDR_10x6",
    "ASTC_LDR_10x8",
    "ASTC_LDR_10x10",
    "ASTC_LDR_12x10",
    "ASTC_LDR_12x12",
    "DEPTH16",
    "DEPTH24",
    "DEPTH24_STENCIL8",
    "DEPTH32F_STENCIL8",
    "DEPTH32F",
    "STENCIL8",
    "F32",
    "F32x2",
    "F32x3",
    "F32x4",
    "F16",
    "F16x2",
    "F16x3",
    "F16x4",
    "DEVICE",
    "NO_SOURCE",
    "PNG",
    "JPEG",
    "LZ4_Indexed8",
    "SVG",
    "LZ4_Indexed8_RGB565",
};

ZQ_REFLECT_ENUM(ImageFormatEnum, "ImageFormat")
{
    for (int32_t i = 0; i < kImageFormatCount; ++i) {
        e.AddValue(kImageFormatNames[i], i);
    }
    e.AddValue("Max", kImageFormatCount);
}

ZQ_REFLECT_ENUM(TextureWrapEnum, "TextureWrap"){
    ZQ_VIREO_TEXTURE_WRAP(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(TextureCubeFaceIndexEnum, "TextureCubeFaceIndex"){
    ZQ_VIREO_TEXTURE_CUBE_FACE_INDEX(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(VertexStreamUsageEnum, "VertexStreamUsage"){
    ZQ_VIREO_VERTEX_STREAM_USAGE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(VertexStreamElementTypeEnum,
                                                                      "VertexStreamElementType"){
    ZQ_VIREO_VERTEX_STREAM_ELEMENT_TYPE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(VertexStreamPackingModeEnum,
                                                                             "VertexStreamPackingMode"){
    ZQ_VIREO_VERTEX_STREAM_PACKING_MODE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(PrimitiveTypeEnum, "PrimitiveType"){
    ZQ_VIREO_PRIMITIVE_TYPE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(ShaderTypeEnum, "ShaderType"){
    ZQ_VIREO_SHADER_TYPE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(ShaderPrecisionEnum, "ShaderPrecision"){
    ZQ_VIREO_SHADER_PRECISION(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(ShaderStageEnum, "ShaderStage"){
    ZQ_VIREO_SHADER_STAGE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(ShaderFormatEnum, "ShaderFormat"){
    ZQ_VIREO_SHADER_FORMAT(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(CullModeEnum, "CullMode"){
    ZQ_VIREO_CULL_MODE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(WindingModeEnum, "WindingMode"){
    ZQ_VIREO_WINDING_MODE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(CompositingModeEnum, "CompositingMode"){
    ZQ_VIREO_COMPOSITING_MODE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(BlendModeEnum, "BlendMode"){
    ZQ_VIREO_BLEND_MODE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(CompareFunctionEnum, "CompareFunction"){
    ZQ_VIREO_COMPARE_FUNCTION(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(StencilOperationEnum, "StencilOperation"){
    ZQ_VIREO_STENCIL_OPERATION(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(SystemUniformBehaviourEnum,
                                                                    "SystemUniformBehaviour")
{
    e.AddValue("DrawCapture", 0);
    e.AddValue("SingleInstance", 1);
    e.AddValue("Special", 2);
    e.AddValue("Max", 3);
}
ZQ_REFLECT_ENUM(SystemUniformEnum, "SystemUniform")
{
    // The two underscored markers split the id range into the three behaviours.
    static constexpr struct
    {
        const char* mName;
        SystemUniform mValue;
    } kMembers[] = {
        {"UnSet", SystemUniform::UnSet},
        {"BonePalette", SystemUniform::BonePalette},
        {"LodDistanceNear", SystemUniform::LodDistanceNear},
        {"LodDistanceFarMinusNear", SystemUniform::LodDistanceFarMinusNear},
        {"_MaxDrawCapture", SystemUniform::MaxDrawCapture},
        {"Time", SystemUniform::Time},
        {"LightAttenuation", SystemUniform::LightAttenuation},
        {"LightColor", SystemUniform::LightColor},
        {"LightDirection", SystemUniform::LightDirection},
        {"LightPosition", SystemUniform::LightPosition},
        {"LightSH0", SystemUniform::LightSH0},
        {"LightSH1", SystemUniform::LightSH1},
        {"ShadowColor", SystemUniform::ShadowColor},
        {"_MaxSingleInstance", SystemUniform::MaxSingleInstance},
        {"Model", SystemUniform::Model},
        {"View", SystemUniform::View},
        {"Projection", SystemUniform::Projection},
        {"ModelView", SystemUniform::ModelView},
        {"ViewProjection", SystemUniform::ViewProjection},
        {"ModelViewProjection", SystemUniform::ModelViewProjection},
        {"InverseModel", SystemUniform::InverseModel},
        {"InverseModelT", SystemUniform::InverseModelT},
        {"InverseView", SystemUniform::InverseView},
        {"InverseProjection", SystemUniform::InverseProjection},
        {"InverseModelView", SystemUniform::InverseModelView},
        {"InverseModelViewT", SystemUniform::InverseModelViewT},
        {"InverseViewProjection", SystemUniform::InverseViewProjection},
        {"InverseModelViewProjection", SystemUniform::InverseModelViewProjection},
        {"ScreenSize", SystemUniform::ScreenSize},
        {"CameraPosition", SystemUniform::CameraPosition},
        {"CameraDirection", SystemUniform::CameraDirection},
        {"BlendWeights", SystemUniform::BlendWeights},
        {"Max", SystemUniform::Max},
    };
    for (const auto& member : kMembers) {
        e.AddValue(member.mName, static_cast<int32_t>(member.mValue));
    }
}
ZQ_REFLECT_ENUM(ShaderPortEnum, "ShaderPort"){
    ZQ_VIREO_SHADER_PORT(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(ShaderDomainEnum, "ShaderDomain"){
    ZQ_VIREO_SHADER_DOMAIN(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(TextureGeometryEnum, "TextureGeometry"){
    ZQ_VIREO_TEXTURE_GEOMETRY(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(SceneRenderModeEnum, "SceneRenderMode"){
    ZQ_VIREO_SCENE_RENDER_MODE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(SceneRenderFlagsEnum, "SceneRenderFlags")
{
    ZQ_VIREO_SCENE_RENDER_FLAGS(ZQ_VIREO_ADD_FLAG)
    e.AddValue("Max", 1);
}
ZQ_REFLECT_ENUM(ImplicitGeoShapeEnum, "ImplicitGeoShape"){
    ZQ_VIREO_IMPLICIT_GEO_SHAPE(ZQ_VIREO_ADD_VALUE)} ZQ_REFLECT_ENUM(MinRectImageEncodingEnum, "MinRectImageEncoding")
{
    ZQ_VIREO_MIN_RECT_IMAGE_ENCODING(ZQ_VIREO_ADD_FLAG)
    e.AddValue("Max", 10);
}

#undef ZQ_VIREO_ADD_VALUE
#undef ZQ_VIREO_ADD_FLAG

// Indexed by format number 0 to 60.
constexpr uint8_t kImageFormatBits[kImageFormatCount] = {
    0,  8,  8,  8,   16, 24, 32, 32, 16, 16, 16, 0,       // UNKNOWN .. RGB10A2
    2,  2,  4,  4,                                        // PVRTC
    4,  8,  8,                                            // DXT1, DXT3, DXT5
    4,  8,  8,                                            // ATC
    4,  4,  8,  4,                                        // ETC, ETC2
    0,  0,  0,  0,   0,  0,  0,  0,  0,  0,  0,  0, 0, 0, // ASTC_LDR_*
    16, 32, 32, 0,   32, 8,                               // depth and stencil
    32, 64, 96, 128, 16, 32, 48, 64,                      // F32.., F16..
    0,  0,  32, 32,  32, 32, 16,                          // DEVICE .. LZ4_Indexed8_RGB565
};

} // namespace

int32_t GetImageFormatBits(int32_t format)
{
    if (format < 1 || format >= kImageFormatCount) {
        return 0;
    }
    return kImageFormatBits[format];
}

int32_t GetVertexElementSize(int32_t elementType)
{
    switch (static_cast<VertexStreamElementType>(elementType)) {
    case VertexStreamElementType::S8:
    case VertexStreamElementType::U8:
        return 1;
    case VertexStreamElementType::S16:
    case VertexStreamElementType::U16:
        return 2;
    case VertexStreamElementType::S32:
    case VertexStreamElementType::F32:
    case VertexStreamElementType::U32:
        return 4;
    default:
        return 0;
    }
}

} // namespace zq::vireo

namespace zq::reflect {

#define ZQ_VIREO_ENUM_ACCESSOR(T)                                                                                      \
    template <>                                                                                                        \
    Enum* GetEnum<vireo::T>()                                                                                          \
    {                                                                                                                  \
        return vireo::T##Enum();                                                                                       \
    }
ZQ_VIREO_ENUM_ACCESSOR(TextureFilter)
ZQ_VIREO_ENUM_ACCESSOR(ImageFormat)
ZQ_VIREO_ENUM_ACCESSOR(TextureWrap)
ZQ_VIREO_ENUM_ACCESSOR(TextureCubeFaceIndex)
ZQ_VIREO_ENUM_ACCESSOR(VertexStreamUsage)
ZQ_VIREO_ENUM_ACCESSOR(VertexStreamElementType)
ZQ_VIREO_ENUM_ACCESSOR(VertexStreamPackingMode)
ZQ_VIREO_ENUM_ACCESSOR(PrimitiveType)
ZQ_VIREO_ENUM_ACCESSOR(ShaderType)
ZQ_VIREO_ENUM_ACCESSOR(ShaderPrecision)
ZQ_VIREO_ENUM_ACCESSOR(ShaderStage)
ZQ_VIREO_ENUM_ACCESSOR(ShaderFormat)
ZQ_VIREO_ENUM_ACCESSOR(CullMode)
ZQ_VIREO_ENUM_ACCESSOR(WindingMode)
ZQ_VIREO_ENUM_ACCESSOR(CompositingMode)
ZQ_VIREO_ENUM_ACCESSOR(BlendMode)
ZQ_VIREO_ENUM_ACCESSOR(CompareFunction)
ZQ_VIREO_ENUM_ACCESSOR(StencilOperation)
ZQ_VIREO_ENUM_ACCESSOR(SystemUniformBehaviour)
ZQ_VIREO_ENUM_ACCESSOR(SystemUniform)
ZQ_VIREO_ENUM_ACCESSOR(ShaderPort)
ZQ_VIREO_ENUM_ACCESSOR(ShaderDomain)
ZQ_VIREO_ENUM_ACCESSOR(TextureGeometry)
ZQ_VIREO_ENUM_ACCESSOR(SceneRenderMode)
ZQ_VIREO_ENUM_ACCESSOR(SceneRenderFlags)
ZQ_VIREO_ENUM_ACCESSOR(ImplicitGeoShape)
ZQ_VIREO_ENUM_ACCESSOR(MinRectImageEncoding)
#undef ZQ_VIREO_ENUM_ACCESSOR

} // namespace zq::reflect
