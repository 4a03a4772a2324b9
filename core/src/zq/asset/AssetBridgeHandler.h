// Live editing of loaded database assets over the debug bridge: "core.assetmanager.SetValue".
#pragma once

#include "zq/asset/HandleTable.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zq::thalo {

// The decoded fields of a "core.assetmanager.SetValue" request. Only the member that
// "ValueType" selects is read.
struct AssetSetValueRequest
{
    std::string mDatabase;     // "Database"
    std::string mPropertyPath; // "PropertyPath"
    int32_t mValueType = 0;    // "ValueType": a reflect::PrimitiveType number
    int32_t mInt = 0;          // integer, enum and bit-field values
    bool mBool = false;
    float mFloats[4] = {}; // float, double (sent as a float) and Float2..Float4
    std::string mString;
};

// "core.assetmanager.Ack" with an empty payload, or "core.assetmanager.Nak" with "Error".
struct AssetSetValueReply
{
    std::string mName;
    std::string mError;
};

// Who may edit a live-editable database and who is told of each change.
struct LiveEditSubscription
{
    std::function<bool(Handle_t handle, const std::string& propertyPath)> mValidator;
    std::function<void(Handle_t handle, const std::string& propertyPath, void* field)> mNotifier;
};

namespace assetbridge {

inline constexpr const char* kSetValueMessage = "core.assetmanager.SetValue";
inline constexpr const char* kAckMessage = "core.assetmanager.Ack";
inline constexpr const char* kNakMessage = "core.assetmanager.Nak";

// Creates the live-edit registry (once) and installs the handler.
// SEAM: the handler joins the bridge's handler table (and replies go out through it) once
// the debug bridge exists; until then callers hand decoded requests to HandleSetValue.
void Register();
// Removes the handler and destroys the registry with every entry and subscription.
void Unregister();
bool IsRegistered();

// Main thread. Live-edit registrations; false without a registry.
bool AddDatabase(const std::string& path);
bool AddSubscription(const std::string& path, LiveEditSubscription subscription);
void RemoveDatabase(const std::string& path);

// Main thread: answers one request.
AssetSetValueReply HandleSetValue(const AssetSetValueRequest& request);

} // namespace assetbridge

} // namespace zq::thalo
