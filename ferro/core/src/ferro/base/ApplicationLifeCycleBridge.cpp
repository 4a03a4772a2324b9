#include "ferro/base/ApplicationLifeCycleBridge.h"

#include "ferro/FerroBaseCore.h"

#include <algorithm>

namespace Quarro::Ferro::BaseInternal {

namespace {

// Platform values as text: strings as they are, numbers in decimal, missing values empty.
std::string text(const host::foundation::Value* value)
{
    if (!value) {
        return "";
    }
    if (const auto* s = value->AsString()) {
        return *s;
    }
    if (const auto* i = value->AsInt()) {
        return std::to_string(*i);
    }
    if (value->IsNull()) {
        return "";
    }
    return value->Describe();
}

} // namespace

std::shared_ptr<ApplicationLifeCycleBridge> ApplicationLifeCycleBridge::getInstance()
{
    static const auto sBridge = std::make_shared<ApplicationLifeCycleBridge>();
    // Registered once with the life-cycle component of the core that lives now.
    if (auto core = FerroBaseCore::getInstance()) {
        if (!core->applicationLifecycle()->isObserverRegistered(sBridge.get())) {
            core->applicationLifecycle()->registerApplicationLifecycleObserver(sBridge);
        }
    }
    return sBridge;
}

void ApplicationLifeCycleBridge::addObserver(Base::ApplicationLifeCycleObserver* observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
}

void ApplicationLifeCycleBridge::removeObserver(Base::ApplicationLifeCycleObserver* observer)
{
    auto found = std::find(m_observers.begin(), m_observers.end(), observer);
    if (found != m_observers.end()) {
        m_observers.erase(found);
    }
}

template <typename F>
void ApplicationLifeCycleBridge::forEach(F&& call)
{
    // The size is read again after each call: observers may remove themselves.
    for (size_t i = 0; i < m_observers.size(); ++i) {
        call(*m_observers[i]);
    }
}

void ApplicationLifeCycleBridge::onApplicationLaunchWithOptions(const host::foundation::Dictionary& options)
{
    std::map<std::string, std::string> info;
    if (options.Find("UIApplicationLaunchOptionsURLKey")) {
        info["mode"] = "url";
    } else if (const auto* push = options.Find("UIApplicationLaunchOptionsRemoteNotificationKey")) {
        info["mode"] = "pn";
        const auto* payload = push->AsDictionary();
        if (const auto* pushId = payload ? payload->Find("pushId") : nullptr) {
            info["pushId"] = text(pushId);
            info["pnType"] = text(payload->Find("pnType"));
        }
    }
    forEach([&](auto& o) { o.onApplicationLaunch(info); });
}

void ApplicationLifeCycleBridge::onApplicationTerminate()
{
    forEach([](auto& o) { o.onApplicationQuit(); });
}

void ApplicationLifeCycleBridge::onApplicationForeground()
{
    forEach([](auto& o) { o.onApplicationResume({}); });
}

void ApplicationLifeCycleBridge::onApplicationBackground()
{
    forEach([](auto& o) { o.onApplicationSuspend(); });
}

void ApplicationLifeCycleBridge::onApplicationOpenedByUrl(const std::string& url, const std::optional<std::string>&,
                                                          const host::foundation::Value*)
{
    forEach([&](auto& o) { o.onApplicationOpenedByUrl(url); });
}

bool ApplicationLifeCycleBridge::handleApplicationOpenedByUrl(const std::string& url, const std::optional<std::string>&,
                                                              const host::foundation::Value*)
{
    for (size_t i = 0; i < m_observers.size(); ++i) {
        if (m_observers[i]->handleApplicationOpenedByUrl(url)) {
            return true;
        }
    }
    return false;
}

void ApplicationLifeCycleBridge::onPushNotificationReceivedWithUserInfo(const host::foundation::Dictionary& userInfo)
{
    if (text(userInfo.Find("app.resume.pn")) != "TRUE") {
        return;
    }
    std::map<std::string, std::string> info;
    if (const auto* messageId = userInfo.Find("messageId")) {
        info["messageId"] = text(messageId);
    } else if (const auto* pushId = userInfo.Find("pushId")) {
        info["pushId"] = text(pushId);
        info["pnType"] = text(userInfo.Find("pnType"));
    }
    forEach([&](auto& o) { o.onApplicationOpenedByPushNotification(info); });
}

} // namespace Quarro::Ferro::BaseInternal

namespace Quarro::Ferro::Base {

void FerroCppApplicationLifeCycle::addObserver(ApplicationLifeCycleObserver* observer) const
{
    BaseInternal::ApplicationLifeCycleBridge::getInstance()->addObserver(observer);
}

void FerroCppApplicationLifeCycle::removeObserver(ApplicationLifeCycleObserver* observer) const
{
    BaseInternal::ApplicationLifeCycleBridge::getInstance()->removeObserver(observer);
}

} // namespace Quarro::Ferro::Base
