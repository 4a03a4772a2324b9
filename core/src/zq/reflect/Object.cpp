// The reflected roots Object and Value: their types, bridge handles and change notices.
#include "zq/reflect/Object.h"

#include "zq/reflect/Reflect.h"

namespace zq::reflect {

namespace {
BridgeHooks gBridgeHooks;
} // namespace

void SetBridgeHooks(const BridgeHooks& hooks)
{
    gBridgeHooks = hooks;
}
const BridgeHooks& GetBridgeHooks()
{
    return gBridgeHooks;
}

// "Object" is registered before "Value", as the two roots' unit has always done.
ZQ_REFLECT_DEFINE_WITH_FACTORY(Object, "Object", nullptr) {}

ZQ_REFLECT_DEFINE_WITH_FACTORY(Value, "Value", nullptr)
{
    // Inherited by every type built on this one.
    type.SetValueType(true);
}

Object::~Object()
{
    if (mBridgeHandle != 0 && gBridgeHooks.forgetObjectHandle) {
        gBridgeHooks.forgetObjectHandle(mBridgeHandle);
    }
}

Type* Object::GetType() const
{
    return StaticType();
}

void Object::OnPostLoad(DeserializationContext*, const serialization::Object&) {}

uint64_t Object::GetBridgeHandle()
{
    if (mBridgeHandle == 0 && gBridgeHooks.allocateObjectHandle) {
        mBridgeHandle = gBridgeHooks.allocateObjectHandle(this);
    }
    return mBridgeHandle;
}

void Object::NotifyPropertyChanged(const char* property, const ChangeRecord& change) const
{
    if (mBridgeHandle != 0 && gBridgeHooks.notifyPropertyChanged) {
        gBridgeHooks.notifyPropertyChanged(mBridgeHandle, property, change.mKind, change.mIndex);
    }
}

Value::~Value()
{
    if (mBridgeHandle != 0 && gBridgeHooks.forgetValueHandle) {
        gBridgeHooks.forgetValueHandle(mBridgeHandle);
    }
}

Type* Value::GetType() const
{
    return StaticType();
}

void Value::OnPostLoad(DeserializationContext*, const serialization::Object&) {}

uint64_t Value::GetBridgeHandle()
{
    if (mBridgeHandle == 0 && gBridgeHooks.allocateValueHandle) {
        mBridgeHandle = gBridgeHooks.allocateValueHandle(this);
    }
    return mBridgeHandle;
}

void Value::NotifyPropertyChanged(const char* property, const ChangeRecord& change) const
{
    if (mBridgeHandle != 0 && gBridgeHooks.notifyPropertyChanged) {
        gBridgeHooks.notifyPropertyChanged(mBridgeHandle, property, change.mKind, change.mIndex);
    }
}

} // namespace zq::reflect
