#include "uikit/WebView.h"

#include <algorithm>

namespace host::uikit {

namespace {
std::vector<std::shared_ptr<WebView>>& Shown()
{
    static std::vector<std::shared_ptr<WebView>> sShown;
    return sShown;
}
} // namespace

bool WebView::Navigate(const std::string& url)
{
    // The delegate may dismiss this view (its last owner) from inside the call.
    auto self = shared_from_this();
    if (mDelegate.shouldStartLoad && !mDelegate.shouldStartLoad(url)) {
        return false;
    }
    mLoaded.push_back(url);
    return true;
}

void WebView::Cancel()
{
    auto self = shared_from_this();
    if (mDelegate.cancelled) {
        mDelegate.cancelled();
    }
}

void WebView::Present()
{
    Shown().push_back(shared_from_this());
}

void WebView::Dismiss()
{
    auto& shown = Shown();
    shown.erase(std::remove(shown.begin(), shown.end(), shared_from_this()), shown.end());
}

bool WebView::IsPresented() const
{
    const auto& shown = Shown();
    return std::any_of(shown.begin(), shown.end(), [this](const auto& view) { return view.get() == this; });
}

std::shared_ptr<WebView> WebView::Presented()
{
    return Shown().empty() ? nullptr : Shown().back();
}

} // namespace host::uikit
