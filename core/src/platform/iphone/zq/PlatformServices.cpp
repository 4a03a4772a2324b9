// The platform object's services: clocks, folders, system facts, command-line options, URLs and notification
// permission.
#include "zq/Platform.h"
#include "zq/PlatformConversions.h"

#include "zq/Device.h"
#include "zq/Path.h"

#include "foundation/Environment.h"
#include "foundation/Locale.h"
#include "foundation/Log.h"
#include "foundation/ProcessInfo.h"
#include "uikit/Application.h"
#include "uikit/Pasteboard.h"
#include "uikit/View.h"
#include "uikit/Window.h"

#include <sys/time.h>

#include <csignal>
#include <cstring>
#include <fstream>

namespace zq {

namespace {

host::foundation::Environment* Env()
{
    return host::foundation::Environment::Current();
}

} // namespace

// ---- Clocks ----

int64_t Platform::GetMilliseconds() const
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

int64_t Platform::GetUptimeMilliseconds() const
{
    const std::optional<int64_t> boot = host::foundation::GetBootTimeSeconds();
    if (!boot || *boot == 0) {
        return 0;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    // The kernel gives the boot time in whole seconds, so its microseconds are 0.
    return (int64_t(now.tv_sec) - *boot) * 1000 + now.tv_usec / 1000;
}

int64_t Platform::GetTicks() const
{
    return static_cast<int64_t>(host::foundation::GetMachineTicks());
}

int64_t Platform::GetTicksPerSecond() const
{
    if (mTimeBaseNumerator == 0) {
        return 0;
    }
    return int64_t(1000000000) * mTimeBaseDenominator / mTimeBaseNumerator;
}

int64_t Platform::GetMicroseconds() const
{
    if (mTimeBaseDenominator == 0) {
        return 0;
    }
    const unsigned __int128 nanoseconds =
        static_cast<unsigned __int128>(host::foundation::GetMachineTicks()) * mTimeBaseNumerator / mTimeBaseDenominator;
    return static_cast<int64_t>(nanoseconds / 1000);
}

// ---- Folders ----

quarrostl::string Platform::GetResourcePath() const
{
    return Env() ? ToEngineString(Env()->GetBundle().GetResourcePath()) : quarrostl::string();
}

quarrostl::string Platform::GetDocumentsPath() const
{
    return Env() ? ToEngineString(Env()->GetFolders().GetDocumentsPath()) : quarrostl::string();
}

quarrostl::string Platform::GetCachesPath() const
{
    return Env() ? ToEngineString(Env()->GetFolders().GetCachesPath()) : quarrostl::string();
}

quarrostl::string Platform::GetTemporaryPath() const
{
    return Env() ? ToEngineString(Env()->GetFolders().GetTemporaryPath()) : quarrostl::string();
}

int64_t Platform::GetFreeDiskSpaceMB() const
{
    const quarrostl::string documents = GetDocumentsPath();
    const std::optional<uint64_t> bytes =
        host::foundation::Folders::GetFreeBytes(documents.empty() ? "/" : std::string(documents.c_str()));
    return bytes ? static_cast<int64_t>(*bytes / 1048576u) : 0;
}

bool Platform::SetIncludedInBackup(const quarrostl::string& path, bool included)
{
    const std::string url = "file://" + std::string(path.c_str());
    std::string error = "no application environment";
    host::foundation::Environment* environment = Env();
    if (environment != nullptr &&
        environment->GetFolders().SetExcludedFromBackup(std::string(path.c_str()), !included, &error)) {
        host::foundation::Log("Set NSURLIsExcludedFromBackupKey=" + std::to_string(included ? 0 : 1) + " " + url);
        return true;
    }
    host::foundation::Log("Failed to set NSURLIsExcludedFromBackupKey for " + url + ": " + error);
    return false;
}

// ---- Device and system ----

void Platform::InitDeviceInfo()
{
    host::uikit::Application* app = host::uikit::Application::Shared();
    const host::foundation::DeviceProfile profile = Env() ? Env()->GetProfile() : host::foundation::DeviceProfile{};
    const host::uikit::Screen screen = app ? app->GetMainScreen() : host::uikit::Screen(profile);

    Device& device = Device::GetMutable();
    device.manufacturer = "Apple";
    device.hardwareID =
        ToEngineString(app ? app->GetCurrentDevice().GetMachine() : host::foundation::GetMachine(profile));
    const char* description = GetIOSDeviceDescription(device.hardwareID.c_str());
    device.hardwareDescription = description != nullptr ? description : "";
    device.family = DeviceFamily::iOS;
    switch (app ? app->GetCurrentDevice().GetUserInterfaceIdiom() : profile.idiom) {
    case host::foundation::UserInterfaceIdiom::Phone:
        device.formFactor = DeviceFormFactor::Phone;
        break;
    case host::foundation::UserInterfaceIdiom::Pad:
        device.formFactor = DeviceFormFactor::Tablet;
        break;
    case host::foundation::UserInterfaceIdiom::TV:
        device.formFactor = DeviceFormFactor::Television;
        break;
    default:
        device.formFactor = DeviceFormFactor::Unknown;
        break;
    }
    const host::uikit::Rect native = screen.GetNativeBounds();
    Device::SetNativeScreenSize(static_cast<int32_t>(native.size.width), static_cast<int32_t>(native.size.height));
    device.contentScale = static_cast<float>(screen.GetNativeScale());
    if (CompareSystemVersion("11.0") >= 0) {
        // The root view fills the device window, so outside a window it has the screen's insets.
        const std::shared_ptr<host::uikit::View> root = GetRootView(0);
        const host::uikit::EdgeInsets insets =
            root && root->GetWindow() ? root->GetSafeAreaInsets() : screen.GetSafeAreaInsets();
        const double scale = screen.GetScale();
        Device::SetInsets(static_cast<int32_t>(insets.left * scale), static_cast<int32_t>(insets.top * scale),
                          static_cast<int32_t>(insets.right * scale), static_cast<int32_t>(insets.bottom * scale));
    } else {
        Device::SetInsets(0, 0, 0, 0);
    }
}

bool Platform::IsSystemOlderThan10() const
{
    return host::foundation::GetFoundationVersionNumber(mSystemVersion) <= 1299.0;
}

quarrostl::string Platform::GetDeviceName() const
{
    return ToEngineString(
        host::foundation::GetDeviceName(Env() ? Env()->GetProfile() : host::foundation::DeviceProfile{}));
}

quarrostl::string Platform::GetVendorIdentifier() const
{
    return Env() ? ToEngineString(Env()->GetVendorIdentifier()) : quarrostl::string();
}

quarrostl::string Platform::GetDeviceProperty(DeviceProperty property) const
{
    (void)property;
    return {};
}

bool Platform::GetMemoryInfo(MemoryInfo* info) const
{
    if (info == nullptr) {
        return false;
    }
    *info = MemoryInfo{0, 0, 0, 0, 0};
    info->totalBytes = static_cast<int64_t>(host::foundation::GetPhysicalMemory());
    const std::optional<int64_t> resident = host::foundation::GetResidentBytes();
    info->usedBytes = resident ? *resident : -1;
    return true;
}

int Platform::MapInterfaceOrientation(int interfaceOrientation)
{
    switch (interfaceOrientation) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return 3;
    default:
        return 0;
    }
}

int Platform::GetOrientation() const
{
    host::uikit::Application* app = host::uikit::Application::Shared();
    if (app == nullptr) {
        return 0;
    }
    int orientation = static_cast<int>(app->GetStatusBarOrientation());
    if (host::uikit::Window* window = app->GetKeyWindow()) {
        if (const auto& controller = window->GetRootViewController()) {
            orientation = static_cast<int>(controller->GetInterfaceOrientation());
        }
    }
    return MapInterfaceOrientation(orientation);
}

int Platform::GetExternalDisplayState() const
{
    // The host offers one screen, which mirrors nothing, and no external window.
    host::uikit::Application* app = host::uikit::Application::Shared();
    if (app == nullptr) {
        return 0;
    }
    return app->GetMainScreen().GetMirroredScreen() != nullptr ? 1 : 0;
}

bool Platform::CanPlayMusic() const
{
    host::uikit::Application* app = host::uikit::Application::Shared();
    return app == nullptr || !app->SecondaryAudioShouldBeSilencedHint();
}

quarrostl::string Platform::TrimLanguageCode(const std::string& code)
{
    if (code.compare(0, 7, "zh-Hans") == 0 || code.compare(0, 7, "zh-Hant") == 0) {
        return ToEngineString(code.substr(0, 7));
    }
    return ToEngineString(code);
}

std::vector<quarrostl::string> Platform::GetPreferredLanguages() const
{
    std::vector<quarrostl::string> languages;
    for (const std::string& code : host::foundation::PreferredLanguages()) {
        languages.push_back(TrimLanguageCode(code));
    }
    return languages;
}

quarrostl::string Platform::GetBuildVersion() const
{
    if (Env() == nullptr) {
        return {};
    }
    quarrostl::string version = ToEngineString(Env()->GetBundle().GetInfoString("CFBundleVersion"));
    const quarrostl::string hbn = PathJoin(GetResourcePath(), "/published/hbn");
    std::ifstream file(hbn.c_str(), std::ios::binary);
    if (file) {
        std::string line;
        char c = 0;
        while (file.get(c) && c != '\r' && c != '\n') {
            line.push_back(c);
        }
        version += " (";
        version += line.c_str();
        version += ")";
    }
    return version;
}

quarrostl::string Platform::GetCommandLine() const
{
    const std::vector<std::string> arguments = Env() ? Env()->GetArguments() : host::foundation::GetProcessArguments();
    quarrostl::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i != 0) {
            line += ' ';
        }
        line += arguments[i].c_str();
    }
    return line;
}

