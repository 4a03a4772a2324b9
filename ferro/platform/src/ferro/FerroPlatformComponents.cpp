#include "ferro/FerroPlatformComponents.h"

#include "ferro/FerroLog.h"
#include "ferro/FerroNotificationCenter.h"
#include "uikit/WebView.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Quarro::Ferro {

FerroNetwork* FerroNetwork::getComponent()
{
    static FerroNetwork sNetwork;
    return &sNetwork;
}

int FerroNetwork::getNetworkStatus() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_status;
}

bool FerroNetwork::isNetworkWifi() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_wifi;
}

void FerroNetwork::setNetworkStatus(int status, bool wifi)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_status = status;
    m_wifi = wifi;
}

void FerroNetwork::forceRedetectNetworkStatus()
{
    int status;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_status == m_announced) {
            return;
        }
        m_announced = status = m_status;
    }
    PlatformObject::Dictionary info;
    PlatformObject::setEntry(info, "status", PlatformObject::string(std::to_string(status)));
    FerroNotificationCenter::defaultCenter().postNotification("ferro.notification.networkStatusChange",
                                                              PlatformObject::dictionary(std::move(info)));
}

namespace {
std::mutex gProxyLock; // guards gProxy and gTrustFile
std::optional<std::string> gProxy;
std::string gTrustFile;
} // namespace

std::string FerroNetwork::getTrustedCertificatesFile()
{
    std::lock_guard<std::mutex> guard(gProxyLock);
    return gTrustFile;
}

void FerroNetwork::setTrustedCertificatesFile(std::string path)
{
    std::lock_guard<std::mutex> guard(gProxyLock);
    gTrustFile = std::move(path);
}

std::optional<std::string> FerroNetwork::getHttpProxy()
{
    std::lock_guard<std::mutex> guard(gProxyLock);
    return gProxy;
}

void FerroNetwork::setHttpProxy(std::optional<std::string> proxy)
{
    std::lock_guard<std::mutex> guard(gProxyLock);
    gProxy = std::move(proxy);
}

FerroHalcyxEnvironment* FerroHalcyxEnvironment::getComponent()
{
    static FerroHalcyxEnvironment sEnvironment;
    return &sEnvironment;
}

bool FerroHalcyxEnvironment::isDataAvailable() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_data.has_value();
}

std::optional<std::string> FerroHalcyxEnvironment::getServerUrlWithKey(const std::string& key) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_data) {
        return std::nullopt;
    }
    auto found = m_data->serverUrls.find(key);
    return found == m_data->serverUrls.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::optional<std::string> FerroHalcyxEnvironment::field(std::optional<std::string> Data::*member) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_data ? (*m_data).*member : std::nullopt;
}

std::optional<std::string> FerroHalcyxEnvironment::getSellId() const
{
    return field(&Data::sellId);
}
std::optional<std::string> FerroHalcyxEnvironment::getHalcyxId() const
{
    return field(&Data::halcyxId);
}
std::optional<std::string> FerroHalcyxEnvironment::getQuarroDeviceId() const
{
    return field(&Data::quarroDeviceId);
}
std::optional<std::string> FerroHalcyxEnvironment::getQuarroHardwareId() const
{
    return field(&Data::quarroHardwareId);
}
std::optional<std::string> FerroHalcyxEnvironment::getServicesAppKey() const
{
    return field(&Data::servicesAppKey);
}
std::optional<std::string> FerroHalcyxEnvironment::getOstrelClientId() const
{
    return field(&Data::ostrelClientId);
}
std::optional<std::string> FerroHalcyxEnvironment::getOstrelClientSecret() const
{
    return field(&Data::ostrelClientSecret);
}

int32_t FerroHalcyxEnvironment::getTrackingPostInterval() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_data ? m_data->trackingPostInterval : -1;
}

bool FerroHalcyxEnvironment::isFeatureDisabled(const std::string& feature) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_data && m_data->disabledFeatures.count(feature) != 0;
}

void FerroHalcyxEnvironment::setData(std::optional<Data> data)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_data = std::move(data);
}

FerroHalcyxIdManager* FerroHalcyxIdManager::getComponent()
{
    static FerroHalcyxIdManager sManager;
    return &sManager;
}

