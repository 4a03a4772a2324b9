#include "ferro/FerroNotificationCenter.h"

#include "foundation/NotificationCenter.h"

#include <algorithm>

namespace Quarro::Ferro {

namespace {

// The user info of the SDK post being delivered on this thread, so SDK observers receive it
// exactly as posted rather than through its host form.
struct CurrentPost
{
    const std::string* name = nullptr;
    const PlatformObjectRef* userInfo = nullptr;
};
thread_local CurrentPost tCurrentPost;

host::foundation::Value toHost(const PlatformObjectRef& object)
{
    if (!object) {
        return {};
    }
    if (const auto* text = object->asString()) {
        return *text;
    }
    if (const auto* number = object->asNumber()) {
        if (number->typeCode == "c" || number->typeCode == "B") {
            return number->asBool();
        }
        if (std::holds_alternative<double>(number->value)) {
            return number->asDouble();
        }
        return number->asInt64();
    }
    if (const auto* data = object->asData()) {
        return data->bytes;
    }
    if (const auto* array = object->asArray()) {
        host::foundation::Array out;
        for (const auto& element : *array) {
            out.push_back(toHost(element));
        }
        return out;
    }
    if (object->asDictionary()) {
        return FerroNotificationCenter::toHostUserInfo(object);
    }
    return {};
}

PlatformObjectRef fromHost(const host::foundation::Value& value)
{
    if (const auto* b = value.AsBool()) {
        return PlatformObject::boolean(*b);
    }
    if (const auto* i = value.AsInt()) {
        return PlatformObject::number("q", *i);
    }
    if (const auto* d = value.AsDouble()) {
        return PlatformObject::number("d", *d);
    }
    if (const auto* s = value.AsString()) {
        return PlatformObject::string(*s);
    }
    if (const auto* array = value.AsArray()) {
        PlatformObject::Array out;
        for (const auto& element : *array) {
            out.push_back(fromHost(element));
        }
        return PlatformObject::array(std::move(out));
    }
    if (const auto* dictionary = value.AsDictionary()) {
        return FerroNotificationCenter::fromHostUserInfo(*dictionary);
    }
    return PlatformObject::null();
}

} // namespace

FerroNotificationCenter& FerroNotificationCenter::defaultCenter()
{
    static FerroNotificationCenter sCenter;
    return sCenter;
}

host::foundation::Dictionary FerroNotificationCenter::toHostUserInfo(const PlatformObjectRef& userInfo)
{
    host::foundation::Dictionary out;
    if (const auto* entries = userInfo ? userInfo->asDictionary() : nullptr) {
        for (const auto& [key, value] : *entries) {
            host::foundation::Value converted = toHost(value);
            if (!converted.IsNull()) {
                out.Set(key, std::move(converted));
            }
        }
    }
    return out;
}

PlatformObjectRef FerroNotificationCenter::fromHostUserInfo(const host::foundation::Dictionary& userInfo)
{
    if (userInfo.Empty()) {
        return nullptr;
    }
    PlatformObject::Dictionary out;
    for (const auto& [key, value] : userInfo.Entries()) {
        out.emplace_back(key, fromHost(value));
    }
    return PlatformObject::dictionary(std::move(out));
}

void FerroNotificationCenter::addObserver(std::shared_ptr<FerroNotificationObserver> observer, const std::string& name)
{
    if (!observer) {
        return;
    }
    const FerroNotificationObserver* key = observer.get();
    const uint64_t token = host::foundation::NotificationCenter::Default().AddObserver(
        name, [observer = std::move(observer)](const host::foundation::Notification& notification) {
            const CurrentPost post = tCurrentPost;
            const bool ours = post.name && *post.name == notification.name;
            observer->onNotificationReceived(
                FerroNotification{notification.name, ours ? *post.userInfo : fromHostUserInfo(notification.userInfo)});
        });
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back(Entry{key, token});
}

void FerroNotificationCenter::removeObserver(const FerroNotificationObserver* observer)
{
    std::vector<uint64_t> tokens;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Entry& entry : m_entries) {
            if (entry.observer == observer) {
                tokens.push_back(entry.token);
            }
        }
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [observer](const Entry& e) { return e.observer == observer; }),
                        m_entries.end());
    }
    // Outside the lock: the host centre releases the observers.
    for (uint64_t token : tokens) {
        host::foundation::NotificationCenter::Default().RemoveObserver(token);
    }
}

void FerroNotificationCenter::postNotification(const std::string& name, PlatformObjectRef userInfo)
{
    const CurrentPost previous = tCurrentPost; // posts may nest inside handlers
    tCurrentPost = CurrentPost{&name, &userInfo};
    host::foundation::NotificationCenter::Default().Post(name, toHostUserInfo(userInfo));
    tCurrentPost = previous;
}

} // namespace Quarro::Ferro
