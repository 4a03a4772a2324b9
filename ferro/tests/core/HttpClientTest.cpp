#include "LogCapture.h"
#include "TestSupport.h"
#include "ferro/FerroPlatformComponents.h"
#include "ferro/base/FerroCppNetworkService.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Quarro::Ferro;
using namespace Quarro::Ferro::Base;
using namespace std::chrono_literals;

namespace {

struct Outcome
{
    bool completed = false;
    int64_t status = 0;
    std::string body;
    std::string url;
    std::map<std::string, std::string> headers;
    int64_t expected = 0, downloaded = 0;
    int32_t errorCode = 0;
    std::string reason;
    std::vector<std::string> calls;
    bool callbacksOnCallerThread = false;
};

// Collects what the callbacks report; the completion is awaited with a limit so that a hang fails
// the test instead of stopping it.
class Recorder
{
public:
    explicit Recorder(FerroCppHttpRequest& request)
    {
        request.errorCallback = [this](FerroCppHttpClient*, FerroCppError error) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_outcome.calls.push_back("error");
            m_outcome.errorCode = error.getCode();
            m_outcome.reason = error.getReason();
        };
        request.completionCallback = [this](FerroCppHttpClient* client) {
            const FerroCppHttpResponse& response = client->getResponse();
            std::lock_guard<std::mutex> guard(m_lock);
            m_outcome.calls.push_back("complete");
            m_outcome.completed = true;
            m_outcome.status = response.statusCode;
            m_outcome.body.assign(response.data.data ? response.data.data : "", response.data.length);
            m_outcome.url = response.url;
            m_outcome.headers = response.headers;
            m_outcome.expected = response.expectedContentLength;
            m_outcome.downloaded = response.downloadedContentLength;
            m_outcome.callbacksOnCallerThread = pthread_equal(pthread_self(), m_caller);
            m_done.notify_all();
        };
    }
    Outcome wait(std::chrono::seconds limit = 20s)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_done.wait_for(guard, limit, [this] { return m_outcome.completed; });
        return m_outcome;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    Outcome m_outcome;
    pthread_t m_caller = pthread_self();
};

Outcome run(FerroCppHttpRequest request, std::chrono::seconds limit = 20s)
{
    Recorder recorder(request);
    FerroCppNetworkService::getService()->send(request); // dropped at once: the manager keeps it
    return recorder.wait(limit);
}

int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

Json::Value parse(const std::string& text)
{
    Json::Value value;
    std::istringstream stream(text);
    Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, nullptr);
    return value;
}

} // namespace

class HttpClientConcurrency : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        BaseInternal::registerBaseComponents();
        sServer = new ferro_test::LocalServer("http_server.py", {});
    }
    static void TearDownTestSuite()
    {
        delete sServer;
        sServer = nullptr;
    }
    static std::string url(const std::string& path) { return sServer->base() + path; }

    static ferro_test::LocalServer* sServer;
};

ferro_test::LocalServer* HttpClientConcurrency::sServer = nullptr;

TEST_F(HttpClientConcurrency, EveryMethodReachesTheServerWithItsBody)
{
    struct Case
    {
        FerroCppHttpRequest::Method method;
        const char* word;
        bool sendsBody;
    };
    const Case cases[] = {{FerroCppHttpRequest::GET, "GET", false},    {FerroCppHttpRequest::POST, "POST", true},
                          {FerroCppHttpRequest::PUT, "PUT", true},     {FerroCppHttpRequest::DELETE, "DELETE", false},
                          {FerroCppHttpRequest::PATCH, "PATCH", true}, {FerroCppHttpRequest::HEAD, "HEAD", false}};
    for (const Case& c : cases) {
        FerroCppHttpRequest request(c.method, url("/echo"), nullptr);
        request.data = c.sendsBody ? std::string("payload-") + c.word + std::string(70000, 'p') : "";
        request.headers["X-Test"] = "value one";
        Outcome outcome = run(request);
        ASSERT_TRUE(outcome.completed) << c.word;
        EXPECT_EQ(outcome.status, 200) << c.word;
        EXPECT_EQ(outcome.errorCode, 0) << c.word;
        if (c.method == FerroCppHttpRequest::HEAD) {
            EXPECT_EQ(outcome.downloaded, 0);
            EXPECT_GT(outcome.expected, 0);
            EXPECT_TRUE(outcome.body.empty());
            continue;
        }
        Json::Value echo = parse(outcome.body);
        EXPECT_EQ(echo["method"], c.word);
        EXPECT_EQ(echo["headers"]["X-Test"], "value one");
        EXPECT_EQ(echo["body"].asString(), request.data) << c.word;
        EXPECT_EQ(outcome.downloaded, static_cast<int64_t>(outcome.body.size()));
        EXPECT_EQ(outcome.expected, outcome.downloaded);
        EXPECT_EQ(outcome.headers["Content-Type"], "application/json");
    }
}

