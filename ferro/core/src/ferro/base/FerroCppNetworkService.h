// The one entry point for the SDK's and the game's network traffic.
#pragma once

#include "ferro/base/FerroCppNetworkClient.h"
#include "ferro/base/FerroCppSocketClient.h"

namespace Quarro::Ferro::Base {

class FerroCppNetworkService
{
public:
    static constexpr const char* kComponentId = "com.quarro.ferro.cpp.networkservice";
    // Empty when the Base components have not been registered.
    static std::shared_ptr<FerroCppNetworkService> getService();

    virtual ~FerroCppNetworkService() = default;
    virtual std::shared_ptr<FerroCppSocketClient> send(const FerroCppSocketRequest& request) = 0;
    // Failures arrive through the request's callbacks, never as a result.
    virtual std::shared_ptr<FerroCppHttpClient> send(const FerroCppHttpRequest& request) = 0;
};

class FerroCppNetworkServiceImpl : public BaseInternal::FerroCppComponent, public FerroCppNetworkService
{
public:
    std::shared_ptr<FerroCppSocketClient> send(const FerroCppSocketRequest& request) override;
    std::shared_ptr<FerroCppHttpClient> send(const FerroCppHttpRequest& request) override;
};

} // namespace Quarro::Ferro::Base
