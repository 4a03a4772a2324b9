// The web login reports the first page under the redirect URL, driven through the host web view.
#include "ferro/FerroPlatformComponents.h"
#include "uikit/WebView.h"

#include <gtest/gtest.h>

using namespace Quarro::Ferro;

namespace {

TEST(FerroWebView, OnlyPagesUnderTheRedirectUrlComplete)
{
    struct Case
    {
        const char* url;
        bool matches;
    };
    const char* redirect = "https://login.example.com/callback";
    const Case cases[] = {
        {"https://login.example.com/callback?code=1", true},
        {"HTTPS://Login.Example.com/callback#frag", true},
        {"https://login.example.com/callback/deeper?code=1", true},
        {"https://login.example.com/callbackx?code=1", false},
        {"https://evil.example.net/?next=https://login.example.com/callback", false},
        {"https://login.example.com.evil.net/callback", false},
        {"https://login.example.com@evil.net/callback", false},
        {"http://login.example.com/callback", false},
        {"https://login.example.com:8443/callback", false},
        {"not a url https://login.example.com/callback", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FerroWebView::isUnderRedirect(c.url, redirect), c.matches) << c.url;
    }
    EXPECT_TRUE(FerroWebView::isUnderRedirect("game://auth?x", "game://auth"));
    EXPECT_FALSE(FerroWebView::isUnderRedirect("https://a/b", ""));
}

TEST(FerroWebView, TheHandlerHearsTheFirstMatchingPageOnceOrNothingOnCancel)
{
    std::vector<std::optional<std::string>> heard;
    FerroWebView().showAuthView("https://login.example.com/start", "https://login.example.com/callback",
                                FerroWebView::Handler([&](const auto& url) { heard.push_back(url); }));
    auto page = host::uikit::WebView::Presented();
    ASSERT_TRUE(page);
    page->Navigate("https://login.example.com/form");
    page->Navigate("https://login.example.com/callback?code=abc");
    page->Navigate("https://login.example.com/callback?code=again");
    EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{"https://login.example.com/callback?code=abc"}));
    EXPECT_FALSE(page->IsPresented());

    std::vector<std::string> bridged;
    FerroWebView().showAuthView(
        "https://login.example.com/start", "https://login.example.com/callback",
        std::function<void(const std::string&)>([&](const auto& url) { bridged.push_back(url); }));
    host::uikit::WebView::Presented()->Cancel();
    EXPECT_EQ(bridged, (std::vector<std::string>{""}));
    EXPECT_EQ(host::uikit::WebView::Presented(), nullptr);
}

} // namespace
