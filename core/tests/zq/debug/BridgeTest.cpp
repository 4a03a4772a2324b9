// Tests of the debug bridge's transport: payload decoding, frame cutting, and the loopback server seen by a real
// client.
#include "zq/debug/Bridge.h"
#include "zq/debug/BridgeServerThread.h"

#include "foundation/Environment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using zq::bridge::Bridge;
using zq::bridge::FrameReceiver;
using zq::bridge::Message;
using Bytes = std::vector<uint8_t>;

// ---- Wire bytes, written out by hand from the format ----

void Word(Bytes& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(word >> (8 * i)));
    }
}

void Str(Bytes& out, std::string_view text)
{
    Word(out, uint32_t(text.size()) << 8 | 0x18);
    out.insert(out.end(), text.begin(), text.end());
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// A root object of string pairs, in the order given.
Bytes Root(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    Bytes body;
    for (const auto& [key, value] : pairs) {
        Str(body, key);
        Str(body, value);
    }
    Bytes out;
    Word(out, uint32_t(pairs.size()) << 8 | 0x20);
    Word(out, uint32_t(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Frame(std::string_view name, const Bytes& payload)
{
    Bytes out;
    Word(out, uint32_t(payload.size()) << 8 | uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

const Bytes kEmptyRoot = {0x20, 0, 0, 0, 0x08, 0, 0, 0};
// "core.test.Ack" with the empty root: 28 bytes.
const Bytes kAckFrame = {0x0D, 0x08, 0x00, 0x00, 'c', 'o', 'r',  'e', '.', 't', 'e',  's', 't', '.',
                         'A',  'c',  'k',  0,    0,   0,   0x20, 0,   0,   0,   0x08, 0,   0,   0};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::map<std::string, std::string> Fields(const Message& message)
{
    return {message.mFields.begin(), message.mFields.end()};
}

// ---- Message payloads ----

TEST(BridgeMessage, TakesTheRootsStringFields)
{
    Bytes nested;
    Word(nested, 0x120);
    Word(nested, 28);
    Str(nested, "Var");
    Str(nested, "inner");
    ASSERT_EQ(nested.size(), 28u);

    Bytes body;
    Str(body, "Var");
    Str(body, "x");
    Str(body, "N"); // a small integer is kept in the payload only
    Word(body, 7 << 8 | 0x02);
    Str(body, "Obj");
    body.insert(body.end(), nested.begin(), nested.end());
    Str(body, "Var"); // the first of equal keys wins
    Str(body, "second");
    Str(body, "Pos"); // a Vector3 is skipped by its size
    Word(body, 0x3D);
    for (int i = 0; i < 3; ++i) {
        Word(body, 0x3F800000);
    }
    Str(body, "Value");
    Str(body, "3.5");
    Bytes payload;
    Word(payload, 6 << 8 | 0x20);
    Word(payload, uint32_t(body.size() + 8));
    payload.insert(payload.end(), body.begin(), body.end());

    Message message;
    message.mFields["stale"] = "gone";
    message.SetData(payload);
    EXPECT_EQ(Fields(message), (std::map<std::string, std::string>{{"Var", "x"}, {"Value", "3.5"}}));
    EXPECT_EQ(message.mPayload, payload);
    EXPECT_EQ(message.GetString("N", "none"), "none");
}

TEST(BridgeMessage, MalformedPayloadsAreNeverReadPast)
{
    auto container = [](uint32_t tag, uint32_t size, std::initializer_list<Bytes> body) {
        Bytes out;
        Word(out, tag);
        Word(out, size);
        for (const Bytes& part : body) {
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    Bytes pair; // 16 bytes
    Str(pair, "A");
    Str(pair, "b");
    Bytes longString; // claims 200 bytes, holds 4
    Str(longString, "K");
    Word(longString, 200 << 8 | 0x18);
    Word(longString, 0x41414141);
    Bytes shortContainer; // a nested object whose size word is below its own header
    Str(shortContainer, "O");
    Word(shortContainer, 0x20);
    Word(shortContainer, 4);
    Bytes keyOnly;
    Str(keyOnly, "K");
    const std::map<std::string, std::string> none;
    const std::map<std::string, std::string> first = {{"A", "b"}};

    struct Case
    {
        const char* what;
        Bytes payload;
        std::map<std::string, std::string> fields;
    };
    const std::vector<Case> cases = {
        {"empty", {}, none},
        {"half a header", {0x20, 0, 0, 0}, none},
        {"an array root", container(0x130, 24, {pair}), none},
        {"root size below its header", container(0x120, 4, {pair}), none},
        {"root size past the payload", container(0x120, 64, {pair}), none},
        {"string past the container", container(0x120, 24, {longString}), none},
        {"pair cut by the root's size", container(0x120, 20, {pair}), none},
        {"container size below 8", container(0x220, 40, {pair, shortContainer}), first},
        {"key without a value", container(0x220, 32, {pair, keyOnly}), first},
    };
    for (const Case& c : cases) {
        // SetData's copy is exactly as long as the payload, so the address sanitizer sees any read past it.
        Message message;
        message.SetData(c.payload);
        EXPECT_EQ(Fields(message), c.fields) << c.what;
        EXPECT_EQ(message.mPayload, c.payload) << c.what;
    }
}

TEST(BridgeMessage, EncodesFieldsOrKeepsTheReceivedPayload)
{
    EXPECT_EQ(Message().Encode(), kEmptyRoot);

    Message fields;
    fields.mFields = {{"Var", "x"}, {"A", ""}};
    const Bytes expected = {0x20, 0x02, 0, 0, 0x24, 0,   0,   0,                // two pairs, 36 bytes
                            0x18, 0x01, 0, 0, 'A',  0,   0,   0, 0x18, 0, 0, 0, // "A": ""
                            0x18, 0x03, 0, 0, 'V',  'a', 'r', 0,                // "Var"
                            0x18, 0x01, 0, 0, 'x',  0,   0,   0};               // "x"
    EXPECT_EQ(fields.Encode(), expected);

    // The example of a long 7 under "RID": no text fields, but nothing is lost when it is sent on.
    const Bytes rid = {0x20, 0x01, 0, 0, 0x14, 0, 0, 0, 0x18, 0x03, 0, 0, 'R', 'I', 'D', 0, 0x04, 0x07, 0, 0};
    Message received;
    received.SetData(rid);
    EXPECT_TRUE(received.mFields.empty());
    EXPECT_EQ(received.Encode(), rid);
}

// ---- Frame cutting ----

struct Cut
{
    FrameReceiver::Result result;
    std::string name;
    Bytes payload;
};

Cut Next(FrameReceiver& receiver)
{
    std::string_view name;
    std::span<const uint8_t> payload;
    const FrameReceiver::Result result = receiver.Next(&name, &payload);
    return {result, std::string(name), Bytes(payload.begin(), payload.end())};
}

void Feed(FrameReceiver& receiver, const Bytes& bytes)
{
    const std::span<uint8_t> space = receiver.GetFreeSpace();
    ASSERT_GE(space.size(), bytes.size());
    std::memcpy(space.data(), bytes.data(), bytes.size());
    receiver.Commit(bytes.size());
}

TEST(BridgeFrameReceiver, CutsFramesFedByteByByte)
{
    const Bytes payload = Root({{"K", "v"}});
    // The last is an empty 4-byte frame: it is cut as soon as its header is in, not one byte later.
    const Bytes stream = Concat({kAckFrame, Frame("abcd", payload), Frame("", {})});
    FrameReceiver receiver;
    std::vector<Cut> cuts;
    for (uint8_t byte : stream) {
        Feed(receiver, {byte});
        for (Cut cut = Next(receiver); cut.result == FrameReceiver::Result::kFrame; cut = Next(receiver)) {
            cuts.push_back(cut);
        }
    }
    ASSERT_EQ(cuts.size(), 3u);
    EXPECT_EQ(cuts[0].name, "core.test.Ack");
    EXPECT_EQ(cuts[0].payload, kEmptyRoot);
    EXPECT_EQ(cuts[1].name, "abcd");
    EXPECT_EQ(cuts[1].payload, payload);
    EXPECT_EQ(cuts[2].name, "");
    EXPECT_TRUE(cuts[2].payload.empty());
}

TEST(BridgeFrameReceiver, FrameCrossingTheEndIsCompletedAtTheStart)
{
    const Bytes second = Frame("second", Root({{"Key", "value"}}));
    // 2 bytes left: the second frame's header itself crosses the end; 6: its name does.
    for (size_t left : {size_t(2), size_t(6)}) {
        const Bytes first = Frame("a", Bytes(FrameReceiver::kCapacity - left - 8, 0x5A));
        ASSERT_EQ(first.size(), FrameReceiver::kCapacity - left);
        FrameReceiver receiver;
        Feed(receiver, Concat({first, Bytes(second.begin(), second.begin() + long(left))}));
        Cut cut = Next(receiver);
        EXPECT_EQ(cut.result, FrameReceiver::Result::kFrame);
        EXPECT_EQ(cut.payload.size(), FrameReceiver::kCapacity - left - 8);
        EXPECT_EQ(Next(receiver).result, FrameReceiver::Result::kNeedMore);

        EXPECT_EQ(receiver.GetFreeSpace().size(), FrameReceiver::kCapacity - left) << left;
        Feed(receiver, Bytes(second.begin() + long(left), second.end()));
        cut = Next(receiver);
        ASSERT_EQ(cut.result, FrameReceiver::Result::kFrame) << left;
        EXPECT_EQ(cut.name, "second");
        EXPECT_EQ(cut.payload, Root({{"Key", "value"}}));
    }
}

TEST(BridgeFrameReceiver, FrameLongerThanTheBufferIsReportedAtItsHeader)
{
    FrameReceiver receiver;
    Bytes header;
    Word(header, uint32_t(FrameReceiver::kCapacity - 4 + 1) << 8);
    Feed(receiver, header);
    EXPECT_EQ(Next(receiver).result, FrameReceiver::Result::kTooLong);

    // A frame of exactly the buffer's size is taken.
    receiver.Reset();
    Feed(receiver, Frame("", Bytes(FrameReceiver::kCapacity - 4, 1)));
    EXPECT_EQ(Next(receiver).result, FrameReceiver::Result::kFrame);
}

// ---- The server, through real loopback sockets ----

// The threads of this process whose kernel name is the server thread's (cut to 15 bytes).
int ServerThreadCount()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "BridgeServerThr" ? 1 : 0;
    }
    return count;
}

// The local address (kernel hex, "0100007F" for 127.0.0.1) of the socket listening on `port`, read from the
// kernel's own table; empty when none listens.
std::string ListeningAddress(uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = local.find(':');
        if (state == "0A" && colon != std::string::npos &&
            std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) {
            return local.substr(0, colon);
        }
    }
    return {};
}

bool Eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

uint16_t FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(fd);
    return ntohs(address.sin_port);
}

// A connected socket, or -1 with errno set.
int Connect(const char* ip, uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int ConnectWhenListening(uint16_t port)
{
    int fd = -1;
    Eventually([&] { return (fd = Connect("127.0.0.1", port)) >= 0; });
    return fd;
}

void SendAll(int fd, const Bytes& bytes)
{
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

// Exactly `count` bytes, or fewer when the connection ends or nothing comes for 10 seconds.
Bytes Receive(int fd, size_t count)
{
    Bytes out(count);
    size_t have = 0;
    while (have < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) {
            break;
        }
        const ssize_t n = recv(fd, out.data() + have, count - have, 0);
        if (n <= 0) {
            break;
        }
        have += size_t(n);
    }
    out.resize(have);
    return out;
}

// True when the peer has ended the connection (end of stream or reset).
bool SeesEnd(int fd)
{
    uint8_t byte;
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 10000) == 1 && recv(fd, &byte, 1, 0) <= 0;
}

bool NothingPending(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 50) == 0;
}

// Records dispatched messages as "name key=value ..." (long values by their length).
class Recorder
{
public:
    void Watch(const std::string& name)
    {
        mTags.push_back({this, name});
        zq::bridge::AddMessageHandler(name, &Record, &mTags.back());
    }

    // Dispatches until the latest event is `last`.
    bool PumpUntil(const std::string& last)
    {
        return Eventually([&] {
            Bridge::Update();
            return !mEvents.empty() && mEvents.back() == last;
        });
    }

    std::vector<std::string> mEvents;

private:
    struct Tag
    {
        Recorder* mpRecorder;
        std::string mName;
    };
    static void Record(const Message& message, void* userData)
    {
        const Tag* tag = static_cast<const Tag*>(userData);
        std::string event = tag->mName;
        for (const auto& [key, value] : Fields(message)) {
            event += " " + key + "=" + (value.size() < 32 ? value : "#" + std::to_string(value.size()));
        }
        tag->mpRecorder->mEvents.push_back(event);
    }
    std::deque<Tag> mTags;
};

class BridgeServerConcurrency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Bridge::Init();
        for (const char* name : {"Connected", "Disconnected", "core.test.Ack", "t.A", "t.B", "t.Split", "t.Big"}) {
            recorder.Watch(name);
        }
    }
    void TearDown() override
    {
        for (int fd : mSockets) {
            close(fd);
        }
        Bridge::Shutdown();
        EXPECT_EQ(ServerThreadCount(), 0);
    }

    // Starts the server on a free port and connects a client once it listens.
    int StartAndConnect()
    {
        port = FreePort();
        Bridge::StartServer(port);
        const int fd = Keep(ConnectWhenListening(port));
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(recorder.PumpUntil("Connected"));
        return fd;
    }

    int Keep(int fd)
    {
        if (fd >= 0) {
            mSockets.push_back(fd);
        }
        return fd;
    }

    void Close(int fd)
    {
        std::erase(mSockets, fd);
        close(fd);
    }

    Recorder recorder;
    uint16_t port = 0;

private:
    std::vector<int> mSockets;
};

TEST_F(BridgeServerConcurrency, StartsOnlyWithABridgeAndAUsablePort)
{
    const uint16_t free = FreePort();
    Bridge::Shutdown();
    Bridge::StartServer(free);
    EXPECT_EQ(ServerThreadCount(), 0);

    Bridge::Init();
    // This test program has no "/BridgePort:" argument.
    Bridge::StartServer(-1);
    Bridge::StartServer(65536);
    Bridge::StartServer(-2);
    EXPECT_EQ(ServerThreadCount(), 0);

    Bridge::StartServer(free);
    Bridge::StartServer(FreePort()); // a second start is ignored
    EXPECT_TRUE(Eventually([&] { return !ListeningAddress(free).empty(); }));
    // The socket listens before the server thread exists and names itself.
    EXPECT_TRUE(Eventually([&] { return ServerThreadCount() == 1; }));
    EXPECT_EQ(ServerThreadCount(), 1);
}

TEST_F(BridgeServerConcurrency, LaunchOptionSelectsThePort)
{
    std::string root = (std::filesystem::temp_directory_path() / "zq-bridge-XXXXXX").string();
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    const uint16_t free = FreePort();
    struct Case
    {
        std::string argument;
        std::optional<uint16_t> port;
    };
    const std::vector<Case> cases = {
        {"/BridgePort:" + std::to_string(free), free},
        {"\"/BridgePort:" + std::to_string(free) + "\"", free},
        {"/BridgePort:", uint16_t(Bridge::kDefaultPort)},
        {"/BridgePort:abc", std::nullopt},
        {"/BridgePort:9000x", std::nullopt},
        {"/BridgePort:70000", std::nullopt},
        {"/BridgePorts:9000", std::nullopt},
        {"level1", std::nullopt},
    };
    for (const Case& c : cases) {
        host::foundation::HostOptions options;
        options.dataRoot = root + "/data";
        options.headless = true;
        options.arguments = {"/app/pallo", c.argument};
        std::string error;
        std::unique_ptr<host::foundation::Environment> environment =
            host::foundation::Environment::Create(options, &error);
        ASSERT_TRUE(environment) << error;

        Bridge::Shutdown();
        Bridge::Init();
        Bridge::StartServer(-1);
        if (c.port) {
            EXPECT_TRUE(Eventually([&] { return ListeningAddress(*c.port) == "0100007F"; })) << c.argument;
        } else {
            EXPECT_EQ(ServerThreadCount(), 0) << c.argument;
        }
        Bridge::Shutdown();
        EXPECT_TRUE(ListeningAddress(c.port.value_or(free)).empty()) << c.argument;
    }
    std::filesystem::remove_all(root);
}

TEST_F(BridgeServerConcurrency, ListensOnTheLoopbackAddressOnly)
{
    port = FreePort();
    Bridge::StartServer(port);
    ASSERT_TRUE(Eventually([&] { return !ListeningAddress(port).empty(); }));
    EXPECT_EQ(ListeningAddress(port), "0100007F");
    // 127.0.0.2 is this machine too: a socket bound to all interfaces would take it.
    EXPECT_EQ(Connect("127.0.0.2", port), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_GE(Keep(Connect("127.0.0.1", port)), 0);
    EXPECT_TRUE(recorder.PumpUntil("Connected"));
}

TEST_F(BridgeServerConcurrency, FramesArriveBetweenConnectedAndDisconnectedInOrder)
{
    const int client = StartAndConnect();
    EXPECT_TRUE(Bridge::IsConnected());
    // Several frames in one send, one of them for a name nobody handles.
    SendAll(client, Concat({kAckFrame, Frame("t.A", Root({{"Var", "x"}, {"Value", "3"}})), Frame("t.Unhandled", {}),
                            Frame("t.B", kEmptyRoot)}));
    ASSERT_TRUE(recorder.PumpUntil("t.B"));

    // A frame split over three sends is dispatched once, when complete.
    const Bytes split = Frame("t.Split", Root({{"K", "v"}}));
    SendAll(client, Bytes(split.begin(), split.begin() + 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Bridge::Update();
    SendAll(client, Bytes(split.begin() + 2, split.begin() + 13));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Bridge::Update();
    EXPECT_EQ(recorder.mEvents.back(), "t.B");
    SendAll(client, Bytes(split.begin() + 13, split.end()));
    ASSERT_TRUE(recorder.PumpUntil("t.Split K=v"));

    Close(client);
    ASSERT_TRUE(recorder.PumpUntil("Disconnected"));
    EXPECT_FALSE(Bridge::IsConnected());
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"Connected", "core.test.Ack", "t.A Value=3 Var=x", "t.B",
                                                          "t.Split K=v", "Disconnected"}));
}

TEST_F(BridgeServerConcurrency, OneToolAtATimeAndAnotherAfterIt)
{
    const int first = StartAndConnect();
    // No listening socket exists while a tool is served.
    EXPECT_EQ(Connect("127.0.0.1", port), -1);
    EXPECT_EQ(errno, ECONNREFUSED);

    // A frame cut short by the disconnect is never dispatched.
    const Bytes frame = Frame("t.A", kEmptyRoot);
    SendAll(first, Bytes(frame.begin(), frame.begin() + 6));
    Close(first);
    ASSERT_TRUE(recorder.PumpUntil("Disconnected"));

    const int second = Keep(ConnectWhenListening(port));
    ASSERT_GE(second, 0);
    ASSERT_TRUE(recorder.PumpUntil("Connected"));
    SendAll(second, Frame("t.B", kEmptyRoot));
    ASSERT_TRUE(recorder.PumpUntil("t.B"));
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"Connected", "Disconnected", "Connected", "t.B"}));
}

