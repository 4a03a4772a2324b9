#include "ferro/FerroLog.h"

#include "foundation/Environment.h"
#include "foundation/Log.h"
#include "uikit/RunLoop.h"

#include <json/reader.h>
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarro::Ferro {

namespace {

void systemLog(const std::string& line)
{
    host::foundation::Log(line);
}

int64_t defaultLevel(int configuration)
{
    return (configuration == 1 || configuration == 2) ? 100 : 500;
}

// Date patterns are the platform formatter's (Unicode date-field symbols, quoted literals),
// formatted by ICU in the POSIX English locale and the local time zone. Each thread keeps its
// formatter for the pattern last used, since one formatter must not serve two threads.
std::string formatDate(const std::string& pattern)
{
    struct Cached
    {
        std::string pattern;
        std::unique_ptr<UDateFormat, void (*)(UDateFormat*)> formatter{nullptr, &udat_close};
    };
    thread_local Cached cached;
    UErrorCode status = U_ZERO_ERROR;
    if (!cached.formatter || cached.pattern != pattern) {
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(pattern);
        cached.formatter.reset(
            udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", nullptr, 0, text.getBuffer(), text.length(), &status));
        cached.pattern = pattern;
        if (U_FAILURE(status)) {
            cached.formatter.reset();
        }
    }
    if (!cached.formatter) {
        return pattern; // a pattern ICU refuses is printed as it stands
    }
    UChar buffer[256];
    status = U_ZERO_ERROR;
    const int32_t length = udat_format(cached.formatter.get(), ucal_getNow(), buffer, 256, nullptr, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        return pattern;
    }
    std::string out;
    icu::UnicodeString(buffer, length).toUTF8String(out);
    return out;
}

// The line cut to its first limit characters (code points, never inside a UTF-8 sequence), and
// the number of characters cut.
size_t cutToCharacters(std::string& line, size_t limit)
{
    size_t characters = 0, end = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
            if (characters == limit) {
                end = i;
            }
            ++characters;
        }
    }
    if (characters <= limit) {
        return 0;
    }
    line.resize(end);
    return characters - limit;
}

int64_t positiveOr(const Json::Value& value, int64_t fallback)
{
    return value.isIntegral() && value.asInt64() > 0 ? value.asInt64() : fallback;
}

} // namespace

FerroLog* FerroLog::getComponent()
{
    static FerroLog* sLog = new FerroLog(); // lives as long as the process: logged to from static teardown
    return sLog;
}

FerroLog::~FerroLog()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    closeFile();
}

int64_t FerroLog::thresholdLevel() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_level) {
        return *m_level;
    }
    return defaultLevel(m_connected ? m_coreConfiguration : FerroBase::getConfiguration());
}

void FerroLog::setThresholdLevel(std::optional<int64_t> level)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_level = level;
}

std::optional<int64_t> FerroLog::parseLevel(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::pair<const char*, int64_t> kKeywords[] = {{"all", 0},     {"verbose", 100}, {"debug", 200},
                                                                {"info", 300},  {"warn", 400},    {"error", 500},
                                                                {"fatal", 600}, {"silent", 700}};
    for (const auto& [word, level] : kKeywords) {
        if (lower == word) {
            return level;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0') {
        return std::nullopt;
    }
    return value;
}

std::string FerroLog::convertLevelToString(int64_t level)
{
    static const char* kNames[] = {"FRR_ALL",  "FRR_VERBOSE", "FRR_DEBUG", "FRR_INFO",
                                   "FRR_WARN", "FRR_ERROR",   "FRR_FATAL"};
    if (level >= 0 && level <= 600 && level % 100 == 0) {
        return kNames[level / 100];
    }
    return "FRR(" + std::to_string(level) + ")";
}

void FerroLog::write(int level, const std::string& title, const std::string& message)
{
    if (message.empty()) {
        return;
    }
    Callback callback;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        callback = m_callback;
        const std::string text = title.empty() ? " " + message : title + "> " + message;
        if (m_cache) {
            // Filtered when written out, by the threshold the configuration then sets.
            if (m_cache->size() < kCacheLimit) {
                m_cache->push_back({level, text});
            } else {
                ++m_cacheDropped;
            }
        } else if (level >= thresholdLevel()) {
            writeLine(level, text);
        }
    }
    if (callback) {
        callback(level, title, message);
    }
}

FerroLog::Callback FerroLog::setLogCallback(Callback callback)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::swap(callback, m_callback);
    return callback;
}

void FerroLog::writeLine(int64_t level, const std::string& text)
{
    std::string line = convertLevelToString(level) + ">" + text;
    if (m_messageLengthLimit > 0) {
        if (const size_t cut = cutToCharacters(line, m_messageLengthLimit)) {
            line += "... and " + std::to_string(cut) + " chars more";
        }
    }
    systemLog(line);
    if (m_logFile) {
        const std::string entry = formatDate(m_dateFormat) + " " + line + "\n";
        if (std::fwrite(entry.data(), 1, entry.size(), m_logFile) != entry.size() || std::fflush(m_logFile) != 0 ||
            ::fsync(fileno(m_logFile)) != 0) {
            systemLog("FRR LOG> Failed to write to log file: " + *m_filePath);
        }
    }
}

void FerroLog::setConfiguration(const Json::Value& configuration)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_configuration = configuration;
}

