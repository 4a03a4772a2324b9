// The device the host pretends to be: screen, scale, safe area, idiom, system and model, from defaults, a file and
// options.
#pragma once

#include <string>
#include <string_view>

namespace host::foundation {

enum class UserInterfaceIdiom
{
    Phone = 0,
    Pad = 1,
    TV = 2,
};

// Interface orientations numbered as the phone numbers them.
enum class InterfaceOrientation
{
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

// Screen sizes are given in portrait; the screen stand-in turns them to the profile's orientation.
// Every default describes a notched phone held in portrait.
struct DeviceProfile
{
    std::string name;    // user-visible device name; empty: the host name
    std::string machine; // model identifier ("iPhone10,3"); empty: uname's machine
    std::string model = "iPhone";
    std::string systemName = "iOS";
    std::string systemVersion = "12.4";
    std::string vendorId; // empty: a UUID made once per data folder
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    InterfaceOrientation orientation = InterfaceOrientation::Portrait;
    double width = 375.0; // points, portrait
    double height = 812.0;
    double scale = 3.0; // pixels per point
    double nativeScale = 3.0;
    int nativeWidth = 0; // pixels, portrait; 0: width x nativeScale
    int nativeHeight = 0;
    double safeTop = 44.0; // points, portrait
    double safeLeft = 0.0;
    double safeBottom = 34.0;
    double safeRight = 0.0;
    double refreshRate = 60.0; // display refresh, Hz
    double windowScale = 1.0;  // host window pixels per point, when a window is shown

    // Applies one setting as a file line or --host-set gives it. Keys: name, machine, model,
    // system_name, system_version, vendor_id, idiom (phone|pad|tv), orientation (portrait|
    // portrait_upside_down|landscape_left|landscape_right), width, height, scale, native_scale,
    // native_width, native_height, safe_top, safe_left, safe_bottom, safe_right, refresh_rate,
    // window_scale. Failure: false with a message naming the key (unknown key, bad number,
    // value out of range); the profile is unchanged then.
    bool Set(std::string_view key, std::string_view value, std::string* error);

    // Applies a settings text: "key = value" lines, '#' starts a comment, blank lines ignored.
    // Failure: false with "line N: ..."; settings of earlier lines stay applied.
    bool Parse(std::string_view text, std::string* error);

    // Reads and parses a settings file: a regular file of at most kMaxOptionFileBytes. Failure: false
    // with the path and reason, outside text made printable.
    bool LoadFile(const std::string& path, std::string* error);

    int GetNativeWidth() const;
    int GetNativeHeight() const;
    bool IsLandscape() const;
};

const char* OrientationName(InterfaceOrientation orientation);

} // namespace host::foundation
