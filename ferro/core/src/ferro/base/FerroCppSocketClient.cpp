#include "ferro/base/FerroCppSocketClient.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Quarro::Ferro::Base {

FerroCppSocketClientImpl::FerroCppSocketClientImpl(const FerroCppSocketRequest& request) : m_request(request) {}

FerroCppSocketClientImpl::~FerroCppSocketClientImpl()
{
    close();
    closePipe();
}

bool FerroCppSocketClientImpl::setup()
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    if (!m_curl) {
        return false;
    }
    if (m_request.useTls) {
        const std::string address = "https://" + m_request.url;
        curl_easy_setopt(m_curl, CURLOPT_URL, address.c_str());
        if (!m_request.verifyHost) {
            Log::write(Log::Warn, getLogSourceTitle(),
                       "Connection %s asked not to check the server's host name; it is checked all the same",
                       m_request.url.c_str());
        }
        applyTransportSecurity(m_curl);
    } else {
        curl_easy_setopt(m_curl, CURLOPT_URL, m_request.url.c_str());
    }
    curl_easy_setopt(m_curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_request.connectTimeout));
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
    if (m_request.keepAliveInterval > 0) {
        if (curl_easy_setopt(m_curl, CURLOPT_TCP_KEEPALIVE, 1L) != CURLE_OK) {
            Log::write(Log::Warn, getLogSourceTitle(), "Keep-alive probes not supported by OS.");
        } else {
            curl_easy_setopt(m_curl, CURLOPT_TCP_KEEPIDLE, static_cast<long>(m_request.keepAliveInterval));
            curl_easy_setopt(m_curl, CURLOPT_TCP_KEEPINTVL, static_cast<long>(m_request.keepAliveInterval));
        }
    }
    if (Log::threshold() == Log::Verbose) {
        curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
    }
    int ends[2];
    if (pipe(ends) != 0) {
        Log::write(Log::Verbose, getLogSourceTitle(), "Error creating self-pipe");
    } else {
        m_pipeRead = ends[0];
        m_pipeWrite = ends[1];
        fcntl(m_pipeRead, F_SETFL, fcntl(m_pipeRead, F_GETFL) | O_NONBLOCK);
        fcntl(m_pipeWrite, F_SETFL, fcntl(m_pipeWrite, F_GETFL) | O_NONBLOCK);
    }
    auto self = std::static_pointer_cast<FerroCppSocketClientImpl>(
        std::shared_ptr<FerroCppNetworkClientImpl>(shared_from_this()));
    FerroCppThreadManager::execute([self] { self->loopWorkThread(); }, "FerroCppSocketClientImpl::loopWorkThread");
    return true;
}

void FerroCppSocketClientImpl::signalPipe()
{
    if (m_pipeWrite) {
        const char byte = 'x';
        [[maybe_unused]] ssize_t written = write(m_pipeWrite, &byte, 1);
    }
}

void FerroCppSocketClientImpl::closePipe()
{
    if (m_pipeRead) {
        ::close(m_pipeRead);
        m_pipeRead = 0;
    }
    if (m_pipeWrite) {
        ::close(m_pipeWrite);
        m_pipeWrite = 0;
    }
}

int FerroCppSocketClientImpl::waitOnSocket(bool forWrite, int timeoutSeconds)
{
    const curl_socket_t socket = m_socket;
    if (socket == CURL_SOCKET_BAD) {
        return 4;
    }
    // poll rather than select: a descriptor above FD_SETSIZE would overrun select's sets.
    pollfd descriptors[2] = {{socket, static_cast<short>(POLLIN | POLLPRI | (forWrite ? POLLOUT : 0)), 0},
                             {m_pipeRead, POLLIN, 0}};
    const nfds_t count = (!forWrite && m_pipeRead) ? 2 : 1;
    for (;;) {
        const int ready = poll(descriptors, count, timeoutSeconds * 1000);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        const short events = descriptors[0].revents;
        if (ready < 0 || (events & (POLLPRI | POLLNVAL))) {
            return 4;
        }
        if (ready == 0) {
            return 8;
        }
        int bits = 0;
        // A hang-up or error is read too: the receive then reports the end of the connection.
        if (events & (POLLIN | POLLHUP | POLLERR)) {
            bits |= 1;
        }
        if (forWrite && (events & POLLOUT)) {
            bits |= 2;
        }
        if (count == 2 && (descriptors[1].revents & POLLIN)) {
            Log::write(Log::Verbose, getLogSourceTitle(), "Received select() break command.");
        }
        return bits;
    }
}

void FerroCppSocketClientImpl::loopWorkThread()
{
    const char* url = m_request.url.c_str();
    Log::write(Log::Verbose, getLogSourceTitle(), "Work thread for connection %s started", url);
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        if (m_state == Closed) {
            Log::write(Log::Verbose, getLogSourceTitle(), "Connection %s found to be closed. Dropping work thread.",
                       url);
            return;
        }
        m_running = true;
        m_state = Connecting;
        Log::write(Log::Verbose, getLogSourceTitle(), "Connecting to %s", url);
        CURLcode result = curl_easy_perform(m_curl);
        if (result == CURLE_OK) {
            curl_socket_t socket = CURL_SOCKET_BAD;
            result = curl_easy_getinfo(m_curl, CURLINFO_ACTIVESOCKET, &socket);
            if (result == CURLE_OK && socket == CURL_SOCKET_BAD) {
                result = CURLE_COULDNT_CONNECT;
            }
            m_socket = socket;
        }
        if (result != CURLE_OK) {
            reportCurlError(result);
            Log::write(Log::Verbose, getLogSourceTitle(), "Work thread for connection %s stopped", url);
            return;
        }
        m_state = Connected;
        Log::write(Log::Verbose, getLogSourceTitle(), "Connected to %s", url);
        if (m_request.connectCallback) {
            m_request.connectCallback(this);
        }
    }
    while (m_running) {
        const int ready = waitOnSocket(false, 5);
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        if (!m_running) {
            break;
        }
        if (ready & 4) {
            std::snprintf(m_errorBuffer, sizeof(m_errorBuffer), "Socket Exception");
            reportCurlError(CURLE_COULDNT_CONNECT);
            break;
        }
        if ((ready & (1 | 8)) && !receiveAvailable()) {
            break;
        }
    }
    Log::write(Log::Verbose, getLogSourceTitle(), "Work thread for connection %s stopped", url);
}