TEST_F(HttpClientConcurrency, QueryIsEscapedInKeyOrderAndTrailingSlashDropped)
{
    FerroCppHttpRequest request(FerroCppHttpRequest::GET, url("/echo/p/"), nullptr);
    request.parameters = {{"b", "x y"}, {"a", "1"}, {"c", "&=?"}};
    Outcome outcome = run(request);
    Json::Value echo = parse(outcome.body);
    EXPECT_EQ(echo["path"], "/echo/p");
    EXPECT_EQ(echo["query"], "a=1&b=x%20y&c=%26%3D%3F");
    EXPECT_EQ(outcome.url, url("/echo/p?a=1&b=x%20y&c=%26%3D%3F"));

    Outcome plain = run(FerroCppHttpRequest(FerroCppHttpRequest::GET, url("/echo/p/"), nullptr));
    EXPECT_EQ(parse(plain.body)["path"], "/echo/p/");
}

TEST_F(HttpClientConcurrency, StatusesAndRedirects)
{
    Outcome missing = run(FerroCppHttpRequest(FerroCppHttpRequest::GET, url("/nothing-here"), nullptr));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.errorCode, 0);
    EXPECT_EQ(missing.calls, (std::vector<std::string>{"complete"}));
    EXPECT_EQ(missing.body, "not found");

    Outcome notFollowed = run(FerroCppHttpRequest(FerroCppHttpRequest::GET, url("/redirect/3"), nullptr));
    EXPECT_EQ(notFollowed.status, 302);
    EXPECT_EQ(notFollowed.headers["Location"], "/redirect/2");

    FerroCppHttpRequest follow(FerroCppHttpRequest::GET, url("/redirect/3"), nullptr);
    follow.maxRedirects = 5;
    Outcome followed = run(follow);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");
    EXPECT_EQ(followed.url, url("/redirect/0"));

    follow.maxRedirects = 2;
    Outcome tooMany = run(follow);
    EXPECT_EQ(tooMany.errorCode, kErrorTransfer);
    EXPECT_EQ(tooMany.calls, (std::vector<std::string>{"error", "complete"}));
}

TEST_F(HttpClientConcurrency, InjectedFaultsEndWithTheirCodes)
{
    struct Case
    {
        std::string address;
        int64_t timeout;
        int32_t code;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", 10, kErrorCannotConnect},
        {url("/reset"), 10, kErrorTransfer},
        {url("/short"), 10, kErrorTransfer},
        {url("/slow"), 1, kErrorTimedOut},
        {"nosuchscheme://127.0.0.1/", 10, kErrorUnsupportedProtocol},
        {"http://127.0.0.1:99999999/", 10, kErrorUnsupportedProtocol},
        {url("/malformed-headers"), 10, kErrorTransfer},
    };
    for (const Case& c : cases) {
        FerroCppHttpRequest request(FerroCppHttpRequest::GET, c.address, nullptr);
        request.timeout = c.timeout;
        Outcome outcome = run(request);
        ASSERT_TRUE(outcome.completed) << c.address;
        EXPECT_EQ(outcome.errorCode, c.code) << c.address << " " << outcome.reason;
        EXPECT_FALSE(outcome.reason.empty());
        EXPECT_EQ(outcome.calls, (std::vector<std::string>{"error", "complete"})) << c.address;
        EXPECT_FALSE(outcome.callbacksOnCallerThread);
    }

    // Malformed content is the caller's to judge: the transfer itself succeeds.
    Outcome badJson = run(FerroCppHttpRequest(FerroCppHttpRequest::GET, url("/malformed-json"), nullptr));
    EXPECT_EQ(badJson.errorCode, 0);
    EXPECT_EQ(badJson.body, "{\"token\": \"abc\", broken");
    Outcome badHeaders = run(FerroCppHttpRequest(FerroCppHttpRequest::GET, url("/tight-headers"), nullptr));
    EXPECT_EQ(badHeaders.status, 200);
    EXPECT_EQ(badHeaders.headers.count("X-Tight"), 0u);
    EXPECT_EQ(badHeaders.headers["X-Good"], "yes");
    EXPECT_EQ(badHeaders.body, "ok");
}