TEST_F(BridgeServerConcurrency, FrameLongerThanTheBufferEndsTheConnection)
{
    int client = StartAndConnect();
    // The longest frame there is: 65,536 bytes in all.
    const Bytes big = Frame("t.Big", Root({{"K", std::string(65504, 'b')}}));
    ASSERT_EQ(big.size(), FrameReceiver::kCapacity);
    SendAll(client, big);
    ASSERT_TRUE(recorder.PumpUntil("t.Big K=#65504"));

    Bytes tooLong;
    Word(tooLong, uint32_t(FrameReceiver::kCapacity) << 8 | 3);
    SendAll(client, Concat({tooLong, {'t', '.', 'A', 0}}));
    EXPECT_TRUE(SeesEnd(client));
    ASSERT_TRUE(recorder.PumpUntil("Disconnected"));

    // The server closed first; the port can still be bound again for the next tool.
    client = Keep(ConnectWhenListening(port));
    ASSERT_GE(client, 0);
    EXPECT_TRUE(recorder.PumpUntil("Connected"));
}

TEST_F(BridgeServerConcurrency, SendMessageWritesWholeFramesToTheConnectedTool)
{
    // Nothing to send to: dropped, never delivered later.
    zq::bridge::SendMessage("core.test.Ack", Message());
    port = FreePort();
    Bridge::StartServer(port);
    ASSERT_TRUE(Eventually([&] { return !ListeningAddress(port).empty(); }));
    zq::bridge::SendMessage("core.test.Ack", Message());

    const int client = Keep(Connect("127.0.0.1", port));
    ASSERT_GE(client, 0);
    ASSERT_TRUE(recorder.PumpUntil("Connected"));
    zq::bridge::SendMessage("core.test.Ack", Message());
    EXPECT_EQ(Receive(client, kAckFrame.size()), kAckFrame);

    Message fields;
    fields.mFields["Var"] = "x";
    zq::bridge::SendMessage("t.F", fields);
    const Bytes expected = {0x03, 0x18, 0, 0, 't', '.', 'F', 0, 0x20, 0x01, 0, 0, 0x18, 0, 0, 0,
                            0x18, 0x03, 0, 0, 'V', 'a', 'r', 0, 0x18, 0x01, 0, 0, 'x',  0, 0, 0};
    EXPECT_EQ(Receive(client, expected.size()), expected);

    // A name longer than 255 bytes is cut to its first 255.
    const std::string name(300, 'n');
    zq::bridge::SendMessage(name, Message());
    const Bytes cut = Frame(std::string_view(name).substr(0, 255), kEmptyRoot);
    ASSERT_EQ(cut[0], 0xFF);
    EXPECT_EQ(Receive(client, cut.size()), cut);
    EXPECT_TRUE(NothingPending(client));
}