quarrostl::string Platform::GetCommandLineOption(const char* name) const
{
    return FindCommandLineOption(GetCommandLine().c_str(), name);
}

std::optional<quarrostl::string> Platform::LookUpCommandLineOption(const char* name) const
{
    return LookUpCommandLineOption(GetCommandLine().c_str(), name);
}

quarrostl::string Platform::FindCommandLineOption(const char* commandLine, const char* name)
{
    return LookUpCommandLineOption(commandLine, name).value_or(quarrostl::string());
}

std::optional<quarrostl::string> Platform::LookUpCommandLineOption(const char* commandLine, const char* name)
{
    const char* p = commandLine ? commandLine : "";
    name = name ? name : "";
    const size_t nameLength = std::strlen(name);

    // Moves p past a token (quoted: to past its closing quote) and the spaces after it.
    auto skipToken = [&p] {
        if (*p == '"') {
            ++p;
            while (*p != '\0' && *p != '"') {
                ++p;
            }
            if (*p == '"') {
                ++p;
            }
        } else {
            while (*p != '\0' && *p != ' ') {
                ++p;
            }
        }
        while (*p == ' ') {
            ++p;
        }
    };
    auto readUntil = [](const char* from, char stop) {
        const char* end = from;
        while (*end != '\0' && *end != stop) {
            ++end;
        }
        return quarrostl::string(from, static_cast<size_t>(end - from));
    };

    skipToken(); // the program path
    while (*p != '\0') {
        const bool quoted = *p == '"';
        const char* content = quoted ? p + 1 : p;
        if (nameLength == 0) {
            if (*content != '/') {
                return readUntil(content, quoted ? '"' : ' ');
            }
        } else if (content[0] == '/' && std::strncmp(content + 1, name, nameLength) == 0 &&
                   content[1 + nameLength] == ':') {
            const char* value = content + 2 + nameLength;
            const bool valueQuoted = *value == '"';
            if (quoted != valueQuoted) {
                return readUntil(valueQuoted ? value + 1 : value, '"');
            }
            return readUntil(value, ' ');
        }
        skipToken();
    }
    return std::nullopt;
}

