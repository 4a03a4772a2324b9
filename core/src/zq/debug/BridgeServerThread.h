// The debug bridge's server thread: accepts one loopback client at a time and cuts its byte stream into frames.
#pragma once

#include "zq/IThread.h"
#include "zq/ThreadMonitor.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zq::bridge {

class Bridge;

// The receive buffer of one connection. A frame is a header word (bits 0-7 the name length N,
// bits 8-31 the payload length P), the name, zero padding to a multiple of 4, then the payload.
// Frames longer than the buffer can never be completed and are reported as such.
class FrameReceiver
{
public:
    static constexpr size_t kCapacity = 65536;

    enum class Result
    {
        kFrame,    // a complete frame was cut
        kNeedMore, // the pending bytes do not hold a complete frame yet
        kTooLong,  // the pending frame is longer than the buffer
    };

    FrameReceiver();
    ~FrameReceiver();
    FrameReceiver(const FrameReceiver&) = delete;
    FrameReceiver& operator=(const FrameReceiver&) = delete;

    // Where the next receive writes, behind the pending bytes. Moves the pending bytes to the start
    // when they reach the end of the buffer, so it is never empty unless a whole buffer is pending.
    std::span<uint8_t> GetFreeSpace();
    // Takes `count` received bytes written at GetFreeSpace().
    void Commit(size_t count);

    // Cuts the next frame from the pending bytes. The name and payload point into the buffer and
    // stay valid until the next GetFreeSpace.
    Result Next(std::string_view* name, std::span<const uint8_t>* payload);

    // Forgets every pending byte (a new connection).
    void Reset() { mParse = mFill = 0; }

private:
    uint8_t* mpBuffer;
    size_t mParse = 0; // the first byte not yet cut into a frame
    size_t mFill = 0;  // the end of the received bytes
};

class BridgeServerThread : public IThread
{
public:
    // The stop monitor's conditions.
    enum Condition : int
    {
        kRunning = 0,
        kStopRequested = 1,
        kFinished = 2,
    };

    BridgeServerThread(Bridge* bridge, uint16_t port);
    // Joins first: Run uses this object's members.
    ~BridgeServerThread() override;

    // Not on the server thread. Ends the loop, which closes its sockets (the connected tool sees the
    // connection end), waits for it and joins the thread. Nothing more once the loop has ended.
    void Stop();

    // False when the wake pipe could not be made; such a thread could not be stopped and is not started.
    bool IsUsable() const { return mWakeRead >= 0; }
    // Before Start, on the starting thread: opens the first listening socket, so that a port that
    // cannot be bound is known before any thread runs. Failure: false with the system's reason.
    bool Open(std::string* reason);
    ThreadMonitor& GetStopMonitor() { return mStop; }

protected:
    void Run() override;

private:
    // A listening socket on 127.0.0.1 and the port, non-blocking so a stop never waits on accept;
    // -1 on failure, with the reason.
    int Listen(std::string* reason);
    // Blocks until `socket` is readable or has ended (true), or until a stop is requested (false).
    bool WaitReadable(int socket);
    // The accepted socket, or -1 when stopping or when accept fails for good.
    int Accept(int listener);
    // Receives and queues frames until the tool disconnects, breaks the framing, or a stop comes.
    void Serve(int client);

    Bridge* mpBridge;
    uint16_t mPort;
    ThreadMonitor mStop{kRunning};
    // A byte written to this pipe wakes the loop's poll when a stop is requested; closing a socket
    // that another thread is blocked on would not wake it. -1 when the pipe could not be made.
    int mWakeRead = -1;
    int mWakeWrite = -1;
    int mListener = -1; // the socket Open made, until the server thread takes it
    FrameReceiver mReceiver;
};

} // namespace zq::bridge
