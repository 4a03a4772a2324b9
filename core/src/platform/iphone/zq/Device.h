// The device record: maker, model, form factor, native screen size, safe-area insets and scale; and the iOS model
// table.
#pragma once

#include "zq/future/Event.h"
#include "zq/stdc/basic_string.h"

#include <cstdint>

namespace zq {

// Reflection seam: the two enumerations, iOSDeviceGeneration and the "zq.Device" script class are
// registered with the reflection registry once it is part of the engine.
enum class DeviceFormFactor : int32_t
{
    Unknown = 0,
    Phone = 1,
    Tablet = 2,
    Television = 3,
    Max = 4,
};

enum class DeviceFamily : int32_t
{
    Unknown = 0,
    iOS = 1,
    Android = 2,
    Max = 3,
};

enum class iOSDeviceGeneration : int32_t
{
    Unknown,
    iPodUnknown,
    iPhoneUnknown,
    iPadUnknown,
    iPodGen1,
    iPodGen2,
    iPodGen3,
    iPodGen4,
    iPodGen5,
    iPodGen6,
    iPhone4,
    iPhone4S,
    iPhone5,
    iPhone5S,
    iPhone6,
    iPhone6Plus,
    iPhoneSE,
    iPhone6S,
    iPhone6SPlus,
    iPhone7,
    iPhone7Plus,
    iPhone8,
    iPhone8Plus,
    iPhoneX,
    iPad,
    iPad2,
    iPad3,
    iPad4,
    iPadAir,
    iPadAir2,
    iPadPro,
    iPad5,
    iPadPro2,
    Max,
};

// The one process-wide record, filled once by the platform at start-up (main thread, before the
// frame thread exists); afterwards only the screen size changes, through the override operations
// on the frame thread. Not locked.
struct Device
{
    quarrostl::string manufacturer;
    quarrostl::string hardwareID;
    quarrostl::string hardwareDescription;
    DeviceFormFactor formFactor = DeviceFormFactor::Unknown;
    DeviceFamily family = DeviceFamily::Unknown;
    // Native pixels, oriented as the application runs.
    int32_t screenWidth = -1;
    int32_t screenHeight = -1;
    // Safe-area insets in pixels.
    int32_t insetLeft = 0;
    int32_t insetTop = 0;
    int32_t insetRight = 0;
    int32_t insetBottom = 0;
    // Not above 0: no density known.
    float dpi = -1.0f;
    float contentScale = -1.0f;
    // Never set here: -1 tells readers to derive a scale themselves.
    int32_t assetScale = -1;

    static const Device& Get();
    static Device& GetMutable();

    // Stores the size ordered by the configuration: landscape puts the larger side in width.
    static void SetNativeScreenSize(int32_t width, int32_t height);
    static void SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Pretends the screen has another size; the first override saves the real one. Raises Changed.
    static void OverrideScreenSize(int32_t width, int32_t height);
    // Brings the saved size back (raising Changed); nothing when none is saved.
    static void RestoreScreenSize();
    static bool IsScreenSizeOverridden();

    // Handlers receive the record's address; bind with a thread index (thalo::kThreadAny: at once
    // on the raising thread).
    static thalo::EventBase<const Device*>& Changed();
};

// The generation of an iOS model identifier ("iPhone10,3") and its readable name; the
// description is null for an identifier of no known family.
iOSDeviceGeneration LookupIOSDeviceGeneration(const char* identifier, const char** description);
const char* GetIOSDeviceDescription(const char* identifier);

} // namespace zq
