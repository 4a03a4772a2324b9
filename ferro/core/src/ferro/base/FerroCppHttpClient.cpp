#include "ferro/FerroPlatformComponents.h"
#include "ferro/base/Facades.h"
#include "ferro/base/FerroCppNetworkClient.h"
#include "ferro/base/FerroCppUtility.h"
#include "ferro/base/Redaction.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarro::Ferro::Base {

namespace {

std::atomic<uint64_t> gNextRequestId{1};

const char* methodWord(int32_t method)
{
    switch (method) {
    case FerroCppHttpRequest::GET:
        return "GET ";
    case FerroCppHttpRequest::HEAD:
        return "HEAD ";
    case FerroCppHttpRequest::POST:
        return "POST ";
    case FerroCppHttpRequest::PUT:
        return "PUT ";
    case FerroCppHttpRequest::DELETE:
        return "DELETE ";
    case FerroCppHttpRequest::PATCH:
        return "PATCH ";
    default:
        return "";
    }
}

bool isFormBody(const std::map<std::string, std::string>& headers)
{
    for (const auto& [name, value] : headers) {
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        if (key == "content-type" && value.find("application/x-www-form-urlencoded") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// JSON in styled form, printable text as it is, anything else as Base64; secrets redacted.
std::string showBody(const std::string& body, bool formBody)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    bool isJson = false;
    try {
        isJson = !body.empty() && reader->parse(body.data(), body.data() + body.size(), &parsed, nullptr);
    } catch (const Json::Exception&) {
        // The reader throws past its nesting limit: a server's body must not end the process.
        isJson = false;
    }
    if (isJson) {
        redactJson(parsed);
        return parsed.toStyledString();
    }
    const bool printable =
        std::all_of(body.begin(), body.end(), [](unsigned char c) { return std::isprint(c) || std::isspace(c); });
    if (printable) {
        return formBody ? redactQuery(body, true) : body;
    }
    return "Base64 Encoding of Binary Data :\n" + FerroCppUtility::base64Encode(body);
}

void appendHeaders(std::string& block, const std::map<std::string, std::string>& headers)
{
    block += "> HEADERS:\n";
    for (const auto& [name, value] : redactHeaders(headers)) {
        block += ">     " + name + ": " + value + "\n";
    }
}

} // namespace

void applyTransportSecurity(CURL* curl)
{
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string anchors = FerroNetwork::getTrustedCertificatesFile();
    if (!anchors.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, anchors.c_str());
    }
}

FerroCppNetworkClientImpl::FerroCppNetworkClientImpl()
{
    ensureCurlGlobalInit();
    m_curl = curl_easy_init();
    if (m_curl) {
        curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    }
}

FerroCppNetworkClientImpl::~FerroCppNetworkClientImpl()
{
    if (m_curl) {
        curl_easy_cleanup(m_curl);
    }
}

FerroCppHttpClientImpl::FerroCppHttpClientImpl(const FerroCppHttpRequest& request) : m_request(request) {}

FerroCppHttpClientImpl::~FerroCppHttpClientImpl()
{
    curl_slist_free_all(m_headerList);
    if (m_file) {
        std::fclose(m_file);
    }
}

std::string FerroCppHttpClientImpl::buildEffectiveUrl(const std::string& url,
                                                      const std::map<std::string, std::string>& parameters)
{
    std::string address = url;
    if (parameters.empty()) {
        return address;
    }
    std::string query;
    for (const auto& [key, value] : parameters) {
        query += "&" + urlEncode(key) + "=" + urlEncode(value);
    }
    query[0] = '?';
    if (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address + query;
}

bool FerroCppHttpClientImpl::setup()
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    m_requestId = gNextRequestId.fetch_add(1);
    if (!m_curl) {
        finishWithError(kErrorTransfer, "Cannot create a transfer handle");
        return false;
    }
    if (!m_request.targetFilePath.empty()) {
        struct stat existing
        {
        };
        if (stat(m_request.targetFilePath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
            m_existingSize = existing.st_size;
            m_existingTime = existing.st_mtime;
        }
        // Created when missing but not emptied yet: an unchanged file on the server keeps it as it is.
        m_file = std::fopen(m_request.targetFilePath.c_str(), "ab");
        if (!m_file) {
            finishWithError(kErrorFileCreation, "Cannot create file handle for file " + m_request.targetFilePath);
            return false;
        }
    }
    m_effectiveUrl = buildEffectiveUrl(m_request.url, m_request.parameters);

    curl_easy_setopt(m_curl, CURLOPT_URL, m_effectiveUrl.c_str());
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, static_cast<long>(m_request.timeout));
    // Only the platform's proxy setting counts; libcurl's own reading of the environment is off.
    const std::string proxy = FerroCppNetwork::getHttpProxy();
    curl_easy_setopt(m_curl, CURLOPT_PROXY, proxy.c_str());
    if (!m_request.headers.empty()) {
        for (const auto& [name, value] : m_request.headers) {
            m_headerList = curl_slist_append(m_headerList, (name + ": " + value).c_str());
        }
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headerList);
    }
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &FerroCppHttpClientImpl::onHeader);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &FerroCppHttpClientImpl::onBody);
    switch (m_request.method) {
    case FerroCppHttpRequest::GET:
        curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
        break;
    case FerroCppHttpRequest::HEAD:
        curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        break;
    case FerroCppHttpRequest::POST:
        curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, m_request.data.data());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.data.size()));
        break;
    case FerroCppHttpRequest::PUT:
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &FerroCppHttpClientImpl::onUpload);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, this);
        curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(m_request.data.size()));
        break;
    case FerroCppHttpRequest::DELETE:
        curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    case FerroCppHttpRequest::PATCH:
        curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, "PATCH");
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, m_request.data.data());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.data.size()));
        break;
    default:
        break;
    }
    if (m_request.maxRedirects != 0) {
        curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, static_cast<long>(m_request.maxRedirects));
    } else {
        curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    }
    if (!m_request.targetFilePath.empty() && (m_request.overwritePolicy & 2)) {
        curl_easy_setopt(m_curl, CURLOPT_FILETIME, 1L);
    }
    if (!m_request.verifyHost) {
        Log::write(Log::Warn, getLogSourceTitle(),
                   "Request %llu asked not to check the server's host name; it is checked all the same",
                   static_cast<unsigned long long>(m_requestId));
    }
    applyTransportSecurity(m_curl);

    // Logged before the transfer starts so that BEGIN always precedes COMPLETE.
    writeRequestLog(false);
    auto manager = FerroCppNetworkClientManager::getInstance();
    if (!manager) {
        finishWithError(kErrorTransfer, "No network client manager is registered");
        return false;
    }
    if (!manager->addClient(shared_from_this())) {
        finishWithError(kErrorTransfer, "The transfer could not be started");
        return false;
    }
    return true;
}

