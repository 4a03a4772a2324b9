// The event base's default text operations.
#include "zq/application/Event.h"

#include "zq/application/AppEvents.h"
#include "zq/application/LayerEvents.h"
#include "zq/application/NativeTypeRegistration.h"
#include "zq/application/PointerEvent.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace zq {

quarrostl::string Event::ToString() const
{
    return quarrostl::string(typeid(*this).name());
}

void Event::WriteString(char* buffer, size_t capacity) const
{
    CopyEventText(ToString().c_str(), buffer, capacity);
}

void CopyEventText(const char* text, char* buffer, size_t capacity)
{
    if (buffer == nullptr || capacity == 0) {
        return;
    }
    const size_t length = std::min(std::strlen(text), capacity - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// ---- Reflected types: each event class by its plain class name, carrying its event-type id ----

namespace {

using reflect::Type;

template <class T>
Type* BuildEvent(const char* name, Type* base, void (*fill)(Type&) = nullptr)
{
    return detail::BuildNativeType<T>(name, base, GetEventType<T>(), fill);
}

Type* EventType()
{
    return detail::BuildNativeType<Event>("Event", reflect::Value::StaticType(), 0,
                                          [](Type& type) { ZQ_NATIVE_FIELD(Event, m_EventType, "EventType"); });
}

Type* PointerEventType()
{
    return detail::BuildNativeType<PointerEvent>("PointerEvent", EventType(), 0, [](Type& type) {
        ZQ_NATIVE_FIELD(PointerEvent, m_X, "X");
        ZQ_NATIVE_FIELD(PointerEvent, m_Y, "Y");
        ZQ_NATIVE_FIELD(PointerEvent, m_Pointer, "Pointer");
    });
}

Type* PointerPressEventType()
{
    return BuildEvent<PointerPressEvent>("PointerPressEvent", PointerEventType());
}
Type* PointerMoveEventType()
{
    return BuildEvent<PointerMoveEvent>("PointerMoveEvent", PointerEventType());
}
Type* PointerReleaseEventType()
{
    return BuildEvent<PointerReleaseEvent>("PointerReleaseEvent", PointerEventType());
}
Type* PointerCancelEventType()
{
    return BuildEvent<PointerCancelEvent>("PointerCancelEvent", PointerEventType());
}
Type* LayerExposeEventType()
{
    return BuildEvent<LayerExposeEvent>("LayerExposeEvent", EventType());
}
Type* LayerUnexposeEventType()
{
    return BuildEvent<LayerUnexposeEvent>("LayerUnexposeEvent", EventType());
}
Type* LayerInsertEventType()
{
    return BuildEvent<LayerInsertEvent>("LayerInsertEvent", EventType());
}
Type* LayerRemoveEventType()
{
    return BuildEvent<LayerRemoveEvent>("LayerRemoveEvent", EventType());
}
Type* LayerResizeEventType()
{
    return BuildEvent<LayerResizeEvent>("LayerResizeEvent", EventType(), [](Type& type) {
        ZQ_NATIVE_FIELD(LayerResizeEvent, m_Width, "Width");
        ZQ_NATIVE_FIELD(LayerResizeEvent, m_Height, "Height");
    });
}
Type* LayerStackChangedEventType()
{
    return BuildEvent<LayerStackChangedEvent>("LayerStackChangedEvent", EventType());
}
Type* AppActivateEventType()
{
    return BuildEvent<AppActivateEvent>("AppActivateEvent", EventType());
}
Type* AppDeactivateEventType()
{
    return BuildEvent<AppDeactivateEvent>("AppDeactivateEvent", EventType());
}
Type* AppSuspendEventType()
{
    return BuildEvent<AppSuspendEvent>("AppSuspendEvent", EventType());
}
Type* AppResumeEventType()
{
    return BuildEvent<AppResumeEvent>("AppResumeEvent", EventType());
}
Type* AppFocusChangedEventType()
{
    return BuildEvent<AppFocusChangedEvent>("AppFocusChangedEvent", EventType(), [](Type& type) {
        ZQ_NATIVE_FIELD(AppFocusChangedEvent, m_HasFocus, "HasFocus");
    });
}
Type* AppStorageWritePermissionResponseEventType()
{
    return BuildEvent<AppStorageWritePermissionResponseEvent>("AppStorageWritePermissionResponseEvent", EventType());
}

detail::NativeTypeRegistration<Event, &EventType> sEventRegistration;
detail::NativeTypeRegistration<PointerEvent, &PointerEventType> sPointerEventRegistration;
detail::NativeTypeRegistration<PointerPressEvent, &PointerPressEventType> sPointerPressRegistration;
detail::NativeTypeRegistration<PointerMoveEvent, &PointerMoveEventType> sPointerMoveRegistration;
detail::NativeTypeRegistration<PointerReleaseEvent, &PointerReleaseEventType> sPointerReleaseRegistration;
detail::NativeTypeRegistration<PointerCancelEvent, &PointerCancelEventType> sPointerCancelRegistration;
detail::NativeTypeRegistration<LayerExposeEvent, &LayerExposeEventType> sLayerExposeRegistration;
detail::NativeTypeRegistration<LayerUnexposeEvent, &LayerUnexposeEventType> sLayerUnexposeRegistration;
detail::NativeTypeRegistration<LayerInsertEvent, &LayerInsertEventType> sLayerInsertRegistration;
detail::NativeTypeRegistration<LayerRemoveEvent, &LayerRemoveEventType> sLayerRemoveRegistration;
detail::NativeTypeRegistration<LayerResizeEvent, &LayerResizeEventType> sLayerResizeRegistration;
detail::NativeTypeRegistration<LayerStackChangedEvent, &LayerStackChangedEventType> sLayerStackChangedRegistration;
detail::NativeTypeRegistration<AppActivateEvent, &AppActivateEventType> sAppActivateRegistration;
detail::NativeTypeRegistration<AppDeactivateEvent, &AppDeactivateEventType> sAppDeactivateRegistration;
detail::NativeTypeRegistration<AppSuspendEvent, &AppSuspendEventType> sAppSuspendRegistration;
detail::NativeTypeRegistration<AppResumeEvent, &AppResumeEventType> sAppResumeRegistration;
detail::NativeTypeRegistration<AppFocusChangedEvent, &AppFocusChangedEventType> sAppFocusChangedRegistration;
detail::NativeTypeRegistration<AppStorageWritePermissionResponseEvent, &AppStorageWritePermissionResponseEventType>
    sAppStorageWritePermissionResponseRegistration;

} // namespace

} // namespace zq
