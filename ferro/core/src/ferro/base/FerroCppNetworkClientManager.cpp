#include "ferro/base/FerroCppNetworkClient.h"
#include "ferro/base/FerroCppUtility.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace Quarro::Ferro::Base {

std::shared_ptr<FerroCppNetworkClientManager> FerroCppNetworkClientManager::getInstance()
{
    return BaseInternal::FerroCppComponentManager::getComponent<FerroCppNetworkClientManager>(kComponentId);
}

FerroCppNetworkClientManager::FerroCppNetworkClientManager()
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    ensureCurlGlobalInit();
    Log::write(Log::Debug, getLogSourceTitle(), "CURL Version : %s", curl_version());
    m_multi = curl_multi_init();
    if (!m_multi) {
        Log::write(Log::Error, getLogSourceTitle(), "Error creating curl multi handle.");
    }
}

FerroCppNetworkClientManager::~FerroCppNetworkClientManager()
{
    if (m_multi) {
        curl_multi_cleanup(m_multi);
    }
}

bool FerroCppNetworkClientManager::addClient(const std::shared_ptr<FerroCppNetworkClientImpl>& client)
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_multi) {
        Log::write(Log::Error, getLogSourceTitle(), "Error code %d adding curl easy handle.",
                   static_cast<int>(CURLM_BAD_HANDLE));
        return false;
    }
    // libcurl's multi handle belongs to the work thread; it joins the transfer there. A request
    // sent from a callback on that thread joins at once.
    if ((m_state & Running) && !m_inPerform && std::this_thread::get_id() == m_workThread) {
        const CURLMcode code = curl_multi_add_handle(m_multi, client->getEasyHandle());
        if (code != CURLM_OK) {
            Log::write(Log::Error, getLogSourceTitle(), "Error code %d adding curl easy handle.",
                       static_cast<int>(code));
            return false;
        }
        m_clients[client->getEasyHandle()] = client;
        return true;
    }
    m_pending.push_back(client);
    if (m_state == Stopped) {
        startWorkThread();
    } else {
        curl_multi_wakeup(m_multi);
    }
    return true;
}

void FerroCppNetworkClientManager::removeClient(const std::shared_ptr<FerroCppNetworkClientImpl>& client)
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), client), m_pending.end());
    auto found = m_clients.find(client->getEasyHandle());
    if (found != m_clients.end() && found->second == client) {
        m_removals.insert(client);
        curl_multi_wakeup(m_multi);
    }
}

void FerroCppNetworkClientManager::startWorkThread()
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (m_state != Stopped) {
        return;
    }
    Log::write(Log::Debug, getLogSourceTitle(), "Starting work thread");
    const uint64_t generation = ++m_generation;
    m_task = FerroCppThreadManager::execute([this, generation] { runLoop(generation); },
                                            "FerroCppNetworkClientManager::runLoop");
    m_state = Running;
}

bool FerroCppNetworkClientManager::isWorkThreadRunning()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_state & Running;
}

void FerroCppNetworkClientManager::sweep(std::vector<std::shared_ptr<FerroCppNetworkClientImpl>>& refused)
{
    for (const auto& client : m_pending) {
        const CURLMcode code = curl_multi_add_handle(m_multi, client->getEasyHandle());
        if (code != CURLM_OK) {
            Log::write(Log::Error, getLogSourceTitle(), "Error code %d adding curl easy handle.",
                       static_cast<int>(code));
            refused.push_back(client);
            continue;
        }
        m_clients[client->getEasyHandle()] = client;
    }
    m_pending.clear();
    for (const auto& client : m_removals) {
        auto found = m_clients.find(client->getEasyHandle());
        if (found != m_clients.end()) {
            curl_multi_remove_handle(m_multi, found->first);
            m_clients.erase(found);
        }
    }
    m_removals.clear();
}

void FerroCppNetworkClientManager::runLoop(uint64_t generation)
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    Log::write(Log::Debug, getLogSourceTitle(), "Work thread started");
    std::vector<std::shared_ptr<FerroCppNetworkClientImpl>> refused;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_workThread = std::this_thread::get_id();
        sweep(refused);
    }
    for (;;) {
        for (const auto& client : refused) {
            client->onRefused();
        }
        refused.clear();
        int active = 0;
        // Polling (not waiting) so that a new or ended transfer wakes the thread at once.
        const CURLMcode waited = curl_multi_poll(m_multi, nullptr, 0, 1000, &active);
        if (waited != CURLM_OK) {
            Log::write(Log::Error, getLogSourceTitle(), "curl_multi_fdset() failed, code %d.",
                       static_cast<int>(waited));
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            if (generation == m_generation) {
                m_state = Stopped;
                m_task.reset();
                m_workThread = {};
            }
            break;
        }
        {
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            sweep(refused);
            int running = 0;
            // Transfer callbacks run inside; libcurl refuses multi calls from there.
            m_inPerform = true;
            while (curl_multi_perform(m_multi, &running) == CURLM_CALL_MULTI_PERFORM) {
            }
            m_inPerform = false;
        }
        for (;;) {
            std::shared_ptr<FerroCppNetworkClientImpl> client;
            CURLMsg* message = nullptr;
            {
                std::lock_guard<std::recursive_mutex> guard(m_mutex);
                int queued = 0;
                message = curl_multi_info_read(m_multi, &queued);
                if (!message) {
                    break;
                }
                auto found = m_clients.find(message->easy_handle);
                if (message->msg != CURLMSG_DONE || found == m_clients.end()) {
                    continue;
                }
                client = found->second;
            }
            // The message stays valid: handles leave the multi handle only on this thread.
            client->onCurlMsg(message);
        }
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        sweep(refused);
        const bool current = generation == m_generation && (m_state & Running);
        if (current && (!m_clients.empty() || !refused.empty())) {
            continue;
        }
        if (current) {
            m_state = Stopped;
            m_task.reset();
            m_workThread = {};
        }
        break;
    }
    for (const auto& client : refused) {
        client->onRefused();
    }
    Log::write(Log::Debug, getLogSourceTitle(), "Work thread stopped");
}

void FerroCppNetworkClientManager::stopWorkThread()
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    std::shared_ptr<FerroCppTask> task;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        if (m_state & Running) {
            Log::write(Log::Debug, getLogSourceTitle(), "Stopping work thread");
            m_state = Stopped;
            curl_multi_wakeup(m_multi);
        }
        task = m_task;
    }
    if (task) {
        task->wait();
    }
}

void FerroCppNetworkClientManager::suspend()
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::vector<std::shared_ptr<FerroCppNetworkClientImpl>> clients;
    for (const auto& entry : m_clients) {
        clients.push_back(entry.second);
    }
    for (const auto& client : clients) {
        client->onSuspend();
    }
}

void FerroCppNetworkClientManager::cleanup()
{
    FERRO_LOG_ENTRY(Log::All, getLogSourceTitle());
    stopWorkThread();
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    for (const auto& entry : m_clients) {
        curl_multi_remove_handle(m_multi, entry.first);
    }
    m_clients.clear();
    m_removals.clear();
}

} // namespace Quarro::Ferro::Base
