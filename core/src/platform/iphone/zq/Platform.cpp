// The platform object's singleton and its system-version queries.
#include "zq/Platform.h"

#include <sys/utsname.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zq {

namespace {

constinit std::atomic<bool> gCreated{false};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The component at text[pos]: its digits' value (0 when it starts with a separator),
// saturating rather than wrapping; pos moves past the digits and the separators after them.
uint64_t ReadComponent(const char* text, size_t& pos)
{
    uint64_t value = 0;
    for (; IsDigit(text[pos]); ++pos) {
        const uint64_t digit = static_cast<uint64_t>(text[pos] - '0');
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    while (text[pos] != '\0' && !IsDigit(text[pos])) {
        ++pos;
    }
    return value;
}

} // namespace

Platform::Platform()
{
    // The kernel release stands in for the mobile system's version.
    utsname names{};
    SetSystemVersion(uname(&names) == 0 ? names.release : "");
}

Platform::~Platform() = default;

Platform& Platform::Get()
{
    static Platform sPlatform;
    gCreated.store(true, std::memory_order_release);
    return sPlatform;
}

bool Platform::IsCreated()
{
    return gCreated.load(std::memory_order_acquire);
}

void Platform::Shutdown() {}

int Platform::CompareSystemVersion(const char* version) const
{
    return CompareVersions(mSystemVersion, version);
}

int Platform::CompareVersions(const char* a, const char* b)
{
    a = a ? a : "";
    b = b ? b : "";
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        if (a[i] == '\0') {
            return b[j] != '\0' ? -1 : 0;
        }
        if (b[j] == '\0') {
            return 1;
        }
        const uint64_t left = ReadComponent(a, i);
        const uint64_t right = ReadComponent(b, j);
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
}

Ref<PosixFileSystem> Platform::GetFileSystem()
{
    std::call_once(mFileSystemOnce, [this] { mFileSystem = MakeRef<PosixFileSystem>(); });
    return mFileSystem;
}

void Platform::SetSystemVersion(const char* version)
{
    std::snprintf(mSystemVersion, sizeof(mSystemVersion), "%s", version ? version : "");
}

} // namespace zq