Json::Value FerroLog::loadConfiguration()
{
    if (m_configuration) {
        return *m_configuration;
    }
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    if (!environment) {
        return Json::Value();
    }
    std::ifstream file(environment->GetBundle().GetResourcePath() + "/FerroLog.json", std::ios::binary);
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    try {
        if (!file || !Json::parseFromStream(builder, file, &root, &errors) || !root.isObject()) {
            return Json::Value();
        }
    } catch (const Json::Exception&) { // nesting past the reader's limit
        return Json::Value();
    }
    return root;
}

void FerroLog::connectToCore(int configuration)
{
    std::vector<Record> cache;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_coreConfiguration = configuration;
        m_connected = true;
        configure();
        if (m_cache) {
            cache = std::move(*m_cache);
            m_cache.reset();
        }
        const int64_t threshold = thresholdLevel();
        for (const Record& record : cache) {
            if (record.level >= threshold) {
                writeLine(record.level, record.text);
            }
        }
        if (m_cacheDropped > 0) {
            writeLine(400, " " + std::to_string(m_cacheDropped) + " lines before the SDK started were dropped");
            m_cacheDropped = 0;
        }
    }
}

void FerroLog::disconnectFromCore()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_connected = false;
}

void FerroLog::closeFile()
{
    if (m_logFile) {
        std::fclose(m_logFile);
        m_logFile = nullptr;
    }
}

void FerroLog::configure()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const bool firstPass = !m_level.has_value();
    const std::optional<int64_t> before = m_level;
    const Json::Value config = loadConfiguration();
    const int64_t fallback = defaultLevel(m_coreConfiguration);
    if (!config.isObject()) {
        m_level = fallback;
        if (before != m_level) {
            systemLog("FRR LOG> Default log level(" + std::to_string(*m_level) + ") without log configuration file");
        }
        return;
    }
    const Json::Value& level = config["Level"];
    m_level =
        level.isIntegral() ? level.asInt64()
        : level.isString() && !level.asString().empty() && std::isalpha(static_cast<unsigned char>(level.asString()[0]))
            ? parseLevel(level.asString()).value_or(fallback)
            : fallback;
    if (before != m_level) {
        systemLog("FRR LOG> Log level(" + std::to_string(*m_level) + ")");
    }
    if (*m_level > 100) {
        const Json::Value& limit = config["MessageLengthLimit"];
        if (limit.isIntegral() && limit.asInt64() >= 0) {
            m_messageLengthLimit = limit.asUInt64();
        } else {
            m_messageLengthLimit = 1000;
            systemLog("FRR LOG> Default message size limit 1000 without MessageLengthLimit configuration");
        }
    } else {
        m_messageLengthLimit = 0;
    }
    const Json::Value& name = config["File"];
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    // A file name, never a path: the file stays in the documents folder.
    if (name.isString() && !name.asString().empty() && environment && name.asString().find('/') == std::string::npos &&
        name.asString() != "." && name.asString() != "..") {
        const std::string path = environment->GetFolders().GetDocumentsPath() + "/" + name.asString();
        if (path != m_filePath) {
            closeFile();
            m_filePath = path;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            m_logFile = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
            if (!m_logFile) {
                if (fd >= 0) {
                    ::close(fd);
                }
                systemLog("FRR LOG> Cannot create a log file at path " + path);
                m_interval = 0;
                return;
            }
            systemLog("FRR LOG> Log file path: " + path);
        }
        const Json::Value& format = config["DateFormat"];
        m_dateFormat =
            format.isString() && !format.asString().empty() ? format.asString() : "[yyyy-MM-dd HH:mm:ss.SSS]";
        m_interval = static_cast<double>(positiveOr(config["FileCheckInterval"], 3600));
        m_sizeLimit = positiveOr(config["MaxFileSize"], 1024);
        startGuardTimer();
    } else if (firstPass || m_filePath) {
        m_filePath.reset();
        closeFile();
        m_interval = 0;
        systemLog("FRR LOG: Disable log to file since no filename provided");
    }
}

std::optional<std::string> FerroLog::getLogFilePath() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_filePath;
}

void FerroLog::resume()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_interval > 0) {
        startGuardTimer();
    }
}

void FerroLog::startGuardTimer()
{
    stopGuardTimer();
    onTimer();
    if (host::uikit::MainRunLoop* loop = host::uikit::MainRunLoop::Current()) {
        m_guardTimer = loop->AddTimer(m_interval, true, [this] { onTimer(); });
    }
}

void FerroLog::stopGuardTimer()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_guardTimer != 0) {
        if (host::uikit::MainRunLoop* loop = host::uikit::MainRunLoop::Current()) {
            loop->InvalidateTimer(m_guardTimer);
        }
        m_guardTimer = 0;
    }
}

void FerroLog::onTimer()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    struct stat info
    {
    };
    if (m_logFile && ::fstat(fileno(m_logFile), &info) == 0 && info.st_size > m_sizeLimit * 1024) {
        // The file is opened for appending, so writing goes on at the start of the emptied file.
        if (::ftruncate(fileno(m_logFile), 0) != 0) {
            systemLog("FRR LOG> Failed to empty the log file: " + *m_filePath);
        }
    }
}

} // namespace Quarro::Ferro
