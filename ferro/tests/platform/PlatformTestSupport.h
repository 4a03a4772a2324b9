// Shared set-up for the SDK platform tests: a headless host application over a temporary data
// folder, and a fresh SDK core for each test.
#pragma once

#include "../core/LogCapture.h"
#include "ferro/FerroBaseCore.h"
#include "foundation/Environment.h"
#include "foundation/Log.h"
#include "uikit/Application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ferro_test {

class HostAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ferro-platform-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        previousSink = host::foundation::SetLogSink([this](std::string_view line) { printed.emplace_back(line); });
        host::foundation::HostOptions options;
        options.dataRoot = root;
        options.headless = true;
        std::string error;
        environment = host::foundation::Environment::Create(options, &error);
        ASSERT_TRUE(environment) << error;
        app = std::make_unique<host::uikit::Application>(*environment);
        Quarro::Ferro::FerroBaseCore::injectMock(nullptr);
    }

    void TearDown() override
    {
        Quarro::Ferro::FerroBaseCore::injectMock(nullptr);
        app.reset();
        environment.reset();
        host::foundation::SetLogSink(previousSink);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    bool printedLine(const std::string& text) const
    {
        return std::find(printed.begin(), printed.end(), text) != printed.end();
    }

    std::string root;
    // What the host's system log received during the test.
    std::vector<std::string> printed;
    std::unique_ptr<host::foundation::Environment> environment;
    std::unique_ptr<host::uikit::Application> app;

private:
    std::function<void(std::string_view)> previousSink;
};

} // namespace ferro_test
