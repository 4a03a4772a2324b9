// The debug bridge's server thread: accepts one loopback client at a time and cuts its byte stream into frames.
#include "zq/debug/BridgeServerThread.h"

#include "zq/Alloc.h"
#include "zq/debug/Bridge.h"
#include "zq/log/Channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace zq::bridge {

namespace {

uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void SetCloseOnExec(int fd)
{
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void SetNonBlocking(int fd, bool nonBlocking)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

} // namespace

// ---- FrameReceiver ----

FrameReceiver::FrameReceiver() : mpBuffer(static_cast<uint8_t*>(AllocRaw(kCapacity))) {}

FrameReceiver::~FrameReceiver()
{
    FreeRaw(mpBuffer);
}

std::span<uint8_t> FrameReceiver::GetFreeSpace()
{
    if (mParse == mFill) {
        mParse = mFill = 0;
    } else if (mFill == kCapacity && mParse > 0) {
        // The pending frame (or even its header) crosses the end: continue it from the start.
        std::memmove(mpBuffer, mpBuffer + mParse, mFill - mParse);
        mFill -= mParse;
        mParse = 0;
    }
    return {mpBuffer + mFill, kCapacity - mFill};
}

void FrameReceiver::Commit(size_t count)
{
    mFill += std::min(count, kCapacity - mFill);
}

FrameReceiver::Result FrameReceiver::Next(std::string_view* name, std::span<const uint8_t>* payload)
{
    const size_t pending = mFill - mParse;
    if (pending < 4) {
        return Result::kNeedMore;
    }
    const uint8_t* frame = mpBuffer + mParse;
    const uint32_t header = ReadWord(frame);
    const size_t nameLength = header & 0xFF;
    const size_t payloadLength = header >> 8;
    const size_t payloadOffset = 4 + ((nameLength + 3) & ~size_t(3));
    const size_t frameLength = payloadOffset + payloadLength;
    if (frameLength > kCapacity) {
        return Result::kTooLong;
    }
    if (pending < frameLength) {
        return Result::kNeedMore;
    }
    *name = std::string_view(reinterpret_cast<const char*>(frame + 4), nameLength);
    *payload = std::span<const uint8_t>(frame + payloadOffset, payloadLength);
    mParse += frameLength;
    return Result::kFrame;
}

// ---- BridgeServerThread ----

BridgeServerThread::BridgeServerThread(Bridge* bridge, uint16_t port) : mpBridge(bridge), mPort(port)
{
    int fds[2];
    if (pipe(fds) == 0) {
        SetCloseOnExec(fds[0]);
        SetCloseOnExec(fds[1]);
        mWakeRead = fds[0];
        mWakeWrite = fds[1];
    }
}

BridgeServerThread::~BridgeServerThread()
{
    Join();
    if (mListener >= 0) {
        close(mListener);
    }
    if (mWakeRead >= 0) {
        close(mWakeRead);
        close(mWakeWrite);
    }
}

void BridgeServerThread::Stop()
{
    // 0 -> 1, unless the loop has ended on its own (2). TryWaitAndSet also fails while the server
    // thread briefly holds the monitor's lock, so look again until the condition is decided.
    bool requested = false;
    while (mStop.GetCondition() == kRunning) {
        if (mStop.TryWaitAndSet(kRunning, kStopRequested)) {
            requested = true;
            break;
        }
        std::this_thread::yield();
    }
    if (requested) {
        const char wake = 1;
        while (write(mWakeWrite, &wake, 1) < 0 && errno == EINTR) {
        }
        mStop.WaitAndSet(kFinished, kFinished);
    }
    Join();
}

void BridgeServerThread::Run()
{
    SetCurrentThreadName("BridgeServerThread");
    while (mStop.GetCondition() != kStopRequested) {
        std::string reason;
        const int listener = mListener >= 0 ? std::exchange(mListener, -1) : Listen(&reason);
        if (listener < 0) {
            ZQ_LOG(log::gNetworkChannel, log::LogLevel::Warn, "Bridge: %s", reason.c_str());
            break;
        }
        const int client = Accept(listener);
        // No second tool can connect while this one is served.
        close(listener);
        if (client < 0) {
            break;
        }
        mpBridge->OnClientConnected(client);
        Serve(client);
        mpBridge->OnClientDisconnected();
    }
    mStop.SetCondition(kFinished);
}

bool BridgeServerThread::Open(std::string* reason)
{
    if (mListener < 0) {
        mListener = Listen(reason);
    }
    return mListener >= 0;
}

int BridgeServerThread::Listen(std::string* reason)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        *reason = std::string("no socket (") + std::strerror(errno) + ")";
        return -1;
    }
    SetCloseOnExec(fd);
    // The server closes first when it ends a connection; its side then lingers in TIME_WAIT and
    // would keep the port from being bound again for the next tool.
    const int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(mPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 0) != 0) {
        *reason = "cannot listen on 127.0.0.1:" + std::to_string(mPort) + " (" + std::strerror(errno) + ")";
        close(fd);
        return -1;
    }
    SetNonBlocking(fd, true);
    return fd;
}

bool BridgeServerThread::WaitReadable(int socket)
{
    pollfd fds[2] = {{socket, POLLIN, 0}, {mWakeRead, POLLIN, 0}};
    for (;;) {
        if (mStop.GetCondition() == kStopRequested) {
            return false;
        }
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || fds[1].revents != 0) {
            return false;
        }
        if (fds[0].revents != 0) {
            return true;
        }
    }
}

int BridgeServerThread::Accept(int listener)
{
    while (WaitReadable(listener)) {
        const int client = accept(listener, nullptr, nullptr);
        if (client >= 0) {
            SetCloseOnExec(client);
            // Sends from the frame thread write whole frames.
            SetNonBlocking(client, false);
            return client;
        }
        // The connection may be gone again before it is taken; wait for the next.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
            ZQ_LOG(log::gNetworkChannel, log::LogLevel::Warn, "Bridge: accept failed (%s)", std::strerror(errno));
            return -1;
        }
    }
    return -1;
}

void BridgeServerThread::Serve(int client)
{
    mReceiver.Reset();
    while (mStop.GetCondition() != kStopRequested) {
        const std::span<uint8_t> space = mReceiver.GetFreeSpace();
        if (space.empty() || !WaitReadable(client)) {
            return;
        }
        const ssize_t received = recv(client, space.data(), space.size(), 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            return;
        }
        mReceiver.Commit(size_t(received));

        std::string_view name;
        std::span<const uint8_t> payload;
        for (;;) {
            const FrameReceiver::Result result = mReceiver.Next(&name, &payload);
            if (result == FrameReceiver::Result::kNeedMore) {
                break;
            }
            if (result == FrameReceiver::Result::kTooLong) {
                ZQ_LOG(log::gNetworkChannel, log::LogLevel::Warn,
                       "Bridge: a frame longer than %zu bytes ends the connection", FrameReceiver::kCapacity);
                return;
            }
            mpBridge->Enqueue(std::string(name), payload);
        }
    }
}

} // namespace zq::bridge
