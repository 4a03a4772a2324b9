// Device and process facts the kernel answers on the phone: model, memory, boot time, clocks, tracing, arguments.
#pragma once

#include "foundation/DeviceProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::foundation {

// Every function is safe from any thread.

// What "hw.machine" answers: the profile's model identifier, else uname's machine ("x86_64").
std::string GetMachine(const DeviceProfile& profile);

// The device's user-visible name: the profile's, else the host name.
std::string GetDeviceName(const DeviceProfile& profile);

// Physical memory in bytes (sysconf); 0 when unknown.
uint64_t GetPhysicalMemory();

// The process's resident size in bytes (/proc/self/statm); nullopt when unreadable.
std::optional<int64_t> GetResidentBytes();

// The boot time in seconds since 1970 ("btime" of /proc/stat); nullopt when unreadable.
std::optional<int64_t> GetBootTimeSeconds();

// The machine's absolute time counter: monotonic nanoseconds, so its time base is 1/1.
uint64_t GetMachineTicks();
constexpr uint32_t kMachineTimeBaseNumerator = 1;
constexpr uint32_t kMachineTimeBaseDenominator = 1;

// Whether a debugger traces this process (TracerPid of /proc/self/status is not 0).
bool IsBeingTraced();

// The process's arguments as the kernel holds them (/proc/self/cmdline), program path first;
// empty when unreadable.
std::vector<std::string> GetProcessArguments();

// A random (version 4) UUID in upper-case text form, as the phone prints vendor identifiers.
std::string MakeUUID();

// The foundation framework version number the phone reports for a system version
// ("9.3" gives a number of 1299 or below, "10.0" and later above it).
double GetFoundationVersionNumber(const std::string& systemVersion);

} // namespace host::foundation
