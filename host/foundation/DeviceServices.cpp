#include "foundation/DeviceServices.h"

#include <map>
#include <mutex>

namespace host::foundation {

namespace {

struct Services
{
    std::mutex lock;
    std::optional<CellularProvider> provider;
    std::optional<AdvertisingIdentity> advertising;
    std::map<std::string, std::string> pasteboards;
};

Services& services()
{
    static Services sServices;
    return sServices;
}

} // namespace

std::optional<CellularProvider> GetCellularProvider()
{
    std::lock_guard<std::mutex> guard(services().lock);
    return services().provider;
}

void SetCellularProvider(std::optional<CellularProvider> provider)
{
    std::lock_guard<std::mutex> guard(services().lock);
    services().provider = std::move(provider);
}

std::optional<AdvertisingIdentity> GetAdvertisingIdentity()
{
    std::lock_guard<std::mutex> guard(services().lock);
    return services().advertising;
}

void SetAdvertisingIdentity(std::optional<AdvertisingIdentity> identity)
{
    std::lock_guard<std::mutex> guard(services().lock);
    services().advertising = std::move(identity);
}

std::optional<std::string> GetNamedPasteboardText(const std::string& name)
{
    std::lock_guard<std::mutex> guard(services().lock);
    auto found = services().pasteboards.find(name);
    return found == services().pasteboards.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void SetNamedPasteboardText(const std::string& name, std::optional<std::string> text)
{
    std::lock_guard<std::mutex> guard(services().lock);
    if (text) {
        services().pasteboards[name] = std::move(*text);
    } else {
        services().pasteboards.erase(name);
    }
}

} // namespace host::foundation
