// Forward declarations of the neighbouring services whose hooks reflected types carry.
#pragma once

#include "zq/QuarroSTLAllocator.h"

#include <cstdint>
#include <vector>

// The script engine's state; types keep script glue as plain function pointers over it.
struct lua_State;

namespace zq::serialization {
class Object;   // non-owning handle of a database object
class Database; // a loaded or built database
} // namespace zq::serialization

namespace zq::script {
class ScriptContext;
} // namespace zq::script

namespace zq::bridge {
class MessageObject; // a decoded value of a debug-bridge message
class MessageWriter; // a debug-bridge message being built
} // namespace zq::bridge

namespace zq::thalo {
// What the asset manager does with an asset it releases; defined with the asset manager.
enum class AssetDeletionPolicy : int32_t;
} // namespace zq::thalo

namespace zq::reflect {

// The reader, writer and copier contexts live with the serialization code; reflection only
// passes them through to the hooks a type sets.
class DeserializationContext;
class SerializationContext;
class CopyContext;
class Object;
class Value;

// Vectors of the reflection system allocate through the engine allocator.
template <class T>
using Vector = std::vector<T, zq::StdAllocator<T>>;

// What the debug bridge lends reflection while it exists. Every function may be null: then
// there is no bridge, handles stay 0 and notifications go nowhere. Set on the main thread.
struct BridgeHooks
{
    uint64_t (*allocateObjectHandle)(Object* object) = nullptr;
    uint64_t (*allocateValueHandle)(Value* value) = nullptr;
    void (*forgetObjectHandle)(uint64_t handle) = nullptr;
    void (*forgetValueHandle)(uint64_t handle) = nullptr;
    void (*notifyPropertyChanged)(uint64_t handle, const char* property, uint32_t kind, uint32_t index) = nullptr;
};

// Installs the bridge's functions (an empty set when the bridge goes away).
void SetBridgeHooks(const BridgeHooks& hooks);
const BridgeHooks& GetBridgeHooks();

} // namespace zq::reflect