bool FerroCppSocketClientImpl::receiveAvailable()
{
    // TLS may hold more decrypted bytes than one read takes while the socket shows nothing: read
    // until libcurl has no more.
    for (;;) {
        if (!m_curl) {
            return false;
        }
        size_t received = 0;
        const CURLcode result = curl_easy_recv(m_curl, m_buffer, sizeof(m_buffer), &received);
        if (result == CURLE_AGAIN) {
            return true;
        }
        if (result != CURLE_OK) {
            reportCurlError(CURLE_UNSUPPORTED_PROTOCOL);
            return false;
        }
        if (received == 0) {
            reportError(kErrorCancelled, "Connection closed by the remote side");
            return false;
        }
        Log::write(Log::Verbose, getLogSourceTitle(), "%d bytes received with curl code %d on connection %s",
                   static_cast<int>(received), static_cast<int>(result), m_request.url.c_str());
        m_received.append(m_buffer, received);
        if (m_request.dataCallback) {
            const size_t consumed = m_request.dataCallback(this, FerroCppData{m_received.data(), m_received.size()});
            if (consumed > 0) {
                m_received.erase(0, std::min(consumed, m_received.size()));
                Log::write(Log::Verbose, getLogSourceTitle(), "%d bytes consumed on connection %s",
                           static_cast<int>(consumed), m_request.url.c_str());
            }
        }
    }
}

void FerroCppSocketClientImpl::reportCurlError(CURLcode result)
{
    if (result == CURLE_OK || result == CURLE_AGAIN || !m_running) {
        return;
    }
    int32_t code = 0;
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_PEER_FAILED_VERIFICATION:
        code = kErrorUnsupportedProtocol;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        code = kErrorTransfer;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        code = kErrorTimedOut;
        break;
    default:
        Log::write(Log::Error, getLogSourceTitle(), "Unhandled curl error code %d", static_cast<int>(result));
        break;
    }
    Log::write(Log::Error, getLogSourceTitle(), "%s encountered error [Curl %d][Ferro %d] %s", m_request.url.c_str(),
               static_cast<int>(result), code, m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(result));
    reportError(code, m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(result));
}

void FerroCppSocketClientImpl::reportError(int32_t code, const std::string& reason)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_running) {
        return;
    }
    if (m_request.errorCallback) {
        m_request.errorCallback(this, FerroCppError(code, reason));
    }
    close();
}

void FerroCppSocketClientImpl::close()
{
    FERRO_LOG_ENTRY(Log::Verbose, getLogSourceTitle());
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    bool ending = false;
    if (m_state == Connected) {
        m_state = Disconnecting;
        Log::write(Log::Verbose, getLogSourceTitle(), "Disconnecting connection %s", m_request.url.c_str());
        ending = true;
    }
    m_running = false;
    signalPipe();
    if (m_curl) {
        curl_easy_cleanup(m_curl);
        m_curl = nullptr;
        m_socket = CURL_SOCKET_BAD;
    }
    m_state = Closed;
    if (ending && m_request.disconnectCallback) {
        m_request.disconnectCallback(this);
    }
}

size_t FerroCppSocketClientImpl::sendData(FerroCppData data)
{
    FERRO_LOG_ENTRY(Log::Verbose, getLogSourceTitle());
    Log::write(Log::Verbose, getLogSourceTitle(), "Sending %d bytes to connection %s", static_cast<int>(data.length),
               m_request.url.c_str());
    size_t result = static_cast<size_t>(-1);
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_curl || m_state != Connected) {
        if (m_request.errorCallback) {
            m_request.errorCallback(this, FerroCppError(kErrorCancelled, "Socket disconnected"));
        }
        return result;
    }
    size_t sent = 0;
    std::string failure;
    while (sent < data.length) {
        size_t count = 0;
        const CURLcode code = curl_easy_send(m_curl, data.data + sent, data.length - sent, &count);
        sent += count;
        if (code == CURLE_OK) {
            continue;
        }
        if (code != CURLE_AGAIN) {
            failure = m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code);
            break;
        }
        // The socket is full. The peer may be waiting for us to read before it reads more, so
        // what arrives meanwhile is received here.
        const int ready = waitOnSocket(true, kSendTimeoutSeconds);
        if (ready & (4 | 8)) {
            failure = ready & 8 ? "Timed out waiting to send" : "Socket Exception";
            break;
        }
        if ((ready & 1) && !receiveAvailable()) {
            failure = "Connection ended while sending";
            break;
        }
    }
    result = sent;
    if (!failure.empty() && m_curl) {
        Log::write(Log::Error, getLogSourceTitle(), "Send on connection %s stopped after %d of %d bytes: %s",
                   m_request.url.c_str(), static_cast<int>(sent), static_cast<int>(data.length), failure.c_str());
        reportError(kErrorCancelled, failure);
    }
    Log::write(Log::Verbose, getLogSourceTitle(), "%d bytes sent on connection %s", static_cast<int>(result),
               m_request.url.c_str());
    return result;
}

} // namespace Quarro::Ferro::Base
