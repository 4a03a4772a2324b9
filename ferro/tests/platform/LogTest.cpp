// The log component: lines and their prefixes, the length limit, the lines kept until the core
// connects, and the size-guarded log file.
#include "PlatformTestSupport.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sys/stat.h>

using namespace Quarro::Ferro;

namespace {

class LogComponent : public ferro_test::HostAppTest
{
protected:
};

TEST_F(LogComponent, LinesKeptBeforeTheCoreAreFilteredByTheConfiguredThreshold)
{
    FerroLog log;
    log.setConfiguration(Json::Value()); // no configuration file: "live" prints errors and above
    log.write(100, "Early", "verbose before the core");
    log.write(500, "Early", "error before the core");
    log.write(300, "", "untitled");
    EXPECT_TRUE(printed.empty()) << "kept until the core connects";
    log.connectToCore(3);
    EXPECT_TRUE(printedLine("FRR_ERROR>Early> error before the core"));
    EXPECT_FALSE(printedLine("FRR_VERBOSE>Early> verbose before the core"));
    EXPECT_TRUE(printedLine("FRR LOG> Default log level(500) without log configuration file"));

    printed.clear();
    log.write(400, "Now", "warned");
    log.write(600, "", "fatal");
    EXPECT_TRUE(printedLine("FRR_FATAL> fatal"));
    EXPECT_FALSE(printedLine("FRR_WARN>Now> warned"));
}

TEST_F(LogComponent, LongLinesAreCutAboveVerboseAndSilentReachesOnlyTheCallback)
{
    FerroLog log;
    log.setConfiguration([] {
        Json::Value config;
        config["Level"] = "Debug";
        return config;
    }());
    log.connectToCore(3);
    const std::string message(1500, 'm');
    log.write(200, "T", message);
    const std::string line = "FRR_DEBUG>T> " + message;
    EXPECT_TRUE(printedLine(line.substr(0, 1000) + "... and " + std::to_string(line.size() - 1000) + " chars more"));

    Json::Value verbose;
    verbose["Level"] = 100;
    verbose["MessageLengthLimit"] = 10;
    log.setConfiguration(verbose);
    log.configure();
    log.write(200, "T", message);
    EXPECT_TRUE(printedLine(line)) << "no limit at verbose";

    std::vector<std::string> heard;
    log.setLogCallback([&](int, const std::string&, const std::string& m) { heard.push_back(m); });
    log.setThresholdLevel(700);
    printed.clear();
    log.write(600, "T", "quiet");
    log.write(600, "T", "");
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(heard, (std::vector<std::string>{"quiet"}));
    EXPECT_EQ(FerroLog::convertLevelToString(700), "FRR(700)");
}

TEST_F(LogComponent, TheLengthLimitCountsCharactersNotBytes)
{
    FerroLog log;
    Json::Value config;
    config["Level"] = "Debug";
    config["MessageLengthLimit"] = 20;
    log.setConfiguration(config);
    log.connectToCore(3);
    // "FRR_DEBUG>T> " is 13 characters; 7 more fit, and the cut never splits a character.
    log.write(200, "T", "éééééé😀abcdef");
    EXPECT_TRUE(printedLine("FRR_DEBUG>T> éééééé😀... and 6 chars more")) << printed.back();
    log.write(200, "T", "ééééééé");
    EXPECT_TRUE(printedLine("FRR_DEBUG>T> ééééééé")) << "exactly at the limit: uncut";
}

TEST_F(LogComponent, FileTimeStampsFollowThePlatformDatePatterns)
{
    FerroLog log;
    Json::Value config;
    config["Level"] = "all";
    config["File"] = "dated.log";
    config["DateFormat"] = "yyyy-MM-dd'T'HH:mm:ss.SSS EEE MMM 'o''clock'";
    log.setConfiguration(config);
    log.connectToCore(3);
    log.write(300, "F", "stamped");
    std::ifstream in(environment->GetFolders().GetDocumentsPath() + "/dated.log");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        line, match,
        std::regex(R"((\d{4})-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} )"
                   R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                   R"(o'clock FRR_INFO>F> stamped)")))
        << line;
    // The year as the system's date tool gives it.
    std::string year(8, '\0');
    FILE* pipe = popen("date +%Y", "r");
    ASSERT_TRUE(pipe);
    year.resize(std::fread(year.data(), 1, year.size(), pipe));
    pclose(pipe);
    EXPECT_EQ(match[1].str() + "\n", year);
}

TEST_F(LogComponent, TheLogFileIsOwnerOnlyAndEmptiedPastItsSizeLimit)
{
    FerroLog log;
    Json::Value config;
    config["Level"] = "all";
    config["File"] = "sdk.log";
    config["MaxFileSize"] = 1;
    config["DateFormat"] = "<yyyy>";
    log.setConfiguration(config);
    log.connectToCore(3);
    const std::string path = environment->GetFolders().GetDocumentsPath() + "/sdk.log";
    ASSERT_EQ(log.getLogFilePath(), path);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    for (int i = 0; i < 30; ++i) {
        log.write(300, "F", std::string(50, 'x'));
    }
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_GT(info.st_size, 1024);
    log.configure(); // the same file: kept open, one guard timer, which checks at once
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    log.write(300, "F", "after");
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(std::string("<yyyy> FRR_INFO>F> after\n").size()));

    config["File"] = "../outside.log";
    log.setConfiguration(config);
    log.configure();
    EXPECT_EQ(log.getLogFilePath(), std::nullopt) << "a file name, never a path";
}

} // namespace
