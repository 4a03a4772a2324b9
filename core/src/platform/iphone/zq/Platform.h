// The platform object: the engine's one handle on what the operating system owns.
#pragma once

#include "zq/IPlatformDelegate.h"
#include "zq/IView.h"
#include "zq/PosixFileSystem.h"
#include "zq/SystemShutdownItem.h"
#include "zq/stdc/basic_string.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace host::uikit {
class View;
}

namespace zq {

// Device facts other platforms answer; all empty on this one. There is no member 11.
enum class DeviceProperty : int32_t
{
    BuildBoard = 0,
    BuildBootloader = 1,
    BuildBrand = 2,
    BuildCpuAbi = 3,
    BuildCpuAbi2 = 4,
    BuildDevice = 5,
    BuildDisplay = 6,
    BuildFingerprint = 7,
    BuildHardware = 8,
    BuildManufacturer = 9,
    BuildModel = 10,
    BuildProduct = 12,
    BuildSerial = 13,
    BuildTags = 14,
    ApplicationVersionCode = 15,
    ApplicationObbDirectory = 16,
    ApplicationObbMainFilePath = 17,
    ApplicationApkFilePath = 18,
    Max = 19,
};

// Byte counts; -1 means not available.
struct MemoryInfo
{
    int64_t reserved0 = -1;
    int64_t usedBytes = -1;
    int64_t reserved2 = -1;
    int64_t totalBytes = -1;
    int64_t reserved4 = -1;
};

// Exactly one instance, made by Get on first use and registered for shutdown at that moment;
// destroyed by the process's static destructors. Get may be called from any thread.
//
// Native work (placing views, the splash image, alerts, the exit) runs on the host's main run
// loop, the caller waiting; without a running application (tests) it runs on the caller's thread.
// Delegate slots and view stacks are not locked: delegates register while the application is
// built and torn down, and view stacks change on the application's own thread.
class Platform : public SystemShutdownItem
{
public:
    static constexpr int kMaxDelegates = 16;
    using DelegateMember = void (IPlatformDelegate::*)();
    using ViewStack = std::vector<Ref<IView>>;

    // The process's platform object, constructed on the first call.
    static Platform& Get();
    // Whether Get has constructed the object.
    static bool IsCreated();
    // Start-up hook run before the other engine start-up steps; nothing to do here.
    static void PreInit() {}

    void Shutdown() override;

    // ---- Delegates ----
    // Takes the lowest empty slot; ignored when all 16 are taken. A pointer already present is
    // not detected and is then called twice.
    void AddDelegate(IPlatformDelegate* delegate);
    // Empties every slot holding delegate; other slots keep their positions.
    void RemoveDelegate(IPlatformDelegate* delegate);
    // Calls member on every non-empty slot, 0 to 15. A delegate removed during the walk leaves
    // an empty slot that the walk skips. No lock, no allocation.
    void NotifyDelegates(DelegateMember member);
    // The same walk for the members with an argument.
    template <class Arg, class Value>
    void NotifyDelegates(void (IPlatformDelegate::*member)(Arg), const Value& value)
    {
        for (int slot = 0; slot < kMaxDelegates; ++slot) {
            if (IPlatformDelegate* delegate = mDelegates[slot].load()) {
                (delegate->*member)(value);
            }
        }
    }
    IPlatformDelegate* GetDelegate(int slot) const
    {
        return slot >= 0 && slot < kMaxDelegates ? mDelegates[slot].load() : nullptr;
    }

    // ---- Views (screen 0: the device's own, 1: an external screen) ----
    // Appends to the stack of the view's screen, places it natively (the first view of a stack
    // as the main view), then clears the input of every view of that stack.
    void AddView(const Ref<IView>& view);
    // Clears the input of stack 0's views, then takes the view off its stack when it is there.
    void DetachView(const Ref<IView>& view);
    // Takes the top view of a non-empty stack off (an empty stack is refused with an assertion).
    void PopView(int screen);
    void ClearViewInput(int screen);
    // The native root view of a screen; null for screen 1, which is never created here.
    std::shared_ptr<host::uikit::View> GetRootView(int screen) const;
    void SetMainView(const Ref<IView>& view);
    void PushView(const Ref<IView>& view);
    void RemoveView(const Ref<IView>& view);
    const ViewStack& GetViews(int screen) const { return mViews[screen == 1 ? 1 : 0]; }

    // ---- Splash screen ----
    // Shows or hides the launch image; hiding waits until it has been made removable.
    void ShowSplashScreen(bool show);
    bool IsSplashScreenShown() const;
    void SetSplashScreenRemovable(bool removable);
    // The bundle file the splash image was taken from, empty while none is shown.
    std::string GetSplashImagePath() const;

    // ---- Message box and exit ----
    // Shows a modal alert and returns the chosen button's index. Blocks the caller, checking
    // every half second; must not be called on the main thread (refused with -1), and returns -1
    // at once without an application to show the alert, and when termination begins before an
    // answer (the main thread then waits for the caller).
    int ShowMessageBox(const quarrostl::string& message, const std::vector<quarrostl::string>& buttons);
    // Notifies OnDestroy, shuts the engine down and ends the process with status 0.
    [[noreturn]] void Exit();
    [[noreturn]] void ExitToBackground() { Exit(); }

