// Which GPU the OpenGL ES stand-in pretends to be: Mesa as it is, or a typical OpenGL ES 3.0 phone.
#pragma once

#include <optional>
#include <string_view>

namespace host::eagl {

// Native reports what Mesa reports (OpenGL ES 3.2 on llvmpipe). ES30 reports the device the
// game shipped on: version "OpenGL ES 3.0", GLSL ES "3.00", an extension list and limits capped
// to a typical OpenGL ES 3.0 phone GPU. The profile changes what the query hooks of GLQueries.h
// report, and the largest render-buffer storage a layer may ask for; the GL underneath keeps
// every feature Mesa has.
enum class EAGLDeviceProfile
{
    Native,
    ES30,
};

// Name of the environment variable that selects the profile for contexts created without an
// explicit one: "es30" selects ES30, "native" or unset/empty selects Native (case-insensitive).
inline constexpr const char* kDeviceProfileVariable = "ZQ_GLES_PROFILE";

// Any thread. Parses a profile name as the environment variable takes it; nullopt when the text
// names no profile.
std::optional<EAGLDeviceProfile> ParseDeviceProfile(std::string_view text);

// Any thread. The profile ZQ_GLES_PROFILE selects. An unknown value logs one line to stderr
// naming the accepted values and gives Native, so a typo never changes what the device reports
// silently in one direction or the other.
EAGLDeviceProfile DeviceProfileFromEnvironment();

// The profile's name as ParseDeviceProfile accepts it ("native", "es30").
const char* DeviceProfileName(EAGLDeviceProfile profile);

} // namespace host::eagl