TEST(HttpHeaderLine, NameColonBlankValue)
{
    std::map<std::string, std::string> headers;
    const char* lines[] = {"HTTP/1.1 200 OK\r\n", "X-A: one\r\n",   "X-B:two\r\n",
                           ": empty name\n",      "X-A: again\r\n", "X-C: a: b\r\n"};
    for (const char* line : lines) {
        FerroCppHttpClientImpl::parseHeaderLine(line, std::strlen(line), headers);
    }
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"", "empty name"}, {"X-A", "again"}, {"X-C", "a: b"}}));
}

TEST_F(HttpClientConcurrency, DownloadsToAFileAndKeepsAnUnchangedOne)
{
    ferro_test::TempFolder folder;
    const std::string path = folder.path + "/file.bin";
    FerroCppHttpRequest request(FerroCppHttpRequest::GET, url("/download/300000"), nullptr);
    request.targetFilePath = path;
    Outcome outcome = run(request);
    EXPECT_EQ(outcome.errorCode, 0);
    EXPECT_EQ(outcome.downloaded, 0); // the body went to the file
    std::string written;
    {
        std::ifstream file(path, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(file), {});
    }
    ASSERT_EQ(written.size(), 300000u);
    for (size_t i = 0; i < written.size(); i += 4099) {
        ASSERT_EQ(static_cast<unsigned char>(written[i]), i % 256) << i;
    }

    // Same announced size: the file already there is kept as it is.
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << std::string(300000, 'k');
    }
    EXPECT_EQ(run(request).errorCode, 0);
    std::ifstream again(path, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(again)), {});
    EXPECT_EQ(kept, std::string(300000, 'k'));

    // A download behind redirects is written, not cut short by the empty redirect answer.
    FerroCppHttpRequest redirected(FerroCppHttpRequest::GET, url("/redirect/2"), nullptr);
    redirected.maxRedirects = 3;
    redirected.targetFilePath = folder.path + "/redirected.txt";
    EXPECT_EQ(run(redirected).status, 200);
    std::ifstream arrived(redirected.targetFilePath);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(arrived)), {}), "arrived");
}

TEST_F(HttpClientConcurrency, UncreatableTargetFileFailsOnTheSendingThread)
{
    FerroCppHttpRequest request(FerroCppHttpRequest::GET, url("/download/10"), nullptr);
    request.targetFilePath = "/nonexistent-folder/x/file.bin";
    Recorder recorder(request);
    auto client = FerroCppNetworkService::getService()->send(request);
    EXPECT_TRUE(client->isComplete());
    Outcome outcome = recorder.wait(1s);
    EXPECT_EQ(outcome.errorCode, kErrorFileCreation);
    EXPECT_EQ(outcome.reason, "Cannot create file handle for file /nonexistent-folder/x/file.bin");
    EXPECT_TRUE(outcome.callbacksOnCallerThread);
    client->wait(); // complete: returns at once
}

TEST_F(HttpClientConcurrency, InMemoryBodiesAreCapped)
{
    ferro_test::LogCapture capture(500);
    FerroCppHttpRequest request(FerroCppHttpRequest::GET, url("/download/50000"), nullptr);
    request.maxInMemoryBodySize = 20000;
    Outcome outcome = run(request);
    EXPECT_EQ(outcome.errorCode, kErrorTransfer);
    EXPECT_NE(outcome.reason.find("in-memory limit of 20000 bytes"), std::string::npos);
    EXPECT_TRUE(capture.contains("in-memory limit"));
    EXPECT_LE(outcome.body.size(), 20000u);

    // A caller that consumes as it goes stays under the cap.
    size_t seen = 0;
    request.dataCallback = [&seen](FerroCppHttpClient*, FerroCppData data) {
        seen += data.length;
        return data.length;
    };
    Outcome streamed = run(request);
    EXPECT_EQ(streamed.errorCode, 0);
    EXPECT_EQ(seen, 50000u);
    EXPECT_EQ(streamed.downloaded, 50000);
}