// ---- Actions ----

void Platform::SetIdleTimerEnabled(bool enabled)
{
    mIdleTimerEnabled = enabled;
    if (host::uikit::Application* app = host::uikit::Application::Shared()) {
        // Set twice so the system applies the final value even when it already had it.
        app->SetIdleTimerDisabled(enabled);
        app->SetIdleTimerDisabled(!enabled);
    }
}

void Platform::OpenURL(const quarrostl::string& url)
{
    mLastOpenedURL = url;
    host::uikit::Application* app = host::uikit::Application::Shared();
    if (app == nullptr) {
        return;
    }
    app->OpenURL(std::string(url.c_str()), [this](bool success) {
        if (success) {
            NotifyDelegates(&IPlatformDelegate::OnOpenURL, mLastOpenedURL);
        }
    });
}

bool Platform::CanOpenURL(const quarrostl::string& url) const
{
    host::uikit::Application* app = host::uikit::Application::Shared();
    return app != nullptr && app->CanOpenURL(std::string(url.c_str()));
}

void Platform::OpenSettings()
{
    if (host::uikit::Application* app = host::uikit::Application::Shared()) {
        app->OpenURL(host::uikit::Application::kOpenSettingsURLString, nullptr);
    }
}

void Platform::OpenFixedLink()
{
    if (host::uikit::Application* app = host::uikit::Application::Shared()) {
        app->OpenURL(std::string(mFixedLinkURL.c_str()), nullptr);
    }
}

