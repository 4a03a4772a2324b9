#include "ferro/FerroApplicationLifeCycleImpl.h"

#include "ferro/FerroBaseCore.h"
#include "ferro/FerroLog.h"
#include "uikit/Application.h"
#include "uikit/ApplicationNotifications.h"

#include <algorithm>

namespace Quarro::Ferro {

namespace {

const char* kTitle = "AppLifecycle";

void trace(int level, const char* function, int line)
{
    FerroLog::getComponent()->write(level, kTitle,
                                    std::string(function) + " [Line " + std::to_string(line) + "] called...");
}

#define FERRO_LIFECYCLE_TRACE(level) trace(level, __func__, __LINE__)

} // namespace

FerroApplicationLifeCycleImpl::FerroApplicationLifeCycleImpl(FerroBaseCore* core) : m_core(core)
{
    hookNotification();
}

FerroApplicationLifeCycleImpl::~FerroApplicationLifeCycleImpl()
{
    unhookNotification();
}

void FerroApplicationLifeCycleImpl::setup()
{
    // Creation already subscribed; this keeps it to exactly one subscription.
    if (m_useOSNotification) {
        unhookNotification();
        hookNotification();
    }
}

void FerroApplicationLifeCycleImpl::teardown()
{
    m_observers.clear();
    if (m_useOSNotification) {
        unhookNotification();
    }
}

void FerroApplicationLifeCycleImpl::hookNotification()
{
    namespace ui = host::uikit;
    auto& center = host::foundation::NotificationCenter::Default();
    const std::pair<const char*, void (FerroApplicationLifeCycleImpl::*)()> kEvents[] = {
        {ui::kDidEnterBackgroundNotification, &FerroApplicationLifeCycleImpl::notifyApplicationBackground},
        {ui::kWillEnterForegroundNotification, &FerroApplicationLifeCycleImpl::notifyApplicationForeground},
        {ui::kWillResignActiveNotification, &FerroApplicationLifeCycleImpl::notifyApplicationInactive},
        {ui::kDidBecomeActiveNotification, &FerroApplicationLifeCycleImpl::notifyApplicationActive},
        {ui::kWillTerminateNotification, &FerroApplicationLifeCycleImpl::notifyApplicationTerminate},
    };
    m_tokens.push_back(center.AddObserver(ui::kDidFinishLaunchingNotification,
                                          [this](const host::foundation::Notification& notification) {
                                              notifyApplicationLaunch(notification.userInfo);
                                          }));
    for (const auto& [name, handler] : kEvents) {
        m_tokens.push_back(center.AddObserver(
            name, [this, handler = handler](const host::foundation::Notification&) { (this->*handler)(); }));
    }
}

void FerroApplicationLifeCycleImpl::unhookNotification()
{
    for (auto token : m_tokens) {
        host::foundation::NotificationCenter::Default().RemoveObserver(token);
    }
    m_tokens.clear();
}

void FerroApplicationLifeCycleImpl::useOSNotification(bool use)
{
    if (use == m_useOSNotification) {
        return;
    }
    m_useOSNotification = use;
    if (use) {
        hookNotification();
    } else {
        unhookNotification();
    }
}

void FerroApplicationLifeCycleImpl::registerApplicationLifecycleObserver(
    std::shared_ptr<FerroApplicationLifecycleObserver> observer)
{
    FERRO_LIFECYCLE_TRACE(100);
    if (observer) {
        m_observers.push_back(std::move(observer));
    }
}

void FerroApplicationLifeCycleImpl::unregisterApplicationLifecycleObserver(
    const FerroApplicationLifecycleObserver* observer)
{
    FERRO_LIFECYCLE_TRACE(100);
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [&](const auto& entry) { return entry.get() == observer; }),
                      m_observers.end());
}

bool FerroApplicationLifeCycleImpl::isObserverRegistered(const FerroApplicationLifecycleObserver* observer) const
{
    return std::any_of(m_observers.begin(), m_observers.end(),
                       [&](const auto& entry) { return entry.get() == observer; });
}

template <typename F>
void FerroApplicationLifeCycleImpl::forEachObserver(F&& call)
{
    // The list as it was when the event started: observers may change it from a callback.
    const auto observers = m_observers;
    for (const auto& observer : observers) {
        call(*observer);
    }
}

void FerroApplicationLifeCycleImpl::notifyApplicationLaunch(const host::foundation::Dictionary& options)
{
    FERRO_LIFECYCLE_TRACE(0);
    m_core->onApplicationLaunchWithOptions(options);
    forEachObserver([&](auto& o) { o.onApplicationLaunchWithOptions(options); });
}

void FerroApplicationLifeCycleImpl::notifyApplicationForeground()
{
    FERRO_LIFECYCLE_TRACE(0);
    m_core->onApplicationForeground();
    forEachObserver([](auto& o) { o.onApplicationForeground(); });
}

void FerroApplicationLifeCycleImpl::notifyApplicationBackground()
{
    FERRO_LIFECYCLE_TRACE(0);
    forEachObserver([](auto& o) { o.onApplicationBackground(); });
    m_core->onApplicationBackground();
}

void FerroApplicationLifeCycleImpl::notifyApplicationTerminate()
{
    FERRO_LIFECYCLE_TRACE(0);
    forEachObserver([](auto& o) { o.onApplicationTerminate(); });
    m_core->onApplicationTerminate();
}

void FerroApplicationLifeCycleImpl::notifyApplicationActive()
{
    FERRO_LIFECYCLE_TRACE(0);
    forEachObserver([](auto& o) { o.onApplicationActive(); });
}

void FerroApplicationLifeCycleImpl::notifyApplicationInactive()
{
    FERRO_LIFECYCLE_TRACE(0);
    forEachObserver([](auto& o) { o.onApplicationInactive(); });
}

bool FerroApplicationLifeCycleImpl::notifyApplicationOpenedByUrlWithApplication(
    host::uikit::Application* application, const std::string& url, const std::optional<std::string>& sourceApplication,
    const host::foundation::Value* annotation)
{
    (void)application;
    FERRO_LIFECYCLE_TRACE(100);
    FerroLog::getComponent()->write(200, kTitle,
                                    "notifyApplicationOpenedByUrlWithApplication(application) url(" + url +
                                        ") sourceApp(" + sourceApplication.value_or("(null)") + ") annotation(" +
                                        (annotation ? annotation->Describe() : "(null)") + ")");
    forEachObserver([&](auto& o) { o.onApplicationOpenedByUrl(url, sourceApplication, annotation); });
    const auto observers = m_observers;
    return std::any_of(observers.begin(), observers.end(), [&](const auto& o) {
        return o->handleApplicationOpenedByUrl(url, sourceApplication, annotation);
    });
}

void FerroApplicationLifeCycleImpl::notifyPushNotificationReceivedWithApplication(
    host::uikit::Application* application, const host::foundation::Dictionary& userInfo)
{
    FERRO_LIFECYCLE_TRACE(100);
    FerroLog::getComponent()->write(200, kTitle,
                                    "notifyPushNotificationReceivedWithApplication(application) userInfo(" +
                                        host::foundation::Value(userInfo).Describe() + ")");
    if (!application) {
        application = host::uikit::Application::Shared();
    }
    const bool active = application && application->GetState() == host::uikit::ApplicationState::Active;
    host::foundation::Dictionary payload = userInfo;
    payload.Set("app.resume.pn", active ? "FALSE" : "TRUE");
    forEachObserver([&](auto& o) { o.onPushNotificationReceivedWithUserInfo(payload); });
}

} // namespace Quarro::Ferro
