// The device record, its screen-size override and the iOS model-identifier table.
#include "zq/Device.h"

#include "zq/AppConfig.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zq {

namespace {

struct SavedSize
{
    int32_t width = -1;
    int32_t height = -1;
};

// Held through one reference, released at process exit; jobs delivering to other threads hold
// their own.
const Ref<thalo::EventBase<const Device*>>& ChangedEvent()
{
    static const Ref<thalo::EventBase<const Device*>> sChanged = MakeRef<thalo::EventBase<const Device*>>();
    return sChanged;
}

void RaiseChanged(const Device* device)
{
    if (const Ref<thalo::EventBase<const Device*>>& event = ChangedEvent()) {
        event->Raise(device);
    }
}

SavedSize& Saved()
{
    static SavedSize sSaved;
    return sSaved;
}

// The C library's decimal conversion, accepting only texts it consumes whole.
int32_t ParseNumber(const std::string& text)
{
    if (text.empty() || text.size() > 12) {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

struct Row
{
    int32_t major;
    int32_t minorFirst; // -1: any minor
    int32_t minorLast;
    int32_t minorOther; // a second single minor, or -1
    iOSDeviceGeneration generation;
    const char* description;
};

using G = iOSDeviceGeneration;

constexpr Row kIPhone[] = {
    {3, -1, -1, -1, G::iPhone4, "iPhone 4"},        {4, -1, -1, -1, G::iPhone4S, "iPhone 4S"},
    {5, -1, -1, -1, G::iPhone5, "iPhone 5"},        {6, -1, -1, -1, G::iPhone5S, "iPhone 5S"},
    {7, 1, 1, -1, G::iPhone6Plus, "iPhone 6 Plus"}, {7, 2, 2, -1, G::iPhone6, "iPhone 6"},
    {8, 1, 1, -1, G::iPhone6S, "iPhone 6S"},        {8, 2, 2, -1, G::iPhone6SPlus, "iPhone 6S Plus"},
    {8, 4, 4, -1, G::iPhoneSE, "iPhone SE"},        {9, 1, 1, 3, G::iPhone7, "iPhone 7"},
    {9, 2, 2, 4, G::iPhone7Plus, "iPhone 7 Plus"},  {10, 1, 1, 4, G::iPhone8, "iPhone 8"},
    {10, 2, 2, 5, G::iPhone8Plus, "iPhone 8 Plus"}, {10, 3, 3, 6, G::iPhoneX, "iPhone X"},
};

// Rows of one major number are ordered so that "any other minor" rows come last.
constexpr Row kIPad[] = {
    {1, -1, -1, -1, G::iPad, "iPad 1"},
    {2, 1, 3, -1, G::iPad2, "iPad 2"},
    {2, -1, -1, -1, G::iPad2, "iPad mini"},
    {3, 1, 3, -1, G::iPad3, "iPad (3rd gen)"},
    {3, -1, -1, -1, G::iPad4, "iPad (4th gen)"},
    {4, 1, 3, -1, G::iPadAir, "iPad Air"},
    {4, 4, 6, -1, G::iPadAir, "iPad mini 2"},
    {4, -1, -1, -1, G::iPadAir, "iPad mini 3"},
    {5, 1, 2, -1, G::iPadAir2, "iPad mini 4"},
    {5, 3, 4, -1, G::iPadAir2, "iPad Air 2"},
    {6, 3, 4, -1, G::iPadPro, "iPad Pro (Small)"},
    {6, 7, 8, -1, G::iPadPro, "iPad Pro"},
    {6, 11, 12, -1, G::iPad5, "iPad (5th gen)"},
    {7, 1, 2, -1, G::iPadPro2, "iPad Pro (2nd gen)"},
    {7, 3, 4, -1, G::iPadPro2, "iPad Pro (2nd gen - Small)"},
};

constexpr Row kIPod[] = {
    {2, -1, -1, -1, G::iPodGen2, "iPod touch (2nd gen)"}, {3, -1, -1, -1, G::iPodGen3, "iPod touch (3rd gen)"},
    {4, -1, -1, -1, G::iPodGen4, "iPod touch (4th gen)"}, {5, -1, -1, -1, G::iPodGen5, "iPod touch (5th gen)"},
    {7, -1, -1, -1, G::iPodGen6, "iPod touch (6th gen)"},
};

struct Family
{
    const char* prefix;
    const Row* rows;
    size_t count;
    iOSDeviceGeneration unknown;
    const char* unknownDescription;
};

constexpr Family kFamilies[] = {
    {"iPhone", kIPhone, std::size(kIPhone), G::iPhoneUnknown, "iPhone"},
    {"iPad", kIPad, std::size(kIPad), G::iPadUnknown, "iPad"},
    {"iPod", kIPod, std::size(kIPod), G::iPodUnknown, "iPod touch"},
};

} // namespace

const Device& Device::Get()
{
    return GetMutable();
}

Device& Device::GetMutable()
{
    static Device sDevice;
    return sDevice;
}

thalo::EventBase<const Device*>& Device::Changed()
{
    return *ChangedEvent();
}

void Device::SetNativeScreenSize(int32_t width, int32_t height)
{
    Device& device = GetMutable();
    const bool landscape = GetAppConfig()->mLandscapeOnly;
    device.screenWidth = landscape ? std::max(width, height) : std::min(width, height);
    device.screenHeight = landscape ? std::min(width, height) : std::max(width, height);
}

void Device::SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Device& device = GetMutable();
    device.insetLeft = left;
    device.insetTop = top;
    device.insetRight = right;
    device.insetBottom = bottom;
}

void Device::OverrideScreenSize(int32_t width, int32_t height)
{
    Device& device = GetMutable();
    SavedSize& saved = Saved();
    if (saved.width == -1 && saved.height == -1) {
        saved = {device.screenWidth, device.screenHeight};
    }
    device.screenWidth = width;
    device.screenHeight = height;
    RaiseChanged(&device);
}

void Device::RestoreScreenSize()
{
    const SavedSize& saved = Saved();
    if (saved.width == -1 && saved.height == -1) {
        return;
    }
    Device& device = GetMutable();
    device.screenWidth = saved.width;
    device.screenHeight = saved.height;
    RaiseChanged(&device);
}

bool Device::IsScreenSizeOverridden()
{
    const SavedSize& saved = Saved();
    if (saved.width == -1 && saved.height == -1) {
        return false;
    }
    const Device& device = Get();
    return saved.width != device.screenWidth || saved.height != device.screenHeight;
}

iOSDeviceGeneration LookupIOSDeviceGeneration(const char* identifier, const char** description)
{
    if (description != nullptr) {
        *description = nullptr;
    }
    const std::string id = identifier != nullptr ? identifier : "";
    for (const Family& family : kFamilies) {
        if (id.compare(0, std::strlen(family.prefix), family.prefix) != 0) {
            continue;
        }
        const std::string rest = id.substr(std::strlen(family.prefix));
        const size_t comma = rest.find(',');
        const int32_t major = ParseNumber(rest.substr(0, comma));
        const int32_t minor = comma == std::string::npos ? 0 : ParseNumber(rest.substr(comma + 1));
        iOSDeviceGeneration generation = family.unknown;
        const char* text = family.unknownDescription;
        for (size_t i = 0; i < family.count; ++i) {
            const Row& row = family.rows[i];
            const bool minorMatches = row.minorFirst == -1 || (minor >= row.minorFirst && minor <= row.minorLast) ||
                                      (row.minorOther != -1 && minor == row.minorOther);
            if (row.major == major && minorMatches) {
                generation = row.generation;
                text = row.description;
                break;
            }
        }
        if (description != nullptr) {
            *description = text;
        }
        return generation;
    }
    return iOSDeviceGeneration::Unknown;
}

const char* GetIOSDeviceDescription(const char* identifier)
{
    const char* description = nullptr;
    LookupIOSDeviceGeneration(identifier, &description);
    return description;
}

} // namespace zq
