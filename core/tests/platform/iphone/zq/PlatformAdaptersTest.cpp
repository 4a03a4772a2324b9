// Tests of the platform adapters: crash reporting, the Ferro application component, URL-session challenges and
// HTTP dates.
#include "zq/AppDelegate.h"
#include "zq/CrashReporter.h"
#include "zq/FerroComponent.h"
#include "zq/HTTPDate.h"
#include "zq/SessionDelegate.h"

#include "HostFixture.h"
#include "ferro/FerroApplicationLifeCycle.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Quarro::StdC::DateTime;

// ---- Crash reporting ----

class CrashReporterTest : public zq::test::HostFixture
{
protected:
    void TearDown() override
    {
        zq::CrashReporter::SetLoggingEnabled(false);
        zq::test::HostFixture::TearDown();
    }

    std::vector<std::string> ReportLines() const
    {
        std::vector<std::string> lines;
        std::ifstream file(zq::CrashReporter::GetReportPath());
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(CrashReporterTest, OldestTabletsAndSystemsBeforeSevenAreSkipped)
{
    struct Case
    {
        const char* machine;
        double version;
        bool skipped;
    };
    const Case cases[] = {
        {"iPad2,1", 12.4, true},  {"iPad2,5", 12.4, true},   {"iPad2,7", 9.0, true},     {"iPad2,8", 12.4, false},
        {"iPad3,1", 12.4, false}, {"iPhone10,3", 6.1, true}, {"iPhone10,3", 7.0, false}, {"iPad2,10", 8.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zq::CrashReporter::IsSkipped(c.machine, c.version), c.skipped) << c.machine << " " << c.version;

    // Start reads both facts from the device profile.
    for (auto profile : {std::vector<std::pair<std::string, std::string>>{{"machine", "iPad2,5"}},
                         std::vector<std::pair<std::string, std::string>>{{"system_version", "6.1"}}}) {
        StartHost(profile);
        const bool startedBefore = zq::CrashReporter::IsStarted();
        zq::CrashReporter::Start();
        EXPECT_EQ(zq::CrashReporter::IsStarted(), startedBefore);
        const auto lines = ReportLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "start"), 0) << profile[0].second;
        TearDown();
    }
}

TEST_F(CrashReporterTest, StartLogsAndValuesReachTheClient)
{
    StartHost({{"machine", "iPhone10,3"}, {"system_version", "12.4"}});
    const bool startedBefore = zq::CrashReporter::IsStarted();
    zq::CrashReporter::Start();
    EXPECT_TRUE(zq::CrashReporter::IsStarted());

    EXPECT_FALSE(zq::CrashReporter::IsLoggingEnabled()) << "off at start";
    zq::CrashReporter::Log("while off");
    zq::CrashReporter::SetLoggingEnabled(true);
    zq::CrashReporter::Log("Player Level: %d\nnext\\"); // passed as text, never as a format
    zq::CrashReporter::SetUserIdentifier("player-42");
    zq::CrashReporter::SetValue("Build", "release");
    zq::CrashReporter::SetValue("Empty", nullptr);

    std::vector<std::string> expected = {"log: Player Level: %d\\nnext\\\\", "user: player-42",
                                         "value: Build = release", "value: Empty = "};
    if (!startedBefore)
        expected.insert(expected.begin(), "start");
    EXPECT_EQ(ReportLines(), expected);
    zq::CrashReporter::Stop();
}

// ---- HTTP dates ----

TEST(HTTPDate, FormsLibcurlReadsGiveTheirSecondsOnTheEngineScale)
{
    constexpr int64_t kEpoch = 62135683200;
    constexpr int64_t kExample = 784111777; // 1994-11-06 08:49:37 UTC, the example date of RFC 7231
    struct Case
    {
        const char* text;
        int64_t unixSeconds;
    };
    const Case cases[] = {
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},          {"Sun, 06 Nov 1994 08:49:37 GMT", kExample}, // RFC 1123
        {"Sunday, 06-Nov-94 08:49:37 GMT", kExample},                                               // RFC 850
        {"Sun Nov  6 08:49:37 1994", kExample},                                                     // asctime
        {"Sun, 06 Nov 1994 09:49:37 +0100", kExample},                                              // numeric offset
        {"Sun, 06 Nov 1994 08:49 GMT", kExample - 37}, // hours and minutes only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(curl_getdate(c.text, nullptr), c.unixSeconds) << "oracle: " << c.text;
        std::optional<DateTime> parsed = zq::ParseHTTPDate(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->GetSeconds(), c.unixSeconds + kEpoch) << c.text;
        EXPECT_EQ(parsed->GetNanoseconds(), 0u);
    }
}

