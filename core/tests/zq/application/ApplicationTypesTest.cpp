// Tests of the reflected types the application classes register at start-up.
#include "zq/application/AppEvents.h"
#include "zq/application/LayerEvents.h"
#include "zq/application/PointerEvent.h"
#include "zq/reflect/TypeRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using zq::reflect::Type;
using zq::reflect::TypeRegistry;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void Check(bool condition, const std::string& what)
{
    if (!condition)
        Fail(what);
}

std::string BaseName(const Type* type)
{
    return type != nullptr && type->GetBase() != nullptr ? type->GetBase()->GetName().c_str() : "";
}

// Reads a field of an object through its reflected offset.
template <class Field, class Object>
Field Read(const Type* type, const char* key, const Object& object)
{
    const zq::reflect::FieldInfo* field = type->FindFieldByKey(key);
    if (field == nullptr)
        Fail(std::string("no field ") + key);
    Field value;
    std::memcpy(&value, reinterpret_cast<const char*>(&object) + field->mOffset, sizeof(Field));
    return value;
}

[[noreturn]] void RunRegistration()
{
    TypeRegistry::Init2();

    const Type* application = TypeRegistry::FindType("BaseApplication");
    Check(application != nullptr && BaseName(application) == "Value", "BaseApplication based on Value");
    Check(application->FindMethod("GetLayerStack") != nullptr, "GetLayerStack method");

    const Type* layer = TypeRegistry::FindType("Layer");
    Check(layer != nullptr && BaseName(layer) == "Object", "Layer based on Object");
    for (const char* key : {"DebugName", "Width", "Height"})
        Check(layer->FindFieldByKey(key) != nullptr, std::string("Layer field ") + key);
    const Type* stack = TypeRegistry::FindType("LayerStack");
    Check(stack != nullptr && BaseName(stack) == "Value", "LayerStack based on Value");
    for (const char* key : {"Width", "Height", "Layers"})
        Check(stack->FindFieldByKey(key) != nullptr, std::string("LayerStack field ") + key);

    const Type* event = TypeRegistry::FindType("Event");
    Check(event != nullptr && BaseName(event) == "Value", "Event based on Value");
    const struct
    {
        const char* name;
        uint32_t id;
        const char* base;
    } events[] = {
        {"PointerPressEvent", 1, "PointerEvent"},   {"PointerMoveEvent", 2, "PointerEvent"},
        {"PointerReleaseEvent", 3, "PointerEvent"}, {"PointerCancelEvent", 4, "PointerEvent"},
        {"LayerExposeEvent", 7, "Event"},           {"LayerUnexposeEvent", 8, "Event"},
        {"LayerInsertEvent", 9, "Event"},           {"LayerRemoveEvent", 10, "Event"},
        {"LayerResizeEvent", 11, "Event"},          {"LayerStackChangedEvent", 12, "Event"},
        {"AppActivateEvent", 28, "Event"},          {"AppDeactivateEvent", 29, "Event"},
        {"AppSuspendEvent", 30, "Event"},           {"AppResumeEvent", 31, "Event"},
        {"AppFocusChangedEvent", 32, "Event"},      {"AppStorageWritePermissionResponseEvent", 33, "Event"},
    };
    for (const auto& e : events) {
        const Type* type = TypeRegistry::FindType(e.name);
        Check(type != nullptr, std::string("type ") + e.name);
        Check(type->GetEventTypeId() == e.id, std::string("event-type id of ") + e.name);
        Check(BaseName(type) == e.base, std::string("base of ") + e.name);
        Check(type->IsA(event), std::string("not an Event: ") + e.name);
    }
    Check(TypeRegistry::FindTypeByEventName("OnLayerResize") == TypeRegistry::FindType("LayerResizeEvent"),
          "event-name lookup");

    // The offsets are those of the classes themselves.
    const zq::LayerResizeEvent resize(320, 200);
    const Type* resizeType = TypeRegistry::FindType("LayerResizeEvent");
    Check(Read<int32_t>(event, "EventType", resize) == 11, "EventType field");
    Check(Read<int32_t>(resizeType, "Width", resize) == 320 && Read<int32_t>(resizeType, "Height", resize) == 200,
          "resize fields");
    const zq::PointerMoveEvent move(1.5f, -2.5f, 7);
    const Type* pointer = TypeRegistry::FindType("PointerEvent");
    Check(Read<float>(pointer, "X", move) == 1.5f && Read<float>(pointer, "Y", move) == -2.5f &&
              Read<int32_t>(pointer, "Pointer", move) == 7,
          "pointer fields");
    Check(Read<bool>(TypeRegistry::FindType("AppFocusChangedEvent"), "HasFocus", zq::AppFocusChangedEvent(true)),
          "focus field");

    TypeRegistry::Shutdown();
    Check(TypeRegistry::FindType("BaseApplication") == nullptr, "unregistered at shutdown");
    std::fprintf(stderr, "PASSED\n");
    std::fflush(stderr);
    std::_Exit(0);
}

// In a child process: start-up registers every type of the program.
TEST(ApplicationTypes, RegisteredByPlainClassNameAtStartUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunRegistration(), testing::ExitedWithCode(0), "PASSED");
}

} // namespace