    // ---- Clocks ----
    // Wall-clock milliseconds since 1970.
    int64_t GetMilliseconds() const;
    // Milliseconds since boot on the wall clock; 0 when the boot time is unknown.
    int64_t GetUptimeMilliseconds() const;
    int64_t GetTicks() const;
    int64_t GetTicksPerSecond() const;
    int64_t GetMicroseconds() const;

    // ---- Folders and files (no trailing slash) ----
    // The one shared file system over the device's folders, made on the first call and kept
    // for the rest of the run. Any thread.
    Ref<PosixFileSystem> GetFileSystem();
    quarrostl::string GetResourcePath() const;
    quarrostl::string GetDocumentsPath() const;
    quarrostl::string GetWritablePath() const { return GetDocumentsPath(); }
    quarrostl::string GetCachesPath() const;
    quarrostl::string GetTemporaryPath() const;
    // Free megabytes (rounded down) of the file system holding the documents; 0 when unknown.
    int64_t GetFreeDiskSpaceMB() const;
    // Marks a file or folder as excluded from backups (or not). False when the path is unknown.
    static bool SetIncludedInBackup(const quarrostl::string& path, bool included);

    // ---- Device and system ----
    // Fills the device record once at start-up.
    void InitDeviceInfo();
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
    bool IsSystemOlderThan10() const;
    quarrostl::string GetDeviceName() const;
    quarrostl::string GetVendorIdentifier() const;
    quarrostl::string GetDeviceProperty(DeviceProperty property) const;
    // Always true; usedBytes is -1 when the process's size cannot be read.
    bool GetMemoryInfo(MemoryInfo* info) const;
    // 0 unknown, 1 portrait, 2 upside down, 3 and 4 landscape as the device numbers them.
    int GetOrientation() const;
    // Interface orientation to the device's numbering (landscape right 3 gives 4, left 4 gives 3).
    static int MapInterfaceOrientation(int interfaceOrientation);
    // 0 none, 1 mirrored, 2 an external window of our own.
    int GetExternalDisplayState() const;
    bool CanPlayMusic() const;
    std::vector<quarrostl::string> GetPreferredLanguages() const;
    static quarrostl::string TrimLanguageCode(const std::string& code);
    // The bundle version, then " (<first line of /published/hbn>)" when that file exists.
    quarrostl::string GetBuildVersion() const;
    // The program's arguments, program path first, joined with single spaces.
    quarrostl::string GetCommandLine() const;
    // The option's value; "" both for an empty value and for an absent option.
    quarrostl::string GetCommandLineOption(const char* name) const;
    // The option's value, or none when the command line does not hold the option at all.
    std::optional<quarrostl::string> LookUpCommandLineOption(const char* name) const;
    // The option lookups over a given command line.
    static quarrostl::string FindCommandLineOption(const char* commandLine, const char* name);
    static std::optional<quarrostl::string> LookUpCommandLineOption(const char* commandLine, const char* name);
    bool IsOverlaySuppressed() const { return false; }

    // ---- Actions (main thread) ----
    void SetIdleTimerEnabled(bool enabled);
    bool IsIdleTimerEnabled() const { return mIdleTimerEnabled; }
    // Records the URL as the last opened; delegates hear OnOpenURL when the open succeeds.
    void OpenURL(const quarrostl::string& url);
    const quarrostl::string& GetLastOpenedURL() const { return mLastOpenedURL; }
    bool CanOpenURL(const quarrostl::string& url) const;
    void OpenSettings();
    void OpenFixedLink();
    // The fixed web link's address (configuration).
    void SetFixedLinkURL(const quarrostl::string& url) { mFixedLinkURL = url; }
    void RequestStoreReview();
    void CopyToClipboard(const quarrostl::string& text);

    // ---- Notification permission and token ----
    // Stores callback and asks for the types named by "UIRemoteNotificationType"; true when at
    // least one type was asked for.
    bool RegisterForRemoteNotifications(std::function<void()> callback);
    // Badge 1, sound 2, alert 4 from a property-list text; none for texts shorter than 5.
    static unsigned ParseNotificationTypes(const std::string& text);
    // Runs the stored callback once.
    void OnNotificationSettingsRegistered();
    bool AreNotificationsEnabled() const;
    // Stores the token (none clears it) and notifies OnDeviceTokenChanged.
    void SetDeviceToken(const std::vector<uint8_t>* token);
    const std::optional<std::vector<uint8_t>>& GetDeviceToken() const { return mDeviceToken; }

    // ---- Debugging ----
    // Stops in the debugger when one traces the process; nothing otherwise.
    void DebugBreak() const;

    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

private:
    Platform();
    ~Platform() override;

    void ClearInput(int screen);

    static constexpr int kVersionCapacity = 64;
    ViewStack mViews[2];
    // Atomic: frame and loop threads walk the slots while the main thread registers delegates.
    std::atomic<IPlatformDelegate*> mDelegates[kMaxDelegates] = {};
    std::optional<std::vector<uint8_t>> mDeviceToken;
    std::function<void()> mPermissionCallback;
    char mSystemVersion[kVersionCapacity] = {};
    uint32_t mTimeBaseNumerator = 0;
    uint32_t mTimeBaseDenominator = 0;
    bool mIdleTimerEnabled = false;
    quarrostl::string mLastOpenedURL;
    quarrostl::string mFixedLinkURL = "https://www.example.com/";
    std::once_flag mFileSystemOnce;
    Ref<PosixFileSystem> mFileSystem; // written once under mFileSystemOnce
};

} // namespace zq
