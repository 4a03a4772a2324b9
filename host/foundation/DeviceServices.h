// Device services a desktop host does not have: the cellular provider, the advertising identifier
// and named pasteboards. Each starts absent (a phone without a SIM card, without the advertising
// framework, without pasteboards) and is set by tests or by the embedding program. Safe from any
// thread.
#pragma once

#include <optional>
#include <string>

namespace host::foundation {

struct CellularProvider
{
    std::optional<std::string> mobileCountryCode;
    std::optional<std::string> mobileNetworkCode;
    std::optional<std::string> carrierName;
};

std::optional<CellularProvider> GetCellularProvider();
void SetCellularProvider(std::optional<CellularProvider> provider);

struct AdvertisingIdentity
{
    std::string identifier; // a UUID string; all zeros when the user limits tracking
    bool trackingEnabled = false;
};

// Nullopt: the advertising framework is missing.
std::optional<AdvertisingIdentity> GetAdvertisingIdentity();
void SetAdvertisingIdentity(std::optional<AdvertisingIdentity> identity);

// The text of a named pasteboard; nullopt when no pasteboard of that name exists (looking never
// creates one). Setting nullopt removes it.
std::optional<std::string> GetNamedPasteboardText(const std::string& name);
void SetNamedPasteboardText(const std::string& name, std::optional<std::string> text);

} // namespace host::foundation
