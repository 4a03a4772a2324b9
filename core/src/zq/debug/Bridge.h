// The remote debug bridge: its handler table by message name, without a transport yet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zq::bridge {

// A decoded message whose root object holds text fields; enough for the handlers that
// exist so far.
struct Message
{
    std::unordered_map<std::string, std::string> mFields;

    // The field's text, or `defaultValue` when absent.
    std::string_view GetString(std::string_view key, std::string_view defaultValue = {}) const;
};

using MessageHandler = void (*)(const Message& message, void* userData);

// The bridge singleton. Handlers run on the main thread; the table is touched only there.
// SEAM: no development tool can connect yet, so messages arrive only through Dispatch.
class Bridge
{
public:
    // Creates the singleton; does nothing when it exists.
    static void Init();
    // Destroys the singleton with its handler table.
    static void Shutdown();
    static Bridge* Get();

    // Starts the server thread on `port`; -1 reads the "BridgePort" launch option. Nothing
    // without a bridge.
    static void StartServer(int32_t port);
    // Frame thread: dispatches the messages the server thread queued.
    static void Update();

    // Installs the reflection service's handlers; Unregister frees their state.
    static void RegisterReflectionHandlers();
    static void UnregisterReflectionHandlers();
    static bool HasReflectionHandlers();

    // Calls every handler of `name` in the order they were added; false when none.
    bool Dispatch(std::string_view name, const Message& message);
    // The number of handlers registered for `name`.
    size_t GetHandlerCount(std::string_view name) const;

private:
    friend bool AddMessageHandler(std::string_view, MessageHandler, void*);
    friend void RemoveMessageHandler(std::string_view, MessageHandler, void*);

    struct Entry
    {
        MessageHandler mHandler;
        void* mpUserData;
    };
    std::unordered_map<std::string, std::vector<Entry>> mHandlers;
};

// Appends a handler for `name`; false without a bridge.
bool AddMessageHandler(std::string_view name, MessageHandler handler, void* userData);
// Removes that (handler, user data) pair; nothing when absent or without a bridge.
void RemoveMessageHandler(std::string_view name, MessageHandler handler, void* userData);

// "Connected" and "Disconnected". The debug item "Core/Bridge/Send Ack" joins the debug
// menu once the menu takes entries. Unregister also releases the overlay layer, which
// does not exist yet.
void RegisterConnectionHandlers();
void UnregisterConnectionHandlers();

} // namespace zq::bridge