// libcurl answers 0 for both 1970-01-01 00:00:00 and the second before it (its -1 means
// "no date"); every form and zone must still give each second its own value.
TEST(HTTPDate, SecondsAroundTheEpochInEachForm)
{
    constexpr int64_t kEpoch = 62135683200;
    struct Case
    {
        const char* text;
        int64_t unixSeconds;
    };
    const Case cases[] = {
        // RFC 1123
        {"Wed, 31 Dec 1969 23:59:58 GMT", -2},
        {"Wed, 31 Dec 1969 23:59:59 GMT", -1},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Thu, 01 Jan 1970 00:00:01 GMT", 1},
        // RFC 850, with the four-digit years libcurl also takes
        {"Wednesday, 31-Dec-1969 23:59:58 GMT", -2},
        {"Wednesday, 31-Dec-1969 23:59:59 GMT", -1},
        {"Thursday, 01-Jan-1970 00:00:00 GMT", 0},
        {"Thursday, 01-Jan-1970 00:00:01 GMT", 1},
        // RFC 850 as written, two-digit years: libcurl reads 69 and 70 as 2069 and 2070
        {"Wednesday, 31-Dec-69 23:59:59 GMT", 3155759999},
        {"Thursday, 01-Jan-70 00:00:00 GMT", 3155760000},
        // asctime
        {"Wed Dec 31 23:59:58 1969", -2},
        {"Wed Dec 31 23:59:59 1969", -1},
        {"Thu Jan  1 00:00:00 1970", 0},
        {"Thu Jan  1 00:00:01 1970", 1},
        // The same seconds in other zones, with one-digit fields and without seconds
        {"Thu, 01 Jan 1970 00:59:59 +0100", -1},
        {"Thu, 01 Jan 1970 01:00:00 +0100", 0},
        {"Thu, 01 Jan 1970 11:59:59 +1200", -1},
        {"Thu, 01 Jan 1970 12:00:00 +1200", 0},
        {"Wed, 31 Dec 1969 18:59:59 EST", -1},
        {"Wed, 31 Dec 1969 23:59:59 +0000", -1},
        {"Wed, 31 Dec 1969 23:59:60 GMT", 0},
        {"Thu, 01 Jan 1970 0:0:0 GMT", 0},
        {"Wed, 31 Dec 1969 23:59 GMT", -60},
        {"Thu, 01 Jan 1970 01:00 +0100", 0},
        {"Thu, 01 Jan 1970", 0},
    };
    for (const Case& c : cases) {
        // The oracle, with its fold of -1 into 0.
        EXPECT_EQ(curl_getdate(c.text, nullptr), c.unixSeconds == -1 ? 0 : c.unixSeconds) << "oracle: " << c.text;
        std::optional<DateTime> parsed = zq::ParseHTTPDate(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->GetSeconds(), c.unixSeconds + kEpoch) << c.text;
    }
}

