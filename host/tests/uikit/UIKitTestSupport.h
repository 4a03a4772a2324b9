// Shared set-up for the UIKit stand-in tests: a headless application over a temporary data folder, and a recording
// delegate.
#pragma once

#include "foundation/Environment.h"
#include "foundation/Log.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace host::uikit::test {

// Records the life-cycle calls it hears, by name, in order.
class RecordingDelegate : public IApplicationDelegate
{
public:
    std::vector<std::string> calls;

    bool DidFinishLaunching(const LaunchOptions&) override
    {
        calls.push_back("launch");
        return true;
    }
    void DidBecomeActive() override { calls.push_back("did-become-active"); }
    void WillResignActive() override { calls.push_back("will-resign-active"); }
    void DidEnterBackground() override { calls.push_back("did-enter-background"); }
    void WillEnterForeground() override { calls.push_back("will-enter-foreground"); }
    void WillTerminate() override { calls.push_back("will-terminate"); }
    void DidReceiveMemoryWarning() override { calls.push_back("memory-warning"); }
};

// A headless application; the host's log lines go to a list instead of stderr.
class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "uikit-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        mPreviousSink = foundation::SetLogSink([this](std::string_view line) { log.emplace_back(line); });
        foundation::HostOptions options;
        options.dataRoot = mRoot;
        options.headless = true;
        options.profileSettings = profileSettings;
        std::string error;
        environment = foundation::Environment::Create(options, &error);
        ASSERT_TRUE(environment) << error;
        app = std::make_unique<Application>(*environment);
        app->SetDelegate(&delegate);
    }

    void TearDown() override
    {
        app.reset();
        environment.reset();
        foundation::SetLogSink(mPreviousSink);
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }

    void Start()
    {
        std::string error;
        ASSERT_TRUE(app->Start(&error)) << error;
    }

    std::vector<std::pair<std::string, std::string>> profileSettings;
    std::vector<std::string> log;
    RecordingDelegate delegate;
    std::unique_ptr<foundation::Environment> environment;
    std::unique_ptr<Application> app;

private:
    std::string mRoot;
    std::function<void(std::string_view)> mPreviousSink;
};

} // namespace host::uikit::test
