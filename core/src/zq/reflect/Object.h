// The two roots of reflected classes: reference-counted Object and single-owner Value.
#pragma once

#include "zq/RefCounted.h"
#include "zq/reflect/Hooks.h"

#include <cstdint>

namespace zq::reflect {

class Type;

// What changed in a notification to the remote inspector.
struct ChangeRecord
{
    enum Kind : uint32_t
    {
        PropertyChanged = 0,
        CollectionCleared = 1,
        CollectionItemAdded = 2,
        CollectionItemRemoved = 3,
        CollectionItemChanged = 4,
    };
    uint32_t mKind = PropertyChanged;
    uint32_t mIndex = 0; // collection index for kinds 2 to 4
};

// Root of shared, reference-counted reflected classes.
class Object : public RefCounted
{
public:
    // Object flag set once the post-load hook of a database read has run.
    static constexpr uint32_t kFlagPostLoaded = 1u << 0;

    Object() = default;
    // A copy is a new object: it has no bridge handle of its own yet.
    Object(const Object& other) : RefCounted(other), mFlags(other.mFlags) {}
    Object& operator=(const Object&) { return *this; }
    ~Object() override;

    using ReflectSelf = Object;
    using ReflectBase = void;
    static void RegisterFields(Type& type);

    // Main thread. The type "Object"; every reflected class overrides it with its own getter.
    virtual Type* GetType() const;
    // Called once after a database read has created and filled every object of the read.
    virtual void OnPostLoad(DeserializationContext* context, const serialization::Object& dbObject);

    static Type* StaticType();

    // Main thread. The handle the debug bridge knows this object by, asked for on first use;
    // 0 while there is no bridge (the next call asks again).
    uint64_t GetBridgeHandle();
    // The bridge's construct request names the object itself; replaces an earlier handle.
    void SetBridgeHandle(uint64_t handle) { mBridgeHandle = handle; }
    // Sends the change to the remote inspector; nothing when the object has no handle.
    void NotifyPropertyChanged(const char* property, const ChangeRecord& change) const;

    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }

    // Script argument checks (defined with the script binding): the object at the stack index,
    // null for nil; a script argument error for anything that is not an object.
    static Object* CheckScriptArgument(lua_State* state, int index);
    static Ref<Object> CheckScriptArgumentRef(lua_State* state, int index);

private:
    uint64_t mBridgeHandle = 0;
    uint32_t mFlags = 0;
};

// Root of reflected classes owned by value or by one owner (assets, events, attributes).
class Value
{
public:
    Value() = default;
    Value(const Value&) {}
    Value& operator=(const Value&) { return *this; }
    virtual ~Value();

    using ReflectSelf = Value;
    using ReflectBase = void;
    static void RegisterFields(Type& type);

    virtual Type* GetType() const;
    virtual void OnPostLoad(DeserializationContext* context, const serialization::Object& dbObject);

    static Type* StaticType();

    uint64_t GetBridgeHandle();
    void SetBridgeHandle(uint64_t handle) { mBridgeHandle = handle; }
    void NotifyPropertyChanged(const char* property, const ChangeRecord& change) const;

    // The value at the stack index, null for nil; a script argument error otherwise.
    static Value* CheckScriptArgument(lua_State* state, int index);

private:
    uint64_t mBridgeHandle = 0;
};

} // namespace zq::reflect
