// HTTP and socket requests, their clients, and the manager that carries every HTTP transfer of the
// process over one libcurl multi handle on one work thread.
#pragma once

#include "ferro/base/FerroCppComponentManager.h"
#include "ferro/base/FerroCppError.h"
#include "ferro/base/FerroCppThreadManager.h"
#include "ferro/base/Log.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Quarro::Ferro {

// A non-owning view of bytes.
struct FerroCppData
{
    const char* data = nullptr;
    size_t length = 0;
};

} // namespace Quarro::Ferro

namespace Quarro::Ferro::Base {

class FerroCppHttpClient;
class FerroCppSocketClient;

inline constexpr int32_t kErrorFileCreation = 100;
inline constexpr int32_t kErrorUnsupportedProtocol = 1001;
inline constexpr int32_t kErrorCannotConnect = 1003;
inline constexpr int32_t kErrorCancelled = 1005;
inline constexpr int32_t kErrorTimedOut = 1007;
inline constexpr int32_t kErrorTransfer = 1010;

struct FerroCppHttpRequest
{
    enum Method : int32_t
    {
        GET = 0,
        HEAD = 1,
        POST = 2,
        PUT = 3,
        DELETE = 4,
        PATCH = 5
    };
    // Bodies kept in memory are limited to this many bytes (larger ones go to a target file).
    static constexpr int64_t kDefaultMaxInMemoryBodySize = 16 * 1024 * 1024;

    FerroCppHttpRequest() = default;
    FerroCppHttpRequest(Method method, std::string url, std::function<void(FerroCppHttpClient*)> completion)
        : url(std::move(url)), method(method), completionCallback(std::move(completion))
    {}

    std::string url;
    Method method = GET;
    std::map<std::string, std::string> parameters;
    std::map<std::string, std::string> headers;
    std::string data;
    bool runInBackground = false;
    int64_t timeout = 60;
    int64_t maxRedirects = 0;
    // The host name is checked whatever this says; false is refused with a warning.
    bool verifyHost = true;
    std::string targetFilePath;
    int32_t overwritePolicy = 0;
    int64_t maxInMemoryBodySize = kDefaultMaxInMemoryBodySize;
    std::function<void(FerroCppHttpClient*, const std::map<std::string, std::string>&)> headerCallback;
    std::function<size_t(FerroCppHttpClient*, FerroCppData)> dataCallback;
    std::function<void(FerroCppHttpClient*, FerroCppError)> errorCallback;
    std::function<void(FerroCppHttpClient*)> completionCallback;
};

struct FerroCppHttpResponse
{
    std::string url;
    int64_t statusCode = 0;
    std::map<std::string, std::string> headers;
    int64_t expectedContentLength = 0;
    int64_t downloadedContentLength = 0;
    FerroCppData data;
    FerroCppError error;
};

class FerroCppHttpClient
{
public:
    virtual ~FerroCppHttpClient() = default;
    virtual const FerroCppHttpRequest& getRequest() = 0;
    // Read it from the request's callbacks, or after the client is complete.
    virtual const FerroCppHttpResponse& getResponse() = 0;
    virtual bool isComplete() = 0;
    // Returns once the request has ended and its completion callback has returned, so that what
    // the callbacks use may go. Never from the client's own callbacks or the work thread.
    virtual void wait() = 0;
    // Ends an incomplete request with 1005 "Operation cancelled by caller.".
    virtual void cancel() = 0;
};

class FerroCppNetworkClientImpl : public LogSource, public std::enable_shared_from_this<FerroCppNetworkClientImpl>
{
public:
    FerroCppNetworkClientImpl();
    ~FerroCppNetworkClientImpl() override;
    virtual bool setup() = 0;
    virtual void onSuspend() {}
    virtual void onCurlMsg(CURLMsg* message) { (void)message; }
    // The multi handle refused the transfer.
    virtual void onRefused() {}

    CURL* getEasyHandle() const { return m_curl; }

protected:
    std::recursive_mutex m_mutex;
    CURL* m_curl = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE + 1] = {};
    std::string m_received;
};

class FerroCppHttpClientImpl : public FerroCppNetworkClientImpl, public FerroCppHttpClient
{
public:
    explicit FerroCppHttpClientImpl(const FerroCppHttpRequest& request);
    ~FerroCppHttpClientImpl() override;

