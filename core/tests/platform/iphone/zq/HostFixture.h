// A host environment (and optionally an application) over a temporary data folder, for the platform layer's tests.
#pragma once

#include "zq/Platform.h"

#include "foundation/Environment.h"
#include "foundation/Log.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zq::test {

// Log lines of the host go to `log`. The platform object reports the profile's system version
// while the environment lives.
class HostFixture : public ::testing::Test
{
protected:
    void StartHost(std::vector<std::pair<std::string, std::string>> profile,
                   std::vector<std::pair<std::string, std::string>> info = {}, std::string published = {},
                   std::vector<std::string> arguments = {})
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-platform-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        mPreviousSink = host::foundation::SetLogSink([this](std::string_view line) { log.emplace_back(line); });
        mSinkSet = true;
        host::foundation::HostOptions options;
        options.dataRoot = mRoot + "/data";
        options.headless = true;
        options.profileSettings = std::move(profile);
        options.infoSettings = std::move(info);
        options.publishedPath = std::move(published);
        options.arguments = std::move(arguments);
        std::string error;
        environment = host::foundation::Environment::Create(options, &error);
        ASSERT_TRUE(environment) << error;
        mVersion = Platform::Get().GetSystemVersion();
        Platform::Get().SetSystemVersion(environment->GetProfile().systemVersion.c_str());
    }

    void StartApplication() { app = std::make_unique<host::uikit::Application>(*environment); }

    // A folder beside the data folder, for a published tree.
    std::string MakeFolder(const std::string& name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-published-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        mExtra.push_back(pattern);
        return pattern + (name.empty() ? "" : "/" + name);
    }

    void TearDown() override
    {
        app.reset();
        environment.reset();
        if (!mVersion.empty()) {
            Platform::Get().SetSystemVersion(mVersion.c_str());
        }
        if (mSinkSet) {
            host::foundation::SetLogSink(mPreviousSink);
        }
        std::error_code ignored;
        if (!mRoot.empty()) {
            std::filesystem::remove_all(mRoot, ignored);
        }
        for (const std::string& folder : mExtra) {
            std::filesystem::remove_all(folder, ignored);
        }
    }

    std::unique_ptr<host::foundation::Environment> environment;
    std::unique_ptr<host::uikit::Application> app;
    std::vector<std::string> log;

private:
    std::string mRoot;
    std::string mVersion;
    std::vector<std::string> mExtra;
    bool mSinkSet = false;
    std::function<void(std::string_view)> mPreviousSink;
};

} // namespace zq::test
