#include "LogCapture.h"
#include "TestSupport.h"
#include "ferro/FerroPlatformComponents.h"
#include "ferro/base/FerroCppNetworkService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Quarro::Ferro;
using namespace Quarro::Ferro::Base;
using namespace std::chrono_literals;

namespace {

// What a connection's callbacks saw. consumeAll false keeps every byte in the client.
struct Connection
{
    std::mutex lock;
    std::condition_variable changed;
    std::string received;
    std::vector<std::string> events;
    int32_t errorCode = 0;
    std::string reason;
    bool consumeAll = true;
    size_t lastView = 0;

    FerroCppSocketRequest request(const std::string& url)
    {
        FerroCppSocketRequest request;
        request.url = url;
        request.useTls = true;
        request.connectTimeout = 10;
        request.keepAliveInterval = 30;
        request.connectCallback = [this](FerroCppSocketClient* client) {
            note("connect:" + std::to_string(client->getState()));
        };
        request.disconnectCallback = [this](FerroCppSocketClient*) { note("disconnect"); };
        request.errorCallback = [this](FerroCppSocketClient*, FerroCppError error) {
            std::lock_guard<std::mutex> guard(lock);
            errorCode = error.getCode();
            reason = error.getReason();
            events.push_back("error");
            changed.notify_all();
        };
        request.dataCallback = [this](FerroCppSocketClient*, FerroCppData data) -> size_t {
            std::lock_guard<std::mutex> guard(lock);
            lastView = data.length;
            changed.notify_all();
            if (!consumeAll) {
                return 0;
            }
            received.append(data.data, data.length);
            changed.notify_all();
            return data.length;
        };
        return request;
    }
    std::vector<std::string> eventsNow()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    void note(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(event);
        changed.notify_all();
    }
    template <typename Predicate>
    bool waitFor(Predicate predicate, std::chrono::milliseconds limit = 10000ms)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, limit, predicate);
    }
};

// The state changes without a callback of its own, so it is polled.
bool becomesClosed(FerroCppSocketClient& client)
{
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (client.getState() != FerroCppSocketClient::Closed) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace

class SocketClientConcurrency : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        BaseInternal::registerBaseComponents();
        sCertificates = new ferro_test::TestCertificates;
        sEcho = new ferro_test::LocalServer(
            "tls_echo_server.py", {"--cert", sCertificates->goodCertFile, "--key", sCertificates->goodKeyFile});
    }
    static void TearDownTestSuite()
    {
        delete sEcho;
        delete sCertificates;
    }
    void SetUp() override { FerroNetwork::setTrustedCertificatesFile(sCertificates->caFile); }
    void TearDown() override { FerroNetwork::setTrustedCertificatesFile(""); }
    static std::string echoAddress() { return "127.0.0.1:" + std::to_string(sEcho->port()); }

    static ferro_test::TestCertificates* sCertificates;
    static ferro_test::LocalServer* sEcho;
};

ferro_test::TestCertificates* SocketClientConcurrency::sCertificates = nullptr;
ferro_test::LocalServer* SocketClientConcurrency::sEcho = nullptr;