void Platform::RequestStoreReview()
{
    // The host always offers the in-application review request.
    if (host::uikit::Application* app = host::uikit::Application::Shared()) {
        app->RequestReview();
    }
}

void Platform::CopyToClipboard(const quarrostl::string& text)
{
    host::uikit::Pasteboard::General().SetString(std::string(text.c_str()));
}

// ---- Notification permission and token ----

unsigned Platform::ParseNotificationTypes(const std::string& text)
{
    if (text.size() < 5) {
        return 0;
    }
    unsigned types = 0;
    if (text.find("Badge") != std::string::npos) {
        types |= 1u;
    }
    if (text.find("Sound") != std::string::npos) {
        types |= 2u;
    }
    if (text.find("Alert") != std::string::npos) {
        types |= 4u;
    }
    return types;
}

bool Platform::RegisterForRemoteNotifications(std::function<void()> callback)
{
    mPermissionCallback = std::move(callback);
    const unsigned types =
        ParseNotificationTypes(Env() ? Env()->GetBundle().GetInfoString("UIRemoteNotificationType") : std::string());
    if (host::uikit::Application* app = host::uikit::Application::Shared()) {
        app->RegisterUserNotificationSettings(types);
    }
    return types != 0;
}

void Platform::OnNotificationSettingsRegistered()
{
    std::function<void()> callback = std::move(mPermissionCallback);
    mPermissionCallback = nullptr;
    if (callback) {
        callback();
    }
}

bool Platform::AreNotificationsEnabled() const
{
    host::uikit::Application* app = host::uikit::Application::Shared();
    return app != nullptr && app->GetCurrentNotificationTypes() != 0;
}

void Platform::SetDeviceToken(const std::vector<uint8_t>* token)
{
    if (token != nullptr) {
        mDeviceToken = *token;
    } else {
        mDeviceToken.reset();
    }
    NotifyDelegates(&IPlatformDelegate::OnDeviceTokenChanged);
}

// ---- Debugging ----

void Platform::DebugBreak() const
{
    if (host::foundation::IsBeingTraced()) {
        std::raise(SIGTRAP);
    }
}

} // namespace zq
