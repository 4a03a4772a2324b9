// zq::CrashReporter over a local client: the report log file in the caches folder.
#include "zq/CrashReporter.h"

#include "foundation/Environment.h"
#include "foundation/ProcessInfo.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zq::CrashReporter {

namespace {

constexpr const char* kReportFileName = "crash-report.log";

std::atomic<bool> gLoggingEnabled{false};
std::atomic<bool> gStarted{false};

// The client's one lock: writes of several threads never interleave within a line.
std::mutex& ClientLock()
{
    static std::mutex sLock;
    return sLock;
}

std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The client: appends one entry to the report log.
void Write(const std::string& entry)
{
    const std::string path = GetReportPath();
    if (path.empty()) {
        return;
    }
    std::lock_guard lock(ClientLock());
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        std::fprintf(file, "%s\n", entry.c_str());
        std::fclose(file);
    }
}

} // namespace

bool IsSkipped(std::string_view machine, double systemVersion)
{
    for (const char* oldest : {"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4", "iPad2,5", "iPad2,6", "iPad2,7"}) {
        if (machine == oldest) {
            return true;
        }
    }
    return systemVersion < 7.0;
}

void Start()
{
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    const host::foundation::DeviceProfile profile =
        environment ? environment->GetProfile() : host::foundation::DeviceProfile{};
    const double systemVersion = std::strtod(profile.systemVersion.c_str(), nullptr);
    if (IsSkipped(host::foundation::GetMachine(profile), systemVersion)) {
        return;
    }
    if (!gStarted.exchange(true)) {
        Write("start");
    }
}

void Stop() {}

void Log(const quarrostl::string& text)
{
    if (gLoggingEnabled.load()) {
        Write("log: " + Escape(std::string_view(text.data(), text.size())));
    }
}

void SetUserIdentifier(const quarrostl::string& identifier)
{
    Write("user: " + Escape(std::string_view(identifier.data(), identifier.size())));
}

void SetValue(const quarrostl::string& key, const char* value)
{
    Write("value: " + Escape(std::string_view(key.data(), key.size())) + " = " + Escape(value ? value : ""));
}

void SetLoggingEnabled(bool enabled)
{
    gLoggingEnabled.store(enabled);
}

bool IsLoggingEnabled()
{
    return gLoggingEnabled.load();
}

bool IsStarted()
{
    return gStarted.load();
}

std::string GetReportPath()
{
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    return environment ? environment->GetFolders().GetCachesPath() + "/" + kReportFileName : std::string();
}

} // namespace zq::CrashReporter
