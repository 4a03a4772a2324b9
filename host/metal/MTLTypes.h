// Value types of the Metal stand-in: the enumerations (Apple's published values), geometry records and recorded calls.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace host::metal {

using NSUInteger = uint64_t;
using NSInteger = int64_t;

// The feature sets the renderer asks about, with their published values.
enum class MTLFeatureSet : NSUInteger
{
    iOS_GPUFamily1_v1 = 0,
    iOS_GPUFamily2_v1 = 1,
    iOS_GPUFamily1_v2 = 2,
    iOS_GPUFamily2_v2 = 3,
    iOS_GPUFamily3_v1 = 4,
    iOS_GPUFamily1_v3 = 5,
    iOS_GPUFamily2_v3 = 6,
    iOS_GPUFamily3_v2 = 7,
};

enum class MTLPixelFormat : NSUInteger
{
    Invalid = 0,
    A8Unorm = 1,
    R8Unorm = 10,
    RG8Unorm = 30,
    B5G6R5Unorm = 40,
    A1BGR5Unorm = 41,
    ABGR4Unorm = 42,
    BGR5A1Unorm = 43,
    R16Float = 25,
    RG16Float = 65,
    RGBA16Float = 115,
    R32Float = 55,
    RG32Float = 105,
    RGBA32Float = 125,
    RGBA8Unorm = 70,
    BGRA8Unorm = 80,
    Depth16Unorm = 250,
    Depth32Float = 252,
    Stencil8 = 253,
    Depth24Unorm_Stencil8 = 255,
    Depth32Float_Stencil8 = 260,
};

// Bytes per pixel of the uncompressed formats the stand-in keeps in memory; 0 for others.
uint32_t BytesPerPixel(MTLPixelFormat format);

enum class MTLTextureType : NSUInteger
{
    Type2D = 2,
    Type2DMultisample = 4,
    TypeCube = 5,
};

enum MTLTextureUsage : NSUInteger
{
    MTLTextureUsageUnknown = 0,
    MTLTextureUsageShaderRead = 1,
    MTLTextureUsageShaderWrite = 2,
    MTLTextureUsageRenderTarget = 4,
};

enum MTLResourceOptions : NSUInteger
{
    MTLResourceCPUCacheModeDefaultCache = 0,
    MTLResourceCPUCacheModeWriteCombined = 1,
    MTLResourceStorageModeShared = 0,
    MTLResourceStorageModePrivate = 1 << 5,
};

enum class MTLLoadAction : NSUInteger
{
    DontCare = 0,
    Load = 1,
    Clear = 2,
};

enum class MTLStoreAction : NSUInteger
{
    DontCare = 0,
    Store = 1,
    MultisampleResolve = 2,
};

enum class MTLPrimitiveType : NSUInteger
{
    Point = 0,
    Line = 1,
    LineStrip = 2,
    Triangle = 3,
    TriangleStrip = 4,
};

enum class MTLIndexType : NSUInteger
{
    UInt16 = 0,
    UInt32 = 1,
};

enum class MTLCullMode : NSUInteger
{
    None = 0,
    Front = 1,
    Back = 2,
};

enum class MTLWinding : NSUInteger
{
    Clockwise = 0,
    CounterClockwise = 1,
};

enum class MTLVisibilityResultMode : NSUInteger
{
    Disabled = 0,
    Boolean = 1,
};

enum class MTLCompareFunction : NSUInteger
{
    Never = 0,
    Less = 1,
    Equal = 2,
    LessEqual = 3,
    Greater = 4,
    NotEqual = 5,
    GreaterEqual = 6,
    Always = 7,
};

enum class MTLStencilOperation : NSUInteger
{
    Keep = 0,
    Zero = 1,
    Replace = 2,
    IncrementClamp = 3,
    DecrementClamp = 4,
    Invert = 5,
    IncrementWrap = 6,
    DecrementWrap = 7,
};

enum class MTLBlendFactor : NSUInteger
{
    Zero = 0,
    One = 1,
    SourceColor = 2,
    OneMinusSourceColor = 3,
    SourceAlpha = 4,
    OneMinusSourceAlpha = 5,
    DestinationColor = 6,
    OneMinusDestinationColor = 7,
    DestinationAlpha = 8,
    OneMinusDestinationAlpha = 9,
    SourceAlphaSaturated = 10,
    BlendColor = 11,
    OneMinusBlendColor = 12,
    BlendAlpha = 13,
    OneMinusBlendAlpha = 14,
};

