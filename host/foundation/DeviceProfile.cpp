// The device profile: parsing of settings lines and derived native sizes.
#include "foundation/DeviceProfile.h"

#include "foundation/Folders.h"
#include "foundation/String.h"

#include <charconv>
#include <cmath>

namespace host::foundation {

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

bool ParseNumber(std::string_view text, double min, double max, double* out)
{
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < min || value > max) {
        return false;
    }
    *out = value;
    return true;
}

} // namespace

bool DeviceProfile::Set(std::string_view key, std::string_view value, std::string* error)
{
    key = Trim(key);
    value = Trim(value);
    auto fail = [&](const char* what) {
        if (error) {
            *error = std::string(what) + " for \"" + ToPrintable(key) + "\": \"" + ToPrintable(value) + "\"";
        }
        return false;
    };
    struct Text
    {
        const char* key;
        std::string DeviceProfile::*field;
    };
    static const Text kTexts[] = {{"name", &DeviceProfile::name},
                                  {"machine", &DeviceProfile::machine},
                                  {"model", &DeviceProfile::model},
                                  {"system_name", &DeviceProfile::systemName},
                                  {"system_version", &DeviceProfile::systemVersion},
                                  {"vendor_id", &DeviceProfile::vendorId}};
    for (const auto& t : kTexts) {
        if (key == t.key) {
            this->*(t.field) = std::string(value);
            return true;
        }
    }
    struct Number
    {
        const char* key;
        double DeviceProfile::*field;
        double min, max;
    };
    static const Number kNumbers[] = {{"width", &DeviceProfile::width, 1, 100000},
                                      {"height", &DeviceProfile::height, 1, 100000},
                                      {"scale", &DeviceProfile::scale, 0.1, 16},
                                      {"native_scale", &DeviceProfile::nativeScale, 0.1, 16},
                                      {"safe_top", &DeviceProfile::safeTop, 0, 100000},
                                      {"safe_left", &DeviceProfile::safeLeft, 0, 100000},
                                      {"safe_bottom", &DeviceProfile::safeBottom, 0, 100000},
                                      {"safe_right", &DeviceProfile::safeRight, 0, 100000},
                                      {"refresh_rate", &DeviceProfile::refreshRate, 1, 1000},
                                      {"window_scale", &DeviceProfile::windowScale, 0.05, 16}};
    for (const auto& n : kNumbers) {
        if (key == n.key) {
            double parsed = 0;
            if (!ParseNumber(value, n.min, n.max, &parsed)) {
                return fail("bad number");
            }
            this->*(n.field) = parsed;
            return true;
        }
    }
    if (key == "native_width" || key == "native_height") {
        double parsed = 0;
        if (!ParseNumber(value, 0, 1000000, &parsed) || parsed != std::floor(parsed)) {
            return fail("bad pixel count");
        }
        (key == "native_width" ? nativeWidth : nativeHeight) = static_cast<int>(parsed);
        return true;
    }
    if (key == "idiom") {
        if (value == "phone") {
            idiom = UserInterfaceIdiom::Phone;
        } else if (value == "pad") {
            idiom = UserInterfaceIdiom::Pad;
        } else if (value == "tv") {
            idiom = UserInterfaceIdiom::TV;
        } else {
            return fail("unknown idiom (phone, pad, tv)");
        }
        return true;
    }
    if (key == "orientation") {
        for (auto o : {InterfaceOrientation::Portrait, InterfaceOrientation::PortraitUpsideDown,
                       InterfaceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight}) {
            if (value == OrientationName(o)) {
                orientation = o;
                return true;
            }
        }
        return fail("unknown orientation");
    }
    return fail("unknown key");
}

bool DeviceProfile::Parse(std::string_view text, std::string* error)
{
    int lineNumber = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        line = Trim(line);
        if (line.empty()) {
            continue;
        }
        size_t equals = line.find('=');
        std::string message;
        if (equals == std::string_view::npos) {
            message = "expected key = value";
        } else if (Set(line.substr(0, equals), line.substr(equals + 1), &message)) {
            continue;
        }
        if (error) {
            *error = "line " + std::to_string(lineNumber) + ": " + message;
        }
        return false;
    }
    return true;
}

bool DeviceProfile::LoadFile(const std::string& path, std::string* error)
{
    std::string text;
    std::string message;
    if (!ReadFile(path, &text, &message, kMaxOptionFileBytes)) {
        if (error) {
            *error = message;
        }
        return false;
    }
    if (!Parse(text, &message)) {
        if (error) {
            *error = ToPrintable(path) + ": " + message;
        }
        return false;
    }
    return true;
}

int DeviceProfile::GetNativeWidth() const
{
    return nativeWidth > 0 ? nativeWidth : static_cast<int>(std::lround(width * nativeScale));
}

int DeviceProfile::GetNativeHeight() const
{
    return nativeHeight > 0 ? nativeHeight : static_cast<int>(std::lround(height * nativeScale));
}

bool DeviceProfile::IsLandscape() const
{
    return orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
}

const char* OrientationName(InterfaceOrientation orientation)
{
    switch (orientation) {
    case InterfaceOrientation::Portrait:
        return "portrait";
    case InterfaceOrientation::PortraitUpsideDown:
        return "portrait_upside_down";
    case InterfaceOrientation::LandscapeLeft:
        return "landscape_left";
    case InterfaceOrientation::LandscapeRight:
        return "landscape_right";
    default:
        return "unknown";
    }
}

} // namespace host::foundation
