// zq::LocalNotifications: the pending copy of the scheduled set and its renumbering at Flush.
#include "zq/LocalNotifications.h"

#include "foundation/Value.h"
#include "uikit/Application.h"
#include "zq/Platform.h"
#include "zq/log/Channel.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace zq::LocalNotifications {
namespace {

using host::uikit::LocalNotification;
using List = std::vector<LocalNotification>;

std::recursive_mutex& PendingMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::optional<List>& PendingList()
{
    static std::optional<List> list;
    return list;
}

std::string NameOf(const LocalNotification& notification)
{
    const host::foundation::Value* name = notification.userInfo.Find(kNameKey);
    const std::string* text = name ? name->AsString() : nullptr;
    return text ? *text : std::string();
}

int64_t IncrementOf(const LocalNotification& notification)
{
    const host::foundation::Value* increment = notification.userInfo.Find(kBadgeIncrementKey);
    return increment ? increment->ToInt(0) : 0;
}

std::string Describe(const LocalNotification& notification)
{
    return "{fireDate = " + std::to_string(notification.fireDate) + "; alertBody = \"" + notification.alertBody +
           "\"; badge = " + std::to_string(notification.applicationIconBadgeNumber) + "}";
}

void EnsurePending(host::uikit::Application& application)
{
    if (!PendingList()) {
        PendingList() = application.GetScheduledLocalNotifications();
    }
}

} // namespace

void Schedule(const quarrostl::string& name, const Quarro::StdC::DateTime& fireDate, const std::string& alertBody,
              const quarrostl::string& alertAction, const quarrostl::string& soundName, int badgeIncrement)
{
    host::uikit::Application* application = host::uikit::Application::Shared();
    if (!application) {
        return;
    }
    std::lock_guard lock(PendingMutex());
    Cancel(name);

    LocalNotification notification;
    notification.fireDate = static_cast<double>(fireDate.GetSeconds() - Quarro::StdC::DateTime::kUnixEpochSeconds);
    notification.soundName = soundName.empty() ? std::string(host::uikit::kDefaultSoundName) : soundName.c_str();
    notification.alertBody = alertBody;
    if (!alertAction.empty()) {
        notification.alertAction = alertAction.c_str();
        notification.hasAction = false;
    }
    notification.userInfo.Set(kNameKey, std::string(name.c_str()));
    notification.userInfo.Set(kBadgeIncrementKey, int64_t{badgeIncrement});
    ZQ_LOG(log::gPrintChannel, log::LogLevel::Info, "Scheduling local notification: %s",
           Describe(notification).c_str());

    EnsurePending(*application);
    PendingList()->push_back(std::move(notification));
}

void Cancel(const quarrostl::string& name)
{
    host::uikit::Application* application = host::uikit::Application::Shared();
    if (!application) {
        return;
    }
    std::lock_guard lock(PendingMutex());
    const std::string key(name.c_str());
    if (!PendingList()) {
        const List& scheduled = application->GetScheduledLocalNotifications();
        if (std::any_of(scheduled.begin(), scheduled.end(), [&](const auto& n) { return NameOf(n) == key; })) {
            EnsurePending(*application);
        }
    }
    if (!PendingList()) {
        return;
    }
    std::erase_if(*PendingList(), [&](const LocalNotification& n) { return NameOf(n) == key; });
}

void CancelAll()
{
    host::uikit::Application* application = host::uikit::Application::Shared();
    if (!application) {
        return;
    }
    std::lock_guard lock(PendingMutex());
    ZQ_LOG(log::gPrintChannel, log::LogLevel::Info, "Cancelling all scheduled local notifications");
    EnsurePending(*application);
    PendingList()->clear();
}

void Flush()
{
    host::uikit::Application* application = host::uikit::Application::Shared();
    if (!application) {
        return;
    }
    std::lock_guard lock(PendingMutex());
    if (!PendingList()) {
        return;
    }
    List& pending = *PendingList();
    int64_t badge = application->GetApplicationIconBadgeNumber();
    std::stable_sort(pending.begin(), pending.end(),
                     [](const LocalNotification& a, const LocalNotification& b) { return a.fireDate < b.fireDate; });
    application->CancelAllLocalNotifications();
    ZQ_LOG(log::gPrintChannel, log::LogLevel::Info, "Flushing local notification changes");
    for (LocalNotification& notification : pending) {
        badge += IncrementOf(notification);
        notification.applicationIconBadgeNumber = badge;
        ZQ_LOG(log::gPrintChannel, log::LogLevel::Info, "Rescheduling with badge count %d: %s (%s)",
               static_cast<int>(badge), Describe(notification).c_str(),
               host::foundation::Value(notification.userInfo).Describe().c_str());
        application->ScheduleLocalNotification(notification);
    }
    PendingList().reset();
}

void UpdateBadgeCounters()
{
    host::uikit::Application* application = host::uikit::Application::Shared();
    if (!application) {
        return;
    }
    std::lock_guard lock(PendingMutex());
    if (PendingList()) {
        return;
    }
    ZQ_LOG(log::gPrintChannel, log::LogLevel::Info, "Updating local notification badge counters");
    EnsurePending(*application);
    Flush();
}

void OnReceived(const LocalNotification& notification)
{
    const quarrostl::string name(NameOf(notification).c_str());
    if (Platform::IsCreated()) {
        Platform::Get().NotifyDelegates(&IPlatformDelegate::OnLocalNotification, name);
    }
    UpdateBadgeCounters();
}

bool HasPendingChanges()
{
    std::lock_guard lock(PendingMutex());
    return PendingList().has_value();
}

} // namespace zq::LocalNotifications