TEST_F(BridgeServerConcurrency, ToolLeavingDuringASendEndsTheConnectionNotTheProcess)
{
    const int client = StartAndConnect();
    // The tool reads the start of a frame far larger than the socket buffers, then goes with bytes unread
    // (a reset); the send in progress fails, and a send to a reset socket would raise SIGPIPE.
    std::thread tool([this, client] {
        Receive(client, 4);
        Close(client);
    });
    Message big;
    big.mFields["K"] = std::string(8 << 20, 'k');
    zq::bridge::SendMessage("t.Big", big);
    tool.join();
    // Until the server thread has closed the socket, later sends meet a connection that has ended.
    while (Bridge::IsConnected()) {
        zq::bridge::SendMessage("core.test.Ack", Message());
    }
    EXPECT_TRUE(recorder.PumpUntil("Disconnected"));
    EXPECT_FALSE(Bridge::IsConnected());
}

TEST_F(BridgeServerConcurrency, ShutdownReturnsWithAToolConnectedOrAwaited)
{
    for (bool connected : {true, false}) {
        port = FreePort();
        Bridge::StartServer(port);
        int client = -1;
        if (connected) {
            client = Keep(ConnectWhenListening(port));
            ASSERT_TRUE(recorder.PumpUntil("Connected"));
            SendAll(client, Frame("t.A", kEmptyRoot)); // may be queued, never dispatched
        } else {
            ASSERT_TRUE(Eventually([&] { return !ListeningAddress(port).empty(); }));
        }
        Bridge::Shutdown();
        EXPECT_EQ(Bridge::Get(), nullptr);
        EXPECT_EQ(ServerThreadCount(), 0);
        EXPECT_TRUE(ListeningAddress(port).empty());
        if (connected) {
            EXPECT_TRUE(SeesEnd(client));
        }
        Bridge::Init();
        Bridge::Update();
    }
}

} // namespace