std::optional<std::string> FerroHalcyxIdManager::getHalcyxId() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_id;
}

void FerroHalcyxIdManager::setHalcyxId(std::optional<std::string> id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_id = std::move(id);
}

namespace {

struct UrlParts
{
    std::string scheme, authority, path;
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<UrlParts> splitUrl(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || url.compare(colon + 1, 2, "//") != 0) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = lower(url.substr(0, colon));
    const size_t start = colon + 3;
    const size_t authorityEnd = std::min(url.find_first_of("/?#", start), url.size());
    parts.authority = lower(url.substr(start, authorityEnd - start));
    const size_t pathEnd = std::min(url.find_first_of("?#", authorityEnd), url.size());
    parts.path = url.substr(authorityEnd, pathEnd - authorityEnd);
    // The user-info part would let any host pose as the redirect's.
    if (parts.authority.find('@') != std::string::npos) {
        return std::nullopt;
    }
    return parts;
}

} // namespace

bool FerroWebView::isUnderRedirect(const std::string& url, const std::string& redirectUrl)
{
    auto page = splitUrl(url);
    auto redirect = redirectUrl.empty() ? std::nullopt : splitUrl(redirectUrl);
    if (!page || !redirect || page->scheme != redirect->scheme || page->authority != redirect->authority) {
        return false;
    }
    const std::string& prefix = redirect->path;
    if (page->path.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return page->path.size() == prefix.size() || prefix.empty() || prefix.back() == '/' ||
           page->path[prefix.size()] == '/';
}

void FerroWebView::showAuthView(const std::string& startUrl, const std::string& redirectUrl, Handler handler)
{
    auto view = std::make_shared<host::uikit::WebView>();
    std::weak_ptr<host::uikit::WebView> weak = view;
    auto done = std::make_shared<bool>(false);
    auto finish = [weak, done, handler](const std::optional<std::string>& url) {
        if (*done) {
            return;
        }
        *done = true;
        if (auto shown = weak.lock()) {
            shown->Dismiss();
        }
        if (handler) {
            handler(url);
        }
    };
    view->SetDelegate({[redirectUrl, finish](const std::string& url) {
                           if (isUnderRedirect(url, redirectUrl)) {
                               finish(url);
                           }
                           return true;
                       },
                       [finish] { finish(std::nullopt); }});
    view->Present();
    view->LoadURL(startUrl);
}

void FerroWebView::showAuthView(const std::string& startUrl, const std::string& redirectUrl,
                                std::function<void(const std::string& url)> handler)
{
    showAuthView(startUrl, redirectUrl, Handler([handler](const std::optional<std::string>& url) {
                     if (handler) {
                         handler(url.value_or(""));
                     }
                 }));
}

FerroApplicationEnvironment* FerroApplicationEnvironment::getComponent()
{
    static FerroApplicationEnvironment sEnvironment;
    return &sEnvironment;
}

std::map<std::string, std::string> FerroApplicationEnvironment::getPlayerIdMap() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_playerIds;
}

void FerroApplicationEnvironment::setPlayerId(const std::string& playerId, const std::string& key)
{
    FerroLog* log = FerroLog::getComponent();
    if (key.empty()) {
        log->write(400, "AppEnv", "setPlayerId: Empty/Null key");
        return;
    }
    PlatformObject::Dictionary map;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_playerIds.find(key);
        const std::string stored = found == m_playerIds.end() ? "" : found->second;
        if (stored == playerId) {
            log->write(100, "AppEnv",
                       "setPlayerId: [" + key + " = " + playerId +
                           "] skipped. Same key/value exists ot the new value to be set is empty");
            return;
        }
        if (playerId.empty()) {
            m_playerIds.erase(key);
        } else {
            m_playerIds[key] = playerId;
        }
        for (const auto& [k, v] : m_playerIds) {
            map.emplace_back(k, PlatformObject::string(v));
        }
    }
    log->write(100, "AppEnv",
               playerId.empty() ? "setPlayerId: Empty value. Removed entry for key " + key
                                : "setPlayerId: [" + key + " = " + playerId + "] success");
    FerroNotificationCenter::defaultCenter().postNotification("ferro.notification.pidMapChange",
                                                              PlatformObject::dictionary(std::move(map)));
}

} // namespace Quarro::Ferro
