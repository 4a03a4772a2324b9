// The platform object: the engine's one handle on what the operating system owns.
#pragma once

#include "zq/PosixFileSystem.h"
#include "zq/SystemShutdownItem.h"

#include <atomic>
#include <mutex>

namespace zq {

// Exactly one instance, made by Get on first use and registered for shutdown at that
// moment; destroyed by the process's static destructors. Get may be called from any
// thread.
class Platform : public SystemShutdownItem
{
public:
    // The process's platform object, constructed on the first call.
    static Platform& Get();
    // Whether Get has constructed the object.
    static bool IsCreated();

    void Shutdown() override;

    // The operating system's version text (dotted numbers).
    const char* GetSystemVersion() const { return mSystemVersion; }

    // -1, 0 or 1 as the running system's version is older than, equal to or newer than
    // `version` ("4.0"), compared component by component as numbers.
    int CompareSystemVersion(const char* version) const;

    // Compares two version texts: runs of decimal digits are the components, any other
    // character separates them; the text that runs out of components first is the
    // older. Never fails; null counts as empty.
    static int CompareVersions(const char* a, const char* b);

    // Replaces the reported system version (stand-in hosts and tests). Call it while no
    // other thread asks for the version; longer texts are cut.
    void SetSystemVersion(const char* version);

    // The one shared file system over the device's folders, made on the first call and kept
    // for the rest of the run. Any thread.
    Ref<PosixFileSystem> GetFileSystem();

    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

private:
    Platform();
    ~Platform() override;

    static constexpr int kVersionCapacity = 64;
    char mSystemVersion[kVersionCapacity] = {};
    std::once_flag mFileSystemOnce;
    Ref<PosixFileSystem> mFileSystem; // written once under mFileSystemOnce
};

} // namespace zq