TEST_F(HttpClientConcurrency, CancelFromTheCallerAndSuspendCancelOnlyForegroundRequests)
{
    FerroCppHttpRequest slow(FerroCppHttpRequest::GET, url("/slow"), nullptr);
    Recorder recorder(slow);
    auto client = FerroCppNetworkService::getService()->send(slow);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(client->isComplete());
    client->cancel();
    EXPECT_TRUE(client->isComplete());
    client->cancel();
    Outcome outcome = recorder.wait(1s);
    EXPECT_EQ(outcome.calls, (std::vector<std::string>{"error", "complete"}));
    EXPECT_EQ(outcome.errorCode, kErrorCancelled);
    EXPECT_EQ(outcome.reason, "Operation cancelled by caller.");
    EXPECT_TRUE(outcome.callbacksOnCallerThread);

    FerroCppHttpRequest foreground(FerroCppHttpRequest::GET, url("/slow"), nullptr);
    FerroCppHttpRequest background = foreground;
    background.runInBackground = true;
    Recorder foregroundRecorder(foreground);
    auto foregroundClient = FerroCppNetworkService::getService()->send(foreground);
    auto backgroundClient = FerroCppNetworkService::getService()->send(background);
    std::this_thread::sleep_for(300ms); // both are in the multi handle
    FerroCppNetworkClientManager::getInstance()->suspend();
    Outcome suspended = foregroundRecorder.wait(1s);
    EXPECT_EQ(suspended.reason, "Operation canceled due to app suspend.");
    EXPECT_FALSE(backgroundClient->isComplete());
    backgroundClient->cancel();
    backgroundClient->wait();
}