TEST_F(SocketClientConcurrency, ConnectsEchoesAndClosesFromAnotherThread)
{
    ferro_test::LogCapture capture(100);
    Connection connection;
    auto client = FerroCppNetworkService::getService()->send(connection.request(echoAddress()));
    ASSERT_TRUE(connection.waitFor([&] { return !connection.events.empty(); }));
    EXPECT_EQ(connection.eventsNow(), (std::vector<std::string>{"connect:2"}));
    EXPECT_EQ(client->getState(), FerroCppSocketClient::Connected);

    const std::string hello = "hello over tls";
    EXPECT_EQ(client->sendData(FerroCppData{hello.data(), hello.size()}), hello.size());
    ASSERT_TRUE(connection.waitFor([&] { return connection.received == hello; }));

    // The work thread sleeps in select for up to 5 s; close must wake it at once.
    const auto start = std::chrono::steady_clock::now();
    std::thread([client] { client->close(); }).join();
    EXPECT_EQ(client->getState(), FerroCppSocketClient::Closed);
    const std::string stopped = "Work thread for connection " + echoAddress() + " stopped";
    const auto end = start + 3s;
    while (!capture.contains(stopped) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(capture.contains(stopped));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    client->close();
    EXPECT_EQ(connection.eventsNow(), (std::vector<std::string>{"connect:2", "disconnect"}));

    EXPECT_EQ(client->sendData(FerroCppData{hello.data(), hello.size()}), std::numeric_limits<size_t>::max());
    std::lock_guard<std::mutex> guard(connection.lock);
    EXPECT_EQ(connection.errorCode, kErrorCancelled);
    EXPECT_EQ(connection.reason, "Socket disconnected");
}

TEST_F(SocketClientConcurrency, AFrameLargerThanOneSendArrivesWhole)
{
    Connection connection;
    auto client = FerroCppNetworkService::getService()->send(connection.request(echoAddress()));
    ASSERT_TRUE(connection.waitFor([&] { return !connection.events.empty(); }));
    std::string frame(16 * 1024 * 1024, '\0');
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
    }
    // The echo comes back while we still send: the client must keep reading meanwhile.
    EXPECT_EQ(client->sendData(FerroCppData{frame.data(), frame.size()}), frame.size());
    ASSERT_TRUE(connection.waitFor([&] { return connection.received.size() >= frame.size(); }, 30000ms));
    EXPECT_TRUE(connection.received == frame);
    EXPECT_EQ(connection.errorCode, 0);
    client->close();
}

TEST_F(SocketClientConcurrency, UnconsumedBytesStayForTheNextCall)
{
    Connection connection;
    connection.consumeAll = false;
    auto client = FerroCppNetworkService::getService()->send(connection.request(echoAddress()));
    ASSERT_TRUE(connection.waitFor([&] { return !connection.events.empty(); }));
    client->sendData(FerroCppData{"abc", 3});
    ASSERT_TRUE(connection.waitFor([&] { return connection.lastView == 3; }));
    client->sendData(FerroCppData{"defg", 4});
    ASSERT_TRUE(connection.waitFor([&] { return connection.lastView == 7; }));
    client->close();
}

TEST_F(SocketClientConcurrency, RemoteCloseEndsTheConnectionWith1005)
{
    Connection connection;
    auto client = FerroCppNetworkService::getService()->send(connection.request(echoAddress()));
    ASSERT_TRUE(connection.waitFor([&] { return !connection.events.empty(); }));
    client->sendData(FerroCppData{"bye#close#", 10});
    ASSERT_TRUE(connection.waitFor([&] { return connection.errorCode != 0; }));
    EXPECT_EQ(connection.errorCode, kErrorCancelled);
    EXPECT_EQ(connection.received, "bye");
    EXPECT_TRUE(becomesClosed(*client));
    // The error routine closes an established connection, which announces the disconnect.
    EXPECT_TRUE(connection.waitFor([&] { return connection.events.size() == 3; }));
    EXPECT_EQ(connection.eventsNow(), (std::vector<std::string>{"connect:2", "error", "disconnect"}));
}

TEST_F(SocketClientConcurrency, RefusedAndUntrustedPeersFail)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    const std::string closed = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    ferro_test::LocalServer wrong(
        "tls_echo_server.py", {"--cert", sCertificates->wrongHostCertFile, "--key", sCertificates->wrongHostKeyFile});
    struct Case
    {
        std::string address;
        std::string trust;
        bool verifyHost;
        int32_t code;
    };
    const Case cases[] = {
        {closed, sCertificates->caFile, true, kErrorTransfer},
        {"127.0.0.1:" + std::to_string(wrong.port()), sCertificates->caFile, false, kErrorUnsupportedProtocol},
        {echoAddress(), sCertificates->otherCaFile, true, kErrorUnsupportedProtocol},
    };
    for (const Case& c : cases) {
        FerroNetwork::setTrustedCertificatesFile(c.trust);
        Connection connection;
        FerroCppSocketRequest request = connection.request(c.address);
        request.verifyHost = c.verifyHost;
        auto client = FerroCppNetworkService::getService()->send(request);
        ASSERT_TRUE(connection.waitFor([&] { return connection.errorCode != 0; })) << c.address;
        EXPECT_EQ(connection.errorCode, c.code) << c.address << " " << connection.reason;
        EXPECT_EQ(connection.eventsNow(), (std::vector<std::string>{"error"}));
        EXPECT_TRUE(becomesClosed(*client));
    }
}