    std::string getLogSourceTitle() override { return "HttpClient"; }
    bool setup() override;
    void onSuspend() override;
    void onCurlMsg(CURLMsg* message) override;
    void onRefused() override { finishWithError(kErrorTransfer, "The transfer could not be started"); }

    const FerroCppHttpRequest& getRequest() override { return m_request; }
    const FerroCppHttpResponse& getResponse() override { return m_response; }
    bool isComplete() override;
    void wait() override;
    void cancel() override;

    virtual void finish();
    virtual void finishWithError(int32_t code, const std::string& reason);

    // One received header line into the map: "name: value" stores value without its line end;
    // lines without ": " are ignored.
    static void parseHeaderLine(const char* line, size_t length, std::map<std::string, std::string>& headers);
    // The address with the query of parameters (keys in order, escaped), a trailing "/" dropped.
    static std::string buildEffectiveUrl(const std::string& url, const std::map<std::string, std::string>& parameters);

private:
    static size_t onHeader(char* buffer, size_t size, size_t count, void* context);
    static size_t onBody(char* buffer, size_t size, size_t count, void* context);
    static size_t onUpload(char* buffer, size_t size, size_t count, void* context);
    size_t handleHeader(const char* line, size_t length);
    size_t handleBody(const char* chunk, size_t length);

    // Exactly one caller wins and ends the request.
    bool claimFinish() { return !m_finishing.exchange(true); }
    void complete();
    void completeWithError(int32_t code, const std::string& reason);
    void writeRequestLog(bool completed);

    FerroCppHttpRequest m_request;
    FerroCppHttpResponse m_response;
    curl_slist* m_headerList = nullptr;
    uint64_t m_requestId = 0;
    std::string m_effectiveUrl;
    FILE* m_file = nullptr;
    int64_t m_existingSize = -1; // the target file before this request; -1 when there was none
    int64_t m_existingTime = 0;
    bool m_fileEmptied = false;
    bool m_keepExisting = false;
    size_t m_uploaded = 0;
    std::atomic<bool> m_finishing{false};
    std::mutex m_completeLock; // leaf lock: guards both flags for wait
    bool m_complete = false;
    bool m_callbacksDone = false; // the completion callback has returned
    std::condition_variable m_completed;
};

class FerroCppNetworkClientManager : public BaseInternal::FerroCppComponent, public LogSource
{
public:
    static constexpr const char* kComponentId = "com.quarro.ferro.cpp.networkclientmanager";
    static std::shared_ptr<FerroCppNetworkClientManager> getInstance();

    FerroCppNetworkClientManager();
    ~FerroCppNetworkClientManager() override;

    void suspend() override;
    void cleanup() override;
    std::string getLogSourceTitle() override { return "NetworkClientManager"; }

    // False (and the client not carried) when the multi handle refuses it.
    bool addClient(const std::shared_ptr<FerroCppNetworkClientImpl>& client);
    void removeClient(const std::shared_ptr<FerroCppNetworkClientImpl>& client);
    void startWorkThread();
    void stopWorkThread();
    bool isWorkThreadRunning();

    // Manager's lock; held around curl_multi_perform and so around the transfer handlers.
    std::recursive_mutex& mutex() { return m_mutex; }

private:
    void runLoop(uint64_t generation);
    // With the lock held: pending transfers join the multi handle (refused ones are returned),
    // ended ones leave it.
    void sweep(std::vector<std::shared_ptr<FerroCppNetworkClientImpl>>& refused);

    CURLM* m_multi = nullptr;
    std::vector<std::shared_ptr<FerroCppNetworkClientImpl>> m_pending;
    uint64_t m_generation = 0;
    std::thread::id m_workThread; // the running work thread, which may use the multi handle directly
    bool m_inPerform = false;
    std::map<CURL*, std::shared_ptr<FerroCppNetworkClientImpl>> m_clients;
    std::set<std::shared_ptr<FerroCppNetworkClientImpl>> m_removals;
    enum WorkState
    {
        Stopped = 1,
        Running = 32
    };
    int m_state = Stopped;
    std::shared_ptr<FerroCppTask> m_task;
    std::recursive_mutex m_mutex; // guards the containers, the state and the task handle
};

// Applies the platform's trust store and proxy choice to an easy handle: peers are always verified.
void applyTransportSecurity(CURL* curl);

} // namespace Quarro::Ferro::Base