TEST_F(HttpClientConcurrency, WorkThreadEndsWhenIdleAndRestarts)
{
    ferro_test::LogCapture capture(0);
    run(FerroCppHttpRequest(FerroCppHttpRequest::GET, url("/echo"), nullptr));
    auto manager = FerroCppNetworkClientManager::getInstance();
    const auto end = std::chrono::steady_clock::now() + 5s;
    while ((manager->isWorkThreadRunning() || !capture.contains("Work thread stopped")) &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(manager->isWorkThreadRunning());
    EXPECT_TRUE(capture.contains("Work thread stopped"));
    capture.clear();
    run(FerroCppHttpRequest(FerroCppHttpRequest::GET, url("/echo"), nullptr));
    EXPECT_TRUE(capture.contains("Starting work thread"));
    EXPECT_TRUE(capture.contains("Work thread started"));
}

TEST_F(HttpClientConcurrency, RequestLogShowsTheExchangeWithoutSecrets)
{
    ferro_test::LogCapture capture(100);
    FerroCppHttpRequest request(FerroCppHttpRequest::POST, url("/status/200"), nullptr);
    request.headers = {{"Authorization", "Bearer bearer-secret-1"},
                       {"Cookie", "id=cookie-secret-2"},
                       {"X-Api-Token", "header-secret-3"},
                       {"Content-Type", "application/json"}};
    request.parameters = {{"access_token", "query-secret-4"}, {"plain", "visible-value"}};
    request.data = R"({"client_secret":"json-secret-5","nested":{"password":"json-secret-6"},"name":"shown"})";
    Outcome first = run(request);
    EXPECT_EQ(first.status, 200);

    FerroCppHttpRequest form(FerroCppHttpRequest::POST, url("/status/201"), nullptr);
    form.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    form.data = "grant_type=x&code=form-secret-7&refresh_token=form-secret-8";
    run(form);

    const std::string log = capture.all();
    for (const char* secret :
         {"bearer-secret-1", "cookie-secret-2", "header-secret-3", "query-secret-4", "json-secret-5", "json-secret-6",
          "form-secret-7", "form-secret-8", "cookie-secret-value"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    for (const char* shown : {"REQUEST ID", " BEGIN", " COMPLETE", "> POST ", "visible-value", "\"name\" : \"shown\"",
                              "> STATUS: 200", "<redacted>", "grant_type=x"}) {
        EXPECT_NE(log.find(shown), std::string::npos) << shown;
    }
}

TEST_F(HttpClientConcurrency, RequestLogShowsJsonNestedPastTheReadersLimitAsText)
{
    // The JSON reader throws past its nesting limit; the log must show such a body, not end the process.
    ferro_test::LogCapture capture(100);
    FerroCppHttpRequest request(FerroCppHttpRequest::POST, url("/status/200"), nullptr);
    request.headers = {{"Content-Type", "application/json"}};
    request.data = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_EQ(run(request).status, 200);
    EXPECT_NE(capture.all().find("[[[["), std::string::npos);
}

TEST_F(HttpClientConcurrency, SeparateSendsAreIndependentWithConsecutiveNumbers)
{
    ferro_test::LogCapture capture(200);
    FerroCppHttpRequest request(FerroCppHttpRequest::GET, url("/echo"), nullptr);
    Recorder first(request);
    auto a = FerroCppNetworkService::getService()->send(request);
    Recorder second(request);
    auto b = FerroCppNetworkService::getService()->send(request);
    EXPECT_NE(a, b);
    a->wait();
    b->wait();
    std::vector<int> ids;
    for (const auto& line : capture.lines()) {
        const size_t at = line.message.find("> REQUEST ID ");
        if (at != std::string::npos && line.message.find(" BEGIN") != std::string::npos) {
            ids.push_back(std::atoi(line.message.c_str() + at + 13));
        }
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], ids[0] + 1);
}

TEST_F(HttpClientConcurrency, TlsPeersAreAlwaysChecked)
{
    ferro_test::TestCertificates certificates;
    ferro_test::LocalServer good("http_server.py",
                                 {"--cert", certificates.goodCertFile, "--key", certificates.goodKeyFile});
    ferro_test::LocalServer wrong("http_server.py",
                                  {"--cert", certificates.wrongHostCertFile, "--key", certificates.wrongHostKeyFile});
    FerroNetwork::setTrustedCertificatesFile(certificates.caFile);
    const std::string goodUrl = "https://127.0.0.1:" + std::to_string(good.port()) + "/echo";
    EXPECT_EQ(run(FerroCppHttpRequest(FerroCppHttpRequest::GET, goodUrl, nullptr)).status, 200);

    FerroCppHttpRequest wrongHost(FerroCppHttpRequest::GET,
                                  "https://127.0.0.1:" + std::to_string(wrong.port()) + "/echo", nullptr);
    wrongHost.verifyHost = false; // refused: the name is checked all the same
    Outcome refused = run(wrongHost);
    EXPECT_EQ(refused.errorCode, kErrorTransfer);
    EXPECT_EQ(refused.status, 0);

    FerroNetwork::setTrustedCertificatesFile(certificates.otherCaFile);
    EXPECT_EQ(run(FerroCppHttpRequest(FerroCppHttpRequest::GET, goodUrl, nullptr)).errorCode, kErrorTransfer);
    FerroNetwork::setTrustedCertificatesFile("");
}

TEST_F(HttpClientConcurrency, RequestsSentFromCallbacksRun)
{
    // From a data callback (inside the transfer) and from a completion callback (after it).
    Outcome inner;
    std::mutex lock;
    std::condition_variable done;
    int finished = 0;
    FerroCppHttpRequest second(FerroCppHttpRequest::GET, url("/echo/second"), nullptr);
    second.completionCallback = [&](FerroCppHttpClient* client) {
        std::lock_guard<std::mutex> guard(lock);
        inner.status = client->getResponse().statusCode;
        ++finished;
        done.notify_all();
    };
    FerroCppHttpRequest first(FerroCppHttpRequest::GET, url("/download/1000"), nullptr);
    bool sentFromData = false;
    first.dataCallback = [&](FerroCppHttpClient*, FerroCppData data) {
        if (!sentFromData) {
            sentFromData = true;
            FerroCppNetworkService::getService()->send(second);
        }
        return data.length;
    };
    first.completionCallback = [&](FerroCppHttpClient*) { FerroCppNetworkService::getService()->send(second); };
    FerroCppNetworkService::getService()->send(first);
    std::unique_lock<std::mutex> guard(lock);
    EXPECT_TRUE(done.wait_for(guard, 10s, [&] { return finished == 2; }));
    EXPECT_EQ(inner.status, 200);
}

TEST_F(HttpClientConcurrency, ATransferTheMultiHandleRefusesCompletesWith1010)
{
    // One easy handle cannot join the multi handle twice: the second hand-over is refused.
    FerroCppHttpRequest request(FerroCppHttpRequest::GET, url("/slow"), nullptr);
    Recorder recorder(request);
    auto client = std::make_shared<FerroCppHttpClientImpl>(request);
    ASSERT_TRUE(client->setup());
    std::this_thread::sleep_for(200ms);
    FerroCppNetworkClientManager::getInstance()->addClient(client);
    Outcome outcome = recorder.wait(5s);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.errorCode, kErrorTransfer);
    EXPECT_EQ(outcome.reason, "The transfer could not be started");
}
