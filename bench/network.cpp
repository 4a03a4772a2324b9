// 1,000 small GETs with 50 in flight: through the SDK's network service, and through a plain libcurl
// multi loop, against the same loopback responder in this process.
#include "ferro/base/FerroCppNetworkService.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRequests = 1000;
constexpr int kInFlight = 50;

// Answers every request on a kept-alive connection with a two-byte body; one thread per connection.
class Responder
{
public:
    Responder()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listener, 128);
        socklen_t length = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        std::thread([this] { acceptLoop(); }).detach();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/small"; }

private:
    void acceptLoop()
    {
        for (;;) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            int yes = 1;
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
            std::thread([connection] { serve(connection); }).detach();
        }
    }
    static void serve(int connection)
    {
        static const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: text/plain\r\n\r\nok";
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(connection, buffer, sizeof(buffer));
            if (got <= 0) {
                break;
            }
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
                pending.erase(0, end + 4);
                if (write(connection, kAnswer, sizeof(kAnswer) - 1) < 0) {
                    close(connection);
                    return;
                }
            }
        }
        close(connection);
    }

    int m_listener = -1;
    int m_port = 0;
};

Responder& responder()
{
    static Responder sResponder;
    return sResponder;
}

void NetworkService(benchmark::State& state)
{
    using namespace Quarro::Ferro::Base;
    Quarro::Ferro::BaseInternal::registerBaseComponents();
    auto service = FerroCppNetworkService::getService();
    const std::string url = responder().url();
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable done;
        int started = 0, finished = 0, failed = 0;
        std::function<void()> sendOne;
        FerroCppHttpRequest request(FerroCppHttpRequest::GET, url, nullptr);
        request.completionCallback = [&](FerroCppHttpClient* client) {
            bool more = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                ++finished;
                failed += client->getResponse().error.isError() || client->getResponse().statusCode != 200;
                if (started < kRequests) {
                    ++started;
                    more = true;
                }
                if (finished == kRequests) {
                    done.notify_all();
                }
            }
            if (more) {
                sendOne();
            }
        };
        sendOne = [&] { service->send(request); };
        {
            std::lock_guard<std::mutex> guard(lock);
            started = kInFlight;
        }
        for (int i = 0; i < kInFlight; ++i) {
            sendOne();
        }
        std::unique_lock<std::mutex> guard(lock);
        done.wait(guard, [&] { return finished == kRequests; });
        if (failed) {
            state.SkipWithError("requests failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void PlainCurlMulti(benchmark::State& state)
{
    curl_global_init(CURL_GLOBAL_ALL);
    const std::string url = responder().url();
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    for (int i = 0; i < kInFlight; ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        handles.push_back(easy);
    }
    for (auto _ : state) {
        int started = 0, finished = 0;
        for (CURL* easy : handles) {
            curl_multi_add_handle(multi, easy);
            ++started;
        }
        while (finished < kRequests) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                CURL* easy = message->easy_handle;
                curl_multi_remove_handle(multi, easy);
                ++finished;
                if (started < kRequests) {
                    curl_multi_add_handle(multi, easy);
                    ++started;
                }
            }
            if (finished < kRequests) {
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
        }
    }
    for (CURL* easy : handles) {
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kRequests);
}

} // namespace

BENCHMARK(NetworkService)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainCurlMulti)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
