// The remote debug bridge's handler table and its connection and reflection handlers.
#include "zq/debug/Bridge.h"

#include <algorithm>

namespace zq::bridge {

namespace {
Bridge* gpBridge = nullptr;       // main thread
bool gReflectionHandlers = false; // main thread
bool gConnected = false;          // main thread; set by the connection handlers

void OnConnected(const Message&, void*)
{
    gConnected = true;
}

void OnDisconnected(const Message&, void*)
{
    gConnected = false;
}
} // namespace

std::string_view Message::GetString(std::string_view key, std::string_view defaultValue) const
{
    auto it = mFields.find(std::string(key));
    return it == mFields.end() ? defaultValue : std::string_view(it->second);
}

void Bridge::Init()
{
    if (gpBridge == nullptr) {
        gpBridge = new Bridge();
    }
}

void Bridge::Shutdown()
{
    delete gpBridge;
    gpBridge = nullptr;
}

Bridge* Bridge::Get()
{
    return gpBridge;
}

void Bridge::RegisterReflectionHandlers()
{
    gReflectionHandlers = true;
}

void Bridge::UnregisterReflectionHandlers()
{
    gReflectionHandlers = false;
}

bool Bridge::HasReflectionHandlers()
{
    return gReflectionHandlers;
}

bool Bridge::Dispatch(std::string_view name, const Message& message)
{
    auto it = mHandlers.find(std::string(name));
    if (it == mHandlers.end() || it->second.empty()) {
        return false;
    }
    // A copy, so a handler may add or remove handlers of its own message.
    const std::vector<Entry> entries = it->second;
    for (const Entry& entry : entries) {
        entry.mHandler(message, entry.mpUserData);
    }
    return true;
}

size_t Bridge::GetHandlerCount(std::string_view name) const
{
    auto it = mHandlers.find(std::string(name));
    return it == mHandlers.end() ? 0 : it->second.size();
}

bool AddMessageHandler(std::string_view name, MessageHandler handler, void* userData)
{
    if (gpBridge == nullptr || handler == nullptr) {
        return false;
    }
    gpBridge->mHandlers[std::string(name)].push_back({handler, userData});
    return true;
}

void RemoveMessageHandler(std::string_view name, MessageHandler handler, void* userData)
{
    if (gpBridge == nullptr) {
        return;
    }
    auto it = gpBridge->mHandlers.find(std::string(name));
    if (it == gpBridge->mHandlers.end()) {
        return;
    }
    auto& list = it->second;
    auto match = std::find_if(list.begin(), list.end(), [&](const Bridge::Entry& entry) {
        return entry.mHandler == handler && entry.mpUserData == userData;
    });
    if (match != list.end()) {
        list.erase(match);
    }
    if (list.empty()) {
        gpBridge->mHandlers.erase(it);
    }
}

void RegisterConnectionHandlers()
{
    AddMessageHandler("Connected", &OnConnected, nullptr);
    AddMessageHandler("Disconnected", &OnDisconnected, nullptr);
}

void UnregisterConnectionHandlers()
{
    RemoveMessageHandler("Connected", &OnConnected, nullptr);
    RemoveMessageHandler("Disconnected", &OnDisconnected, nullptr);
    gConnected = false;
}

} // namespace zq::bridge

namespace zq::bridge {

void Bridge::StartServer(int32_t port)
{
    (void)port;
}

void Bridge::Update() {}

} // namespace zq::bridge