void FerroCppHttpClientImpl::parseHeaderLine(const char* line, size_t length,
                                             std::map<std::string, std::string>& headers)
{
    const std::string text(line, length);
    const size_t separator = text.find(": ");
    if (separator == std::string::npos) {
        return;
    }
    std::string value = text.substr(separator + 2);
    size_t end = value.rfind("\r\n");
    if (end == std::string::npos) {
        end = value.rfind('\n');
    }
    if (end != std::string::npos) {
        value.erase(end);
    }
    headers[text.substr(0, separator)] = std::move(value);
}

size_t FerroCppHttpClientImpl::onHeader(char* buffer, size_t size, size_t count, void* context)
{
    return static_cast<FerroCppHttpClientImpl*>(context)->handleHeader(buffer, size * count);
}

size_t FerroCppHttpClientImpl::handleHeader(const char* line, size_t length)
{
    if (m_finishing) {
        return length;
    }
    if ((length == 2 && std::memcmp(line, "\r\n", 2) == 0) || (length == 1 && line[0] == '\n')) {
        curl_off_t expected = -1;
        curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        m_response.expectedContentLength = expected;
        long status = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        m_response.statusCode = status;
        if (m_request.headerCallback) {
            m_request.headerCallback(this, m_response.headers);
        }
        if (m_file) {
            // Compared with the file as it was before this request: it is only replaced once a body arrives.
            const bool success = m_response.statusCode >= 200 && m_response.statusCode < 300;
            curl_off_t fileTime = -1;
            curl_easy_getinfo(m_curl, CURLINFO_FILETIME_T, &fileTime);
            if (success && m_existingSize >= 0 &&
                (((m_request.overwritePolicy & 2) && fileTime >= 0 && fileTime == m_existingTime) ||
                 m_response.expectedContentLength == m_existingSize)) {
                m_keepExisting = true;
                finish();
            }
        } else if (m_response.expectedContentLength > 0) {
            m_received.reserve(static_cast<size_t>(
                std::min<int64_t>(m_response.expectedContentLength, m_request.maxInMemoryBodySize)));
        }
        return length;
    }
    parseHeaderLine(line, length, m_response.headers);
    return length;
}

