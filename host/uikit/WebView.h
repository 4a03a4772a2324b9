// A web view without a browser: it records the pages it is asked to load, and tests (or a host)
// script the navigations a page would make. Every navigation first asks the delegate, as the
// phone's web view does. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host::uikit {

class WebView : public std::enable_shared_from_this<WebView>
{
public:
    struct Delegate
    {
        // Asked before each load; the load happens either way unless it answers false.
        std::function<bool(const std::string& url)> shouldStartLoad;
        // The stop button.
        std::function<void()> cancelled;
    };

    void SetDelegate(Delegate delegate) { mDelegate = std::move(delegate); }
    void LoadURL(const std::string& url) { Navigate(url); }
    // The page moves to url (a link, a form, a server redirect). False when the delegate refused.
    bool Navigate(const std::string& url);
    // The user pressed the stop button.
    void Cancel();

    const std::vector<std::string>& GetLoadedURLs() const { return mLoaded; }

    // Shown views, newest last: the presented web view is what a test drives.
    void Present();
    void Dismiss();
    bool IsPresented() const;
    static std::shared_ptr<WebView> Presented();

private:
    Delegate mDelegate;
    std::vector<std::string> mLoaded;
};

} // namespace host::uikit
