// The SDK's one log: a threshold, "FRR_<LEVEL>>title> message" lines to the system log, an
// optional size-guarded log file in the documents folder and a callback that sees every message.
// Lines written before the core connects are kept and written, if the configured threshold
// allows them, once it connects.
#pragma once

#include "ferro/FerroBase.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quarro::Ferro {

class FerroLog : public FerroComponent
{
public:
    static constexpr const char* kComponentId = "com.quarro.ferro.log";
    // Lines kept before the core connects; later ones are counted and dropped.
    static constexpr size_t kCacheLimit = 1000;

    using Callback = std::function<void(int level, const std::string& title, const std::string& message)>;

    static FerroLog* getComponent();
    ~FerroLog() override;

    std::string getComponentId() const override { return kComponentId; }
    void setup() override { configure(); }
    void suspend() override { stopGuardTimer(); }
    void resume() override;
    void teardown() override { stopGuardTimer(); }

    // The level set by the configuration or setThresholdLevel, else 100 in the "int" and "stage"
    // configurations and 500 in all others. Any thread.
    int64_t thresholdLevel() const;
    // nullopt returns to the configuration's default.
    void setThresholdLevel(std::optional<int64_t> level);
    // "all", "verbose", ... "silent" (any case) or a decimal number; nullopt for anything else.
    static std::optional<int64_t> parseLevel(const std::string& text);
    // "FRR_INFO" and so on; "FRR(<n>)" for silent and unnamed levels.
    static std::string convertLevelToString(int64_t level);

    // The message is literal text; an empty one is dropped. Below the threshold only the
    // callback sees it. Any thread.
    void write(int level, const std::string& title, const std::string& message);
    // Receives every message, whatever its level. Empty removes it. Returns the previous one.
    Callback setLogCallback(Callback callback);

    // The log configuration (the "FerroLog" resource): "Level", "MessageLengthLimit", "File",
    // "DateFormat", "FileCheckInterval", "MaxFileSize". Read from "FerroLog.json" in the bundle's
    // resources on first use unless set here.
    void setConfiguration(const Json::Value& configuration);
    // Applies the configuration, then writes the kept lines the threshold allows.
    void connectToCore(int configuration);
    void disconnectFromCore();
    void configure();
    std::optional<std::string> getLogFilePath() const;
    // The size check: empties the file once it holds more than the size limit.
    void onTimer();

private:
    struct Record
    {
        int64_t level;
        std::string text;
    };
    void writeLine(int64_t level, const std::string& text);
    void startGuardTimer();
    void stopGuardTimer();
    void closeFile(); // holds m_lock
    Json::Value loadConfiguration();

    mutable std::recursive_mutex m_lock; // guards every field below
    std::optional<int64_t> m_level;
    Callback m_callback;
    std::optional<Json::Value> m_configuration;
    int m_coreConfiguration = 0;
    bool m_connected = false;
    std::optional<std::vector<Record>> m_cache = std::vector<Record>{};
    size_t m_cacheDropped = 0;
    uint64_t m_messageLengthLimit = 0;
    std::optional<std::string> m_filePath;
    std::FILE* m_logFile = nullptr;
    std::string m_dateFormat = "[yyyy-MM-dd HH:mm:ss.SSS]";
    double m_interval = 0;
    int64_t m_sizeLimit = 0;
    uint64_t m_guardTimer = 0;
};

} // namespace Quarro::Ferro