size_t FerroCppHttpClientImpl::onBody(char* buffer, size_t size, size_t count, void* context)
{
    return static_cast<FerroCppHttpClientImpl*>(context)->handleBody(buffer, size * count);
}

size_t FerroCppHttpClientImpl::handleBody(const char* chunk, size_t length)
{
    if (m_finishing) {
        return length;
    }
    if (m_file) {
        if (!m_fileEmptied) {
            m_fileEmptied = true;
            std::fflush(m_file);
            if (ftruncate(fileno(m_file), 0) != 0) {
                return 0;
            }
        }
        return std::fwrite(chunk, 1, length, m_file);
    }
    if (static_cast<int64_t>(m_received.size() + length) > m_request.maxInMemoryBodySize) {
        const std::string reason = "Response body exceeds the in-memory limit of " +
                                   std::to_string(m_request.maxInMemoryBodySize) +
                                   " bytes; larger bodies need a target file";
        Log::write(Log::Error, getLogSourceTitle(), "Request %llu: %s", static_cast<unsigned long long>(m_requestId),
                   reason.c_str());
        finishWithError(kErrorTransfer, reason);
        return 0; // stops the transfer
    }
    m_response.downloadedContentLength += static_cast<int64_t>(length);
    m_received.append(chunk, length);
    m_response.data = FerroCppData{m_received.data(), m_received.size()};
    if (m_request.dataCallback) {
        const size_t consumed = m_request.dataCallback(this, m_response.data);
        if (consumed > 0) {
            m_received.erase(0, std::min(consumed, m_received.size()));
            m_response.data = FerroCppData{m_received.data(), m_received.size()};
        }
    }
    return length;
}

size_t FerroCppHttpClientImpl::onUpload(char* buffer, size_t size, size_t count, void* context)
{
    auto* client = static_cast<FerroCppHttpClientImpl*>(context);
    if (client->m_finishing) {
        return 0;
    }
    const size_t left = client->m_request.data.size() - client->m_uploaded;
    const size_t chunk = std::min(left, size * count);
    std::memcpy(buffer, client->m_request.data.data() + client->m_uploaded, chunk);
    client->m_uploaded += chunk;
    return chunk;
}

void FerroCppHttpClientImpl::onCurlMsg(CURLMsg* message)
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    if (message->msg != CURLMSG_DONE || !claimFinish()) {
        return;
    }
    char* effective = nullptr;
    if (curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        m_response.url = effective;
    }
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    m_response.statusCode = status;
    const CURLcode result = message->data.result;
    if (result == CURLE_OK) {
        complete();
        return;
    }
    Log::write(Log::Error, getLogSourceTitle(), "Curl error %d : %s", static_cast<int>(result), m_errorBuffer);
    int32_t code = kErrorTransfer;
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        code = kErrorUnsupportedProtocol;
        break;
    case CURLE_COULDNT_CONNECT:
        code = kErrorCannotConnect;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        code = kErrorTimedOut;
        break;
    default:
        break;
    }
    completeWithError(code, m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(result));
}

bool FerroCppHttpClientImpl::isComplete()
{
    FERRO_LOG_ENTRY(Log::Verbose, getLogSourceTitle());
    std::lock_guard<std::mutex> guard(m_completeLock);
    return m_complete;
}

void FerroCppHttpClientImpl::wait()
{
    FERRO_LOG_ENTRY(Log::Verbose, getLogSourceTitle());
    std::unique_lock<std::mutex> lock(m_completeLock);
    m_completed.wait(lock, [this] { return m_callbacksDone; });
}