enum class MTLBlendOperation : NSUInteger
{
    Add = 0,
    Subtract = 1,
    ReverseSubtract = 2,
    Min = 3,
    Max = 4,
};

enum MTLColorWriteMask : NSUInteger
{
    MTLColorWriteMaskNone = 0,
    MTLColorWriteMaskAlpha = 1,
    MTLColorWriteMaskBlue = 2,
    MTLColorWriteMaskGreen = 4,
    MTLColorWriteMaskRed = 8,
    MTLColorWriteMaskAll = 15,
};

// Published numbering: the normalised forms of the 8- and 16-bit types sit six values after
// the plain ones, and each type's 2-, 3- and 4-component forms are consecutive.
enum class MTLVertexFormat : NSUInteger
{
    Invalid = 0,
    UChar2 = 1,
    UChar3 = 2,
    UChar4 = 3,
    Char2 = 4,
    Char3 = 5,
    Char4 = 6,
    UChar2Normalized = 7,
    UChar3Normalized = 8,
    UChar4Normalized = 9,
    Char2Normalized = 10,
    Char3Normalized = 11,
    Char4Normalized = 12,
    UShort2 = 13,
    UShort3 = 14,
    UShort4 = 15,
    Short2 = 16,
    Short3 = 17,
    Short4 = 18,
    UShort2Normalized = 19,
    UShort3Normalized = 20,
    UShort4Normalized = 21,
    Short2Normalized = 22,
    Short3Normalized = 23,
    Short4Normalized = 24,
    Half2 = 25,
    Half3 = 26,
    Half4 = 27,
    Float = 28,
    Float2 = 29,
    Float3 = 30,
    Float4 = 31,
    Int = 32,
    Int2 = 33,
    Int3 = 34,
    Int4 = 35,
    UInt = 36,
    UInt2 = 37,
    UInt3 = 38,
    UInt4 = 39,
};

enum class MTLVertexStepFunction : NSUInteger
{
    Constant = 0,
    PerVertex = 1,
    PerInstance = 2,
};

enum class MTLSamplerMinMagFilter : NSUInteger
{
    Nearest = 0,
    Linear = 1,
};

enum class MTLSamplerMipFilter : NSUInteger
{
    NotMipmapped = 0,
    Nearest = 1,
    Linear = 2,
};

enum class MTLSamplerAddressMode : NSUInteger
{
    ClampToEdge = 0,
    MirrorClampToEdge = 1,
    Repeat = 2,
    MirrorRepeat = 3,
    ClampToZero = 4,
};

enum MTLPipelineOption : NSUInteger
{
    MTLPipelineOptionNone = 0,
    MTLPipelineOptionArgumentInfo = 1 << 0,
    MTLPipelineOptionBufferTypeInfo = 1 << 1,
};

enum class MTLCommandBufferStatus : NSUInteger
{
    NotEnqueued = 0,
    Enqueued = 1,
    Committed = 2,
    Scheduled = 3,
    Completed = 4,
    Error = 5,
};

enum class MTLArgumentType : NSUInteger
{
    Buffer = 0,
    ThreadgroupMemory = 1,
    Texture = 2,
    Sampler = 3,
};

struct MTLOrigin
{
    NSUInteger x = 0, y = 0, z = 0;
};
struct MTLSize
{
    NSUInteger width = 0, height = 0, depth = 0;
};
struct MTLRegion
{
    MTLOrigin origin;
    MTLSize size;
};
inline MTLRegion MTLRegionMake2D(NSUInteger x, NSUInteger y, NSUInteger width, NSUInteger height)
{
    return {{x, y, 0}, {width, height, 1}};
}
struct MTLViewport
{
    double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
};
struct MTLScissorRect
{
    NSUInteger x = 0, y = 0, width = 0, height = 0;
};
struct MTLClearColor
{
    double red = 0, green = 0, blue = 0, alpha = 0;
};
struct NSRange
{
    NSUInteger location = 0, length = 0;
};

// An error a creation call reports (the NSError out-parameter).
struct NSError
{
    NSInteger code = 0;
    std::string localizedDescription;
};

// One call an encoder or a command buffer received, as the stand-in records it: the Objective-C
// selector and its arguments in order. Objects appear as their addresses (null for none),
// enumerations and integers as integers, texts as texts, floating-point values as doubles.
using MTLCallArgument = std::variant<int64_t, double, std::string, const void*>;
struct MTLCall
{
    std::string selector;
    std::vector<MTLCallArgument> arguments;
};

} // namespace host::metal
