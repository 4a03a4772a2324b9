// The remote debug bridge's handler table, message queue, sends and its connection and reflection handlers.
#include "zq/debug/Bridge.h"

#include "zq/Platform.h"
#include "zq/debug/BridgeServerThread.h"
#include "zq/log/Channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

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

// ---- Payload encoding: elements start with a tag word whose low byte is the kind ----

constexpr uint32_t kKindString = 0x18;
constexpr uint32_t kKindObject = 0x20;
constexpr uint32_t kKindArray = 0x30;
constexpr uint8_t kEmptyRoot[8] = {0x20, 0, 0, 0, 8, 0, 0, 0};

uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AppendWord(std::vector<uint8_t>& out, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(uint8_t(word >> shift));
    }
}

void AppendPadding(std::vector<uint8_t>& out)
{
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

void AppendString(std::vector<uint8_t>& out, std::string_view text)
{
    AppendWord(out, uint32_t(text.size()) << 8 | kKindString);
    out.insert(out.end(), text.begin(), text.end());
    AppendPadding(out);
}

// The size of the element at `at`, or 0 when it is malformed or does not end by `end`.
size_t ElementSize(const uint8_t* data, size_t at, size_t end)
{
    if (end - at < 4) {
        return 0;
    }
    const uint32_t tag = ReadWord(data + at);
    size_t size = 4;
    switch (tag & 0xFF) {
    case 0x01:
    case 0x08:
        size = 8;
        break;
    case 0x03:
    case 0x3C:
        size = 12;
        break;
    case 0x3D:
        size = 16;
        break;
    case 0x3E:
    case 0x3F:
        size = 20;
        break;
    case 0x40:
        size = 40;
        break;
    case 0x41:
        size = 68;
        break;
    case kKindString:
        size = 4 + ((size_t(tag >> 8) + 3) & ~size_t(3));
        break;
    case kKindObject:
    case kKindArray:
        if (end - at < 8) {
            return 0;
        }
        size = ReadWord(data + at + 4);
        if (size < 8) {
            return 0;
        }
        break;
    default:
        break;
    }
    return size <= end - at ? size : 0;
}

// The bridge was asked for on the command line, so its absence is said on the terminal whether or
// not a log listener is attached; once, since the server is not tried again.
void ReportNoServer(const std::string& why)
{
    std::fprintf(stderr, "Bridge: %s; running without the bridge\n", why.c_str());
    std::fflush(stderr);
}

// The port the launch option "BridgePort" selects, or none.
std::optional<uint16_t> PortFromLaunchOption()
{
    constexpr std::string_view kOption = "BridgePort";
    const std::optional<quarrostl::string> option = Platform::Get().LookUpCommandLineOption(kOption.data());
    if (!option) {
        return std::nullopt;
    }
    const quarrostl::string& value = *option;
    if (value.empty()) {
        return uint16_t(Bridge::kDefaultPort);
    }
    const char* first = value.c_str();
    const char* last = first + value.size();
    uint32_t port = 0;
    const auto [end, error] = std::from_chars(first, last, port);
    if (error != std::errc() || end != last || port > 65535) {
        // The value is not quoted: it is outside text and could hold terminal control codes.
        ReportNoServer("the launch option /BridgePort needs a port number from 0 to 65535");
        return std::nullopt;
    }
    return uint16_t(port);
}
} // namespace

std::string_view Message::GetString(std::string_view key, std::string_view defaultValue) const
{
    auto it = mFields.find(std::string(key));
    return it == mFields.end() ? defaultValue : std::string_view(it->second);
}

void Message::SetData(std::span<const uint8_t> payload)
{
    mPayload.assign(payload.begin(), payload.end());
    mFields.clear();
    const uint8_t* data = mPayload.data();
    const size_t size = mPayload.size();
    if (size < 8 || (ReadWord(data) & 0xFF) != kKindObject) {
        return;
    }
    const size_t end = ElementSize(data, 0, size);
    size_t at = 8;
    while (end != 0 && at < end) {
        const size_t keySize = ElementSize(data, at, end);
        if (keySize == 0) {
            return;
        }
        // A key that is not a string reads as the empty key.
        const uint32_t keyTag = ReadWord(data + at);
        const std::string_view key = (keyTag & 0xFF) == kKindString
                                         ? std::string_view(reinterpret_cast<const char*>(data + at + 4), keyTag >> 8)
                                         : std::string_view();
        at += keySize;
        const size_t valueSize = at < end ? ElementSize(data, at, end) : 0;
        if (valueSize == 0) {
            return;
        }
        const uint32_t valueTag = ReadWord(data + at);
        if ((valueTag & 0xFF) == kKindString) {
            mFields.try_emplace(std::string(key), reinterpret_cast<const char*>(data + at + 4), valueTag >> 8);
        }
        at += valueSize;
    }
}