void FerroCppHttpClientImpl::cancel()
{
    FERRO_LOG_ENTRY(Log::Verbose, getLogSourceTitle());
    finishWithError(kErrorCancelled, "Operation cancelled by caller.");
}

void FerroCppHttpClientImpl::onSuspend()
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    if (!m_request.runInBackground) {
        finishWithError(kErrorCancelled, "Operation canceled due to app suspend.");
    }
}

void FerroCppHttpClientImpl::finishWithError(int32_t code, const std::string& reason)
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    if (claimFinish()) {
        completeWithError(code, reason);
    }
}

void FerroCppHttpClientImpl::finish()
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    if (claimFinish()) {
        complete();
    }
}

void FerroCppHttpClientImpl::completeWithError(int32_t code, const std::string& reason)
{
    m_response.error = FerroCppError(code, reason);
    if (m_request.errorCallback) {
        Log::write(Log::Info, getLogSourceTitle(), "finishWithError completed; callback triggered");
        m_request.errorCallback(this, m_response.error);
    }
    complete();
}

void FerroCppHttpClientImpl::complete()
{
    auto manager = FerroCppNetworkClientManager::getInstance();
    {
        // The transfer handlers run under the manager's lock: holding it here means none of them
        // is writing the file or the response while it is closed and logged.
        std::unique_lock<std::recursive_mutex> guard;
        if (manager) {
            guard = std::unique_lock<std::recursive_mutex>(manager->mutex());
            manager->removeClient(shared_from_this());
        }
        if (m_file) {
            // A transfer that ended without any body still leaves the file as it announced: empty.
            if (!m_fileEmptied && !m_keepExisting && m_response.error.isNull()) {
                std::fflush(m_file);
                if (ftruncate(fileno(m_file), 0) != 0) {
                    Log::write(Log::Error, getLogSourceTitle(), "Cannot empty %s", m_request.targetFilePath.c_str());
                }
            }
            std::fclose(m_file);
            m_file = nullptr;
        }
        {
            std::lock_guard<std::mutex> completeGuard(m_completeLock);
            m_complete = true;
        }
        writeRequestLog(true);
    }
    if (m_request.completionCallback) {
        Log::write(Log::Info, getLogSourceTitle(), "finish completed; callback triggered");
        m_request.completionCallback(this);
    }
    {
        std::lock_guard<std::mutex> completeGuard(m_completeLock);
        m_callbacksDone = true;
    }
    m_completed.notify_all();
}

void FerroCppHttpClientImpl::writeRequestLog(bool completed)
{
    if (Log::threshold() > Log::Debug) {
        return;
    }
    const std::string rule(60, '=');
    const std::string dashes(60, '-');
    std::string block = "\n" + rule + "\n";
    block += "> REQUEST ID " + std::to_string(m_requestId) + (completed ? " COMPLETE" : " BEGIN") + "\n";
    block += std::string("> ") + methodWord(m_request.method) + redactQuery(m_effectiveUrl, false) + "\n";
    appendHeaders(block, m_request.headers);
    if (!m_request.data.empty()) {
        block += "> PAYLOAD:\n" + showBody(m_request.data, isFormBody(m_request.headers)) + "\n";
    }
    if (completed) {
        block += dashes + "\n> RESPONSE\n" + dashes + "\n";
        block += "> URL: " + redactQuery(m_response.url, false) + "\n";
        block += "> STATUS: " + std::to_string(m_response.statusCode) + "\n";
        appendHeaders(block, m_response.headers);
        block += "> DATA [Expected Size = " + std::to_string(m_response.expectedContentLength) +
                 " | Downloaded Size = " + std::to_string(m_response.downloadedContentLength) + "]:\n";
        block += showBody(m_received, isFormBody(m_response.headers)) + "\n";
        if (m_response.error.isError()) {
            std::ostringstream error;
            error << m_response.error;
            block += "> ERROR: \n" + error.str() + "\n";
        }
    }
    block += rule;
    Log::writeMessage(Log::Debug, getLogSourceTitle(), block);
}

} // namespace Quarro::Ferro::Base
