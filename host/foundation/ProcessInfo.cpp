// Device and process facts from uname, sysconf, /proc and the clocks.
#include "foundation/ProcessInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace host::foundation {

std::string GetMachine(const DeviceProfile& profile)
{
    if (!profile.machine.empty()) {
        return profile.machine;
    }
    struct utsname names
    {
    };
    return uname(&names) == 0 ? std::string(names.machine) : std::string();
}

std::string GetDeviceName(const DeviceProfile& profile)
{
    if (!profile.name.empty()) {
        return profile.name;
    }
    struct utsname names
    {
    };
    return uname(&names) == 0 ? std::string(names.nodename) : std::string("host");
}

uint64_t GetPhysicalMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

std::optional<int64_t> GetResidentBytes()
{
    std::ifstream in("/proc/self/statm");
    int64_t size = 0, resident = 0;
    if (!(in >> size >> resident)) {
        return std::nullopt;
    }
    return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

std::optional<int64_t> GetBootTimeSeconds()
{
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("btime ", 0) == 0) {
            char* end = nullptr;
            long long value = std::strtoll(line.c_str() + 6, &end, 10);
            if (end != line.c_str() + 6 && value > 0) {
                return value;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

uint64_t GetMachineTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

bool IsBeingTraced()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
        }
    }
    return false;
}

std::vector<std::string> GetProcessArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) {
        arguments.push_back(argument);
    }
    return arguments;
}

std::string MakeUUID()
{
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
        std::random_device device;
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(device());
        }
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

double GetFoundationVersionNumber(const std::string& systemVersion)
{
    long major = std::strtol(systemVersion.c_str(), nullptr, 10);
    if (major <= 8) {
        return 1144.17;
    }
    if (major == 9) {
        return 1241.14;
    }
    if (major == 10) {
        return 1348.0;
    }
    if (major == 11) {
        return 1443.14;
    }
    return 1556.0 + 100.0 * static_cast<double>(major - 12);
}

} // namespace host::foundation
