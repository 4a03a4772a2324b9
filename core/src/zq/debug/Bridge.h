// The remote debug bridge: its handler table by message name and its loopback connection to one development tool.
#pragma once

#include "zq/RefCounted.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zq::bridge {

class BridgeServerThread;

// A message whose root object holds text fields; enough for the handlers that exist so far.
// A received message also keeps its encoded payload, so values of other kinds are not lost.
struct Message
{
    std::unordered_map<std::string, std::string> mFields;
    // The encoded payload (one root object container) as received; empty for a message built
    // from fields. When set, it is what SendMessage sends, and mFields is not encoded.
    std::vector<uint8_t> mPayload;

    // The field's text, or `defaultValue` when absent.
    std::string_view GetString(std::string_view key, std::string_view defaultValue = {}) const;

    // Replaces the message by a received payload: keeps a copy of the bytes and takes every string
    // value of the root object into mFields (the first of equal keys wins). Malformed content is
    // skipped, never read past.
    void SetData(std::span<const uint8_t> payload);

    // The payload to send: mPayload when set, otherwise a root object of mFields' string pairs in
    // key order (the empty root "20 00 00 00 08 00 00 00" when there are none).
    std::vector<uint8_t> Encode() const;
};

using MessageHandler = void (*)(const Message& message, void* userData);

// The bridge singleton. Handlers run on the frame thread; the table is touched only there.
// Messages arrive from the server thread (see StartServer) or through Dispatch.
class Bridge
{
public:
    // The port an empty "BridgePort" launch option selects.
    static constexpr int32_t kDefaultPort = 8991;

    // Creates the singleton; does nothing when it exists.
    static void Init();
    // Stops the server thread (closing its connection), discards undispatched messages and
    // destroys the singleton with its handler table.
    static void Shutdown();
    static Bridge* Get();

    // Starts the server thread on `port` (0 to 65535). With -1 the port comes from the launch option
    // "BridgePort": none when the option is absent or not a port number, 8991 when its value is empty.
    // The server listens on 127.0.0.1 only: the bridge changes live objects without authentication.
    // Nothing without a bridge, or when a server thread exists already. A launch option that is not
    // a port, or a port that cannot be bound, is said once on standard error and the game runs
    // without the bridge.
    static void StartServer(int32_t port);
    // Frame thread: dispatches the messages the server thread queued.
    static void Update();
    // Whether a bridge exists and a development tool is connected to it. Frame thread.
    static bool IsConnected();

    // Installs the reflection service's handlers; Unregister frees their state.
    static void RegisterReflectionHandlers();
    static void UnregisterReflectionHandlers();
    static bool HasReflectionHandlers();

    // Calls every handler of `name` in the order they were added; false when none.
    bool Dispatch(std::string_view name, const Message& message);
    // The number of handlers registered for `name`.
    size_t GetHandlerCount(std::string_view name) const;

    // Frame thread: dispatches queued messages in arrival order until the queue is empty, including
    // those that arrive meanwhile. Messages without handlers are dropped.
    void DispatchMessages();

private:
    friend bool AddMessageHandler(std::string_view, MessageHandler, void*);
    friend void RemoveMessageHandler(std::string_view, MessageHandler, void*);
    friend void SendMessage(std::string_view, const Message&);
    friend class BridgeServerThread;

    Bridge();
    ~Bridge();

    struct Entry
    {
        MessageHandler mHandler;
        void* mpUserData;
    };
    struct Received
    {
        std::string mName;
        Message mMessage;
    };

    // Server thread. Publishes the accepted socket and queues "Connected".
    void OnClientConnected(int socket);
    // Server thread. Closes the client socket once, under the send lock, and queues "Disconnected".
    void OnClientDisconnected();
    // Server thread.
    void Enqueue(std::string name, std::span<const uint8_t> payload);

    std::unordered_map<std::string, std::vector<Entry>> mHandlers;

    Ref<BridgeServerThread> mpServer; // set and dropped on the start-up and shut-down thread

    // Held for every send and for the close at disconnect, so a send never reaches a descriptor that
    // was closed (and possibly reused). Only the server thread writes mClientSocket, under this lock.
    std::mutex mClientMutex;
    std::atomic<int> mClientSocket{-1}; // -1 while no tool is connected

    std::mutex mReceivedMutex;      // guards mReceived
    std::deque<Received> mReceived; // filled by the server thread, drained by the frame thread
};

// Appends a handler for `name`; false without a bridge.
bool AddMessageHandler(std::string_view name, MessageHandler handler, void* userData);
// Removes that (handler, user data) pair; nothing when absent or without a bridge.
void RemoveMessageHandler(std::string_view name, MessageHandler handler, void* userData);

// Frame thread. Sends one frame to the connected tool: a header word (payload length << 8 | name
// length cut to 255), the name cut to 255 bytes, zero padding to a multiple of 4, the payload.
// Nothing without a bridge or a connected tool, or when the payload is 16 MiB or longer (the header
// cannot state its length). A failed send ends the connection, since the tool would lose the frame
// boundaries.
void SendMessage(std::string_view name, const Message& message);

// "Connected" and "Disconnected". The debug item "Core/Bridge/Send Ack" joins the debug
// menu once the menu takes entries. Unregister also releases the overlay layer, which
// does not exist yet.
void RegisterConnectionHandlers();
void UnregisterConnectionHandlers();

} // namespace zq::bridge