TEST(HTTPDate, GivenDateTimeKeepsItsNanosecondsAndNoneGivenMakesANewOne)
{
    DateTime given(5, 123456789);
    EXPECT_EQ(zq::ParseHTTPDate("Thu, 01 Jan 1970 00:00:00 GMT", &given), &given);
    EXPECT_EQ(given.GetSeconds(), 62135683200);
    EXPECT_EQ(given.GetNanoseconds(), 123456789u);

    std::unique_ptr<DateTime> made(zq::ParseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT", nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetSeconds(), 784111777 + 62135683200);
    EXPECT_EQ(made->GetNanoseconds(), 0u);
}

TEST(HTTPDate, TextWithoutADateGivesNoneAndLeavesTheDateTime)
{
    for (const char* text : {"", "not a date", "Sun, 06 Nov", "25:99:99", "Foo, 32 Abc 1994 08:49:37 GMT"}) {
        EXPECT_EQ(curl_getdate(text, nullptr), -1) << "oracle: " << text;
        DateTime given(7, 8);
        EXPECT_EQ(zq::ParseHTTPDate(text, &given), nullptr) << text;
        EXPECT_EQ(given, DateTime(7, 8));
        EXPECT_FALSE(zq::ParseHTTPDate(text)) << text;
    }
    EXPECT_FALSE(zq::ParseHTTPDate(nullptr));
}

// ---- URL-session challenges ----

TEST(SessionDelegate, EveryChallengeGetsTheDefaultHandlingWhateverTheFlag)
{
    for (bool ignore : {false, true}) {
        SessionDelegate delegate(ignore);
        EXPECT_EQ(delegate.GetIgnoreSSLErrors(), ignore);
        for (const char* method : {kAuthenticationMethodServerTrust, "NSURLAuthenticationMethodHTTPBasic"}) {
            int calls = 0;
            delegate.URLSessionDidReceiveChallenge({method, "self-signed.example", 443},
                                                   [&](AuthChallengeDisposition disposition, const URLCredential* c) {
                                                       ++calls;
                                                       EXPECT_EQ(disposition,
                                                                 AuthChallengeDisposition::PerformDefaultHandling);
                                                       EXPECT_EQ(c, nullptr);
                                                   });
            EXPECT_EQ(calls, 1) << method;
        }
    }
}

// ---- The Ferro application component ----

class RecordingLifeCycle : public Quarro::Ferro::FerroApplicationLifeCycle
{
public:
    void notifyPushNotificationReceivedWithApplication(host::uikit::Application* application,
                                                       const host::foundation::Dictionary& userInfo) override
    {
        heard.push_back("push " + host::foundation::Value(userInfo).Describe() + (application ? " app" : " no-app"));
    }
    bool notifyApplicationOpenedByUrlWithApplication(host::uikit::Application*, const std::string& url,
                                                     const std::optional<std::string>& source,
                                                     const host::foundation::Value* annotation) override
    {
        heard.push_back("url " + url + " " + source.value_or("(none)") + " " +
                        (annotation ? annotation->Describe() : "(none)"));
        return answer;
    }
    std::vector<std::string> heard;
    bool answer = true;
};

class FerroComponentTest : public zq::test::HostFixture
{
protected:
    void SetUp() override { Quarro::Ferro::FerroApplicationLifeCycle::SetComponent(&lifeCycle); }
    void TearDown() override
    {
        Quarro::Ferro::FerroApplicationLifeCycle::SetComponent(nullptr);
        zq::test::HostFixture::TearDown();
    }
    RecordingLifeCycle lifeCycle;
};

TEST_F(FerroComponentTest, NotificationsURLsAndActivitiesReachTheLifeCycleComponent)
{
    StartHost({});
    StartApplication();
    FerroComponent component;
    const host::foundation::Dictionary payload{{"aps", host::foundation::Dictionary{{"alert", "hi"}}}};
    EXPECT_TRUE(component.DidReceiveRemoteNotification(app.get(), payload));
    bool handlerCalled = false;
    EXPECT_TRUE(component.DidReceiveRemoteNotificationWithFetch(app.get(), payload,
                                                                [&](BackgroundFetchResult) { handlerCalled = true; }));
    EXPECT_FALSE(handlerCalled) << "the delegate calls the fetch handler";

    const host::foundation::Value annotation("note");
    EXPECT_EQ(component.OpenURL(app.get(), "pallo://a", "com.example.mail", &annotation), std::optional(true));
    lifeCycle.answer = false;
    bool restored = false;
    EXPECT_EQ(component.ContinueUserActivity(app.get(), {"NSUserActivityTypeBrowsingWeb", "https://example.com/p"},
                                             [&] { restored = true; }),
              std::optional(false));
    EXPECT_FALSE(restored);

    const std::string described = host::foundation::Value(payload).Describe();
    EXPECT_EQ(lifeCycle.heard, (std::vector<std::string>{"push " + described + " app", "push " + described + " app",
                                                         "url pallo://a com.example.mail \"note\"",
                                                         "url https://example.com/p (none) (none)"}));
}

TEST_F(FerroComponentTest, RegisteringAddsOneComponentToTheDelegateAndNeedsOne)
{
    StartHost({});
    RegisterFerroComponent(); // no delegate: dropped
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("RegisterFerroComponent") != std::string::npos;
    }));
    AppDelegate delegate;
    RegisterFerroComponent();
    EXPECT_EQ(delegate.GetForwarder().GetComponentCount(), 1u);

    // Without an installed life-cycle component the minimal one answers that it handled no URL.
    Quarro::Ferro::FerroApplicationLifeCycle::SetComponent(nullptr);
    EXPECT_FALSE(delegate.GetForwarder().Forward(&IApplicationComponent::OpenURL, nullptr, std::string("pallo://b"),
                                                 std::optional<std::string>(), nullptr));
}

} // namespace
