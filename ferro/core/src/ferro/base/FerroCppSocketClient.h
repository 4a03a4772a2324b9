// A long-lived stream connection, optionally over TLS, with its own work thread from the SDK pool.
#pragma once

#include "ferro/base/FerroCppNetworkClient.h"

namespace Quarro::Ferro::Base {

struct FerroCppSocketRequest
{
    // With useTls: host and port without a scheme. Without: the address as libcurl takes it.
    std::string url;
    int64_t connectTimeout = -1;
    int64_t keepAliveInterval = 5;
    bool useTls = false;
    // The host name is checked whatever this says.
    bool verifyHost = true;
    std::function<void(FerroCppSocketClient*)> connectCallback;
    std::function<void(FerroCppSocketClient*)> disconnectCallback;
    std::function<size_t(FerroCppSocketClient*, FerroCppData)> dataCallback;
    std::function<void(FerroCppSocketClient*, FerroCppError)> errorCallback;
};

class FerroCppSocketClient
{
public:
    enum State : int32_t
    {
        Idle = 0,
        Connecting = 1,
        Connected = 2,
        Disconnecting = 3,
        Closed = 4
    };
    virtual ~FerroCppSocketClient() = default;
    virtual const FerroCppSocketRequest& getRequest() = 0;
    virtual State getState() = 0;
    // Sends every byte (waiting while the socket is full) and returns the count sent. A failure
    // reports 1005 and closes the connection: a frame cut in half cannot be resumed. The largest
    // value when the client has no connection.
    virtual size_t sendData(FerroCppData data) = 0;
    // Any thread, any number of times; wakes the work thread at once.
    virtual void close() = 0;
};

class FerroCppSocketClientImpl : public FerroCppSocketClient, public FerroCppNetworkClientImpl
{
public:
    explicit FerroCppSocketClientImpl(const FerroCppSocketRequest& request);
    ~FerroCppSocketClientImpl() override;

    const FerroCppSocketRequest& getRequest() override { return m_request; }
    State getState() override { return m_state.load(); }
    size_t sendData(FerroCppData data) override;
    void close() override;
    std::string getLogSourceTitle() override { return "SocketClient"; }
    bool setup() override;

    // How long a send waits for room in the socket before it gives up.
    static constexpr int kSendTimeoutSeconds = 30;

private:
    void loopWorkThread();
    // Bit set: 1 readable, 2 writable, 4 failure or exception, 8 timed out.
    int waitOnSocket(bool forWrite, int timeoutSeconds);
    // Under the mutex: reads what is there and hands it to the data callback. False when the
    // connection ended (the error routine has run).
    bool receiveAvailable();
    void reportCurlError(CURLcode result);
    void reportError(int32_t code, const std::string& reason);
    void signalPipe();
    void closePipe();

    FerroCppSocketRequest m_request;
    std::atomic<State> m_state{Idle};
    std::atomic<bool> m_running{false};
    // Read by the waiting work thread without the mutex; close clears it.
    std::atomic<curl_socket_t> m_socket{CURL_SOCKET_BAD};
    int m_pipeRead = 0;
    int m_pipeWrite = 0;
    char m_buffer[8192];
};

} // namespace Quarro::Ferro::Base