std::vector<uint8_t> Message::Encode() const
{
    if (!mPayload.empty()) {
        return mPayload;
    }
    std::vector<uint8_t> out(std::begin(kEmptyRoot), std::end(kEmptyRoot));
    // In key order, so equal messages encode to equal bytes.
    const std::map<std::string_view, std::string_view> sorted(mFields.begin(), mFields.end());
    for (const auto& [key, value] : sorted) {
        AppendString(out, key);
        AppendString(out, value);
    }
    const uint32_t header = uint32_t(sorted.size()) << 8 | kKindObject;
    const uint32_t total = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) {
        out[i] = uint8_t(header >> (8 * i));
        out[4 + i] = uint8_t(total >> (8 * i));
    }
    return out;
}

Bridge::Bridge() = default;

Bridge::~Bridge() = default;

void Bridge::Init()
{
    if (gpBridge == nullptr) {
        gpBridge = new Bridge();
    }
}

void Bridge::Shutdown()
{
    if (gpBridge == nullptr) {
        return;
    }
    if (gpBridge->mpServer) {
        gpBridge->mpServer->Stop();
        gpBridge->mpServer.Reset();
    }
    // Undispatched messages go with the queue.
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

void Bridge::StartServer(int32_t port)
{
    Bridge* bridge = gpBridge;
    if (bridge == nullptr || bridge->mpServer) {
        return;
    }
    std::optional<uint16_t> resolved;
    if (port == -1) {
        resolved = PortFromLaunchOption();
    } else if (port >= 0 && port <= 65535) {
        resolved = uint16_t(port);
    }
    if (!resolved) {
        return;
    }
    Ref<BridgeServerThread> server(new BridgeServerThread(bridge, *resolved));
    std::string reason;
    if (!server->IsUsable()) {
        ReportNoServer("no wake-up pipe for its server thread");
    } else if (!server->Open(&reason)) {
        ReportNoServer(reason);
    } else if (server->Start() != 0) {
        ReportNoServer("its server thread could not start");
    } else {
        bridge->mpServer = std::move(server);
    }
}

void Bridge::Update()
{
    if (gpBridge != nullptr) {
        gpBridge->DispatchMessages();
    }
}

bool Bridge::IsConnected()
{
    return gpBridge != nullptr && gpBridge->mClientSocket.load(std::memory_order_acquire) >= 0;
}

void Bridge::DispatchMessages()
{
    std::deque<Received> batch;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mReceivedMutex);
            batch.swap(mReceived);
        }
        if (batch.empty()) {
            return;
        }
        for (Received& received : batch) {
            Dispatch(received.mName, received.mMessage);
        }
        batch.clear();
    }
}

void Bridge::OnClientConnected(int socket)
{
    {
        std::lock_guard<std::mutex> lock(mClientMutex);
        mClientSocket.store(socket, std::memory_order_release);
    }
    Enqueue("Connected", kEmptyRoot);
}

void Bridge::OnClientDisconnected()
{
    {
        std::lock_guard<std::mutex> lock(mClientMutex);
        const int socket = mClientSocket.exchange(-1, std::memory_order_acq_rel);
        if (socket >= 0) {
            close(socket);
        }
    }
    Enqueue("Disconnected", kEmptyRoot);
}

void Bridge::Enqueue(std::string name, std::span<const uint8_t> payload)
{
    Received received{std::move(name), {}};
    received.mMessage.SetData(payload);
    std::lock_guard<std::mutex> lock(mReceivedMutex);
    mReceived.push_back(std::move(received));
}

void SendMessage(std::string_view name, const Message& message)
{
    Bridge* bridge = gpBridge;
    if (bridge == nullptr || !Bridge::IsConnected()) {
        return;
    }
    const std::vector<uint8_t> payload = message.Encode();
    if (payload.size() >= (size_t(1) << 24)) {
        ZQ_LOG(log::gNetworkChannel, log::LogLevel::Warn, "Bridge: \"%.*s\" not sent: its payload has %zu bytes",
               int(std::min<size_t>(name.size(), 255)), name.data(), payload.size());
        return;
    }
    name = name.substr(0, 255);
    std::vector<uint8_t> frame;
    frame.reserve(4 + name.size() + 3 + payload.size());
    AppendWord(frame, uint32_t(payload.size()) << 8 | uint32_t(name.size()));
    frame.insert(frame.end(), name.begin(), name.end());
    AppendPadding(frame);
    frame.insert(frame.end(), payload.begin(), payload.end());

    std::lock_guard<std::mutex> lock(bridge->mClientMutex);
    const int socket = bridge->mClientSocket.load(std::memory_order_relaxed);
    if (socket < 0) {
        return;
    }
    size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL: a tool that has gone must not end the process with SIGPIPE.
        const ssize_t result = send(socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            // Part of a frame may be out; the server thread sees the end and disconnects.
            shutdown(socket, SHUT_RDWR);
            return;
        }
        sent += size_t(result);
    }
}

} // namespace zq::bridge
