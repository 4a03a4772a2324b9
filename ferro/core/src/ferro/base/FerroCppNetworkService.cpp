#include "ferro/base/FerroCppNetworkService.h"

#include <mutex>

namespace Quarro::Ferro::Base {

std::shared_ptr<FerroCppNetworkService> FerroCppNetworkService::getService()
{
    return BaseInternal::FerroCppComponentManager::getComponent<FerroCppNetworkService>(kComponentId);
}

std::shared_ptr<FerroCppSocketClient> FerroCppNetworkServiceImpl::send(const FerroCppSocketRequest& request)
{
    FERRO_LOG_ENTRY(Log::Verbose, "FerroCppNetworkServiceImpl");
    auto client = std::make_shared<FerroCppSocketClientImpl>(request);
    client->setup();
    return client;
}

std::shared_ptr<FerroCppHttpClient> FerroCppNetworkServiceImpl::send(const FerroCppHttpRequest& request)
{
    FERRO_LOG_ENTRY(Log::Verbose, "FerroCppNetworkServiceImpl");
    auto client = std::make_shared<FerroCppHttpClientImpl>(request);
    client->setup();
    return client;
}

} // namespace Quarro::Ferro::Base

namespace Quarro::Ferro::BaseInternal {

void registerBaseComponents()
{
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        FerroCppComponentManager::registerComponent(Base::FerroCppNetworkClientManager::kComponentId,
                                                    std::make_shared<Base::FerroCppNetworkClientManager>());
        FerroCppComponentManager::registerComponent(Base::FerroCppNetworkService::kComponentId,
                                                    std::make_shared<Base::FerroCppNetworkServiceImpl>());
    });
}

} // namespace Quarro::Ferro::BaseInternal
