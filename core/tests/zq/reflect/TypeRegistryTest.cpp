// Tests for the type registry: lookups by name, serialized name and event name, the built-in
// types, the index-name table, and the start-up and shutdown of the static registrations.
#include "zq/reflect/TypeRegistry.h"

#include "ReflectTestTypes.h"
#include "zq/reflect/Attribute.h"

#include <string>

namespace zq::reflect::test {
namespace {

using TypeRegistryTest = ReflectTest;

TEST_F(TypeRegistryTest, StaticRecordsRegisterTypesAtStartUp)
{
    // Init2 ran every record of this executable: the types are found without their getters
    // having been called by the test.
    for (const char* name : {"Object", "Value", "Type", "Enum", "Attribute", "SelectionContextAttribute",
                             "RefTypeAttribute", "CollectionTypeAttribute", "Shape", "Circle", "Bounds"}) {
        Type* type = TypeRegistry::FindType(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_EQ(type->GetName(), name);
    }
    EXPECT_EQ(TypeRegistry::FindType("Circle"), Circle::StaticType());
    EXPECT_EQ(TypeRegistry::FindType("Type")->GetBase(), TypeRegistry::FindType("Object"));
    EXPECT_EQ(TypeRegistry::FindType("RefTypeAttribute")->GetBase(), TypeRegistry::FindType("Attribute"));
    EXPECT_EQ(TypeRegistry::FindType("Attribute")->GetBase(), TypeRegistry::FindType("Value"));
    EXPECT_NE(TypeRegistry::FindEnum("ShapeMode"), nullptr);
}

TEST_F(TypeRegistryTest, LookupsCompareWholeNames)
{
    EXPECT_EQ(TypeRegistry::FindType("Circl"), nullptr);
    EXPECT_EQ(TypeRegistry::FindType("Circles"), nullptr);
    EXPECT_EQ(TypeRegistry::FindType("circle"), nullptr);
    EXPECT_EQ(TypeRegistry::FindType(""), nullptr);
    // A range inside a longer text.
    const std::string text = "CircleShape";
    EXPECT_EQ(TypeRegistry::FindType(std::string_view(text).substr(0, 6)), Circle::StaticType());
}

TEST_F(TypeRegistryTest, SerializedNameIsASeparateKey)
{
    Type* sprite = Sprite::StaticType();
    EXPECT_EQ(TypeRegistry::FindType("Sprite"), sprite);
    EXPECT_EQ(TypeRegistry::FindTypeBySerializedName("SpriteData"), sprite);
    EXPECT_EQ(TypeRegistry::FindTypeBySerializedName("Sprite"), nullptr);
    EXPECT_EQ(TypeRegistry::FindType("SpriteData"), nullptr);
    EXPECT_EQ(TypeRegistry::FindTypeBySerializedName("Circle"), Circle::StaticType());
}

TEST_F(TypeRegistryTest, EventTypesAreFoundByTheirHandlerName)
{
    EXPECT_EQ(TypeRegistry::FindTypeByEventName("OnSwipeDone"), SwipeDoneEvent::StaticType());
    // The engine's own "Event" may be linked in too; either one answers to the bare handler name.
    const Type* bare = TypeRegistry::FindTypeByEventName("On");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(std::string_view(bare->GetName()), "Event");
    EXPECT_EQ(TypeRegistry::FindTypeByEventName("OnSwipeDoneEvent"), nullptr);
    // Only types with an event id enter the map.
    EXPECT_EQ(TypeRegistry::FindTypeByEventName("OnLayer"), nullptr);
    EXPECT_EQ(TypeRegistry::FindTypeByEventName("OnCircle"), nullptr);
}

TEST_F(TypeRegistryTest, BuiltInTypesAreNotInTheMapsExceptTheQuatAlias)
{
    ASSERT_NE(GetQuatType(), nullptr);
    EXPECT_EQ(TypeRegistry::FindTypeBySerializedName("Quat"), GetQuatType());
    EXPECT_EQ(TypeRegistry::FindType("math::Quat"), nullptr);
    EXPECT_EQ(TypeRegistry::FindType("int"), nullptr);
    EXPECT_EQ(GetUint16Type(), nullptr);
    EXPECT_EQ(GetAABBType(), nullptr);
}

TEST_F(TypeRegistryTest, BuiltInTypesCarryTheirShape)
{
    struct Row
    {
        Type* type;
        const char* name;
        PrimitiveType kind;
        uint32_t storedSize, size, alignment;
        bool byValue;
    };
    const Row rows[] = {
        {GetCharType(), "char", PrimitiveTypeInt8, 0, 1, 1, true},
        {GetUnsignedCharType(), "unsigned char", PrimitiveTypeUint8, 0, 1, 1, true},
        {GetShortType(), "short", PrimitiveTypeInt16, 0, 2, 2, true},
        {GetIntType(), "int", PrimitiveTypeInt32, 0, 4, 4, true},
        {GetUint32Type(), "uint32_t", PrimitiveTypeUint32, 0, 4, 4, true},
        {GetUint64Type(), "uint64_t", PrimitiveTypeUint64, 0, 8, 8, true},
        {GetCStringType(), "CString", PrimitiveTypeCString, 0, 32, 8, false},
        {GetSymbolType(), "Symbol", PrimitiveTypeSymbol, 0, 8, 8, true},
        {GetConstCharPtrType(), "const char*", PrimitiveTypeCData, 0, 8, 8, true},
        {GetFloatType(), "float", PrimitiveTypeFloat, 0, 4, 4, true},
        {GetBoolType(), "bool", PrimitiveTypeBoolean, 0, 1, 1, true},
        {GetSzArrayType(), "sz::Array", PrimitiveTypeReference, 0, 24, 8, false},
        {GetSzBulkItemType(), "sz::BulkItem", PrimitiveTypeBulkItem, 0, 48, 8, false},
        {GetSzDatabaseType(), "sz::Database", PrimitiveTypePOD, 672, 672, 8, false},
        {GetSzObjectType(), "sz::Object", PrimitiveTypeReference, 0, 24, 8, false},
        {GetRefObjectType(), "Ref<Object>", PrimitiveTypePOD, 8, 8, 8, false},
        {GetRefObjectVectorType(), "quarrostl::vector< Ref<Object> >", PrimitiveTypePOD, 32, 32, 8, false},
        {GetRefObjectSafeVectorType(), "SafeVector< Ref<Object> >", PrimitiveTypePOD, 40, 40, 8, false},
        {GetVector2Type(), "math::Vector2", PrimitiveTypeFloat2, 8, 8, 4, true},
        {GetVector3Type(), "math::Vector3", PrimitiveTypeFloat3, 12, 16, 16, true},
        {GetVector4Type(), "math::Vector4", PrimitiveTypeFloat4, 16, 16, 16, true},
        {GetMatrix3Type(), "math::Matrix3", PrimitiveTypePOD, 48, 48, 16, true},
        {GetMatrix4Type(), "math::Matrix4", PrimitiveTypePOD, 64, 64, 16, true},
        {GetQuatType(), "math::Quat", PrimitiveTypePOD, 16, 16, 16, true},
        {GetDateTimeType(), "Quarro::StdC::DateTime", PrimitiveTypePOD, 16, 16, 8, true},
        {GetScriptOwnedValueType(), "script::ScriptOwnedValue", PrimitiveTypePOD, 24, 24, 8, false},
    };
    for (const Row& row : rows) {
        ASSERT_NE(row.type, nullptr) << row.name;
        EXPECT_EQ(row.type->GetName(), row.name);
        EXPECT_EQ(row.type->GetKind(), row.kind) << row.name;
        EXPECT_EQ(row.type->GetStoredSize(), row.storedSize) << row.name;
        EXPECT_EQ(row.type->GetSize(), row.size) << row.name;
        EXPECT_EQ(row.type->GetAlignment(), row.alignment) << row.name;
        EXPECT_EQ(row.type->IsByValue(), row.byValue) << row.name;
        EXPECT_EQ(row.type->GetBase(), nullptr) << row.name;
        EXPECT_FALSE(row.type->CreateInstance()) << row.name;
    }

    Type* ref = GetRefObjectType();
    EXPECT_NE(ref->FindAttribute(RefTypeAttribute::StaticType()), nullptr);
    EXPECT_EQ(ref->GetReferencedType(), GetSzObjectType());
    Ref<Object> object = MakeRef<Shape>();
    Ref<Object> null;
    EXPECT_EQ(ref->GetPointerGetter()(&object), object.Get());
    EXPECT_EQ(ref->GetPointerGetter()(&null), nullptr);

    Type* vector = GetRefObjectVectorType();
    EXPECT_NE(vector->FindAttribute(CollectionTypeAttribute::StaticType()), nullptr);
    EXPECT_EQ(vector->GetElementType(), ref);
    Vector<Ref<Object>> objects{object, null};
    EXPECT_EQ(vector->GetCountFunction()(&objects), 2u);
    EXPECT_EQ(vector->GetElementAccessor()(&objects, 1), &objects[1]);
    EXPECT_EQ(vector->GetElementAccessor()(&objects, -1), nullptr);
    EXPECT_EQ(vector->GetElementAccessor()(&objects, 2), nullptr);
    EXPECT_NE(GetRefObjectSafeVectorType()->FindAttribute(CollectionTypeAttribute::StaticType()), nullptr);
}

TEST_F(TypeRegistryTest, InitTwiceKeepsOneRegistry)
{
    Type* intType = GetIntType();
    Type* object = TypeRegistry::FindType("Object");
    TypeRegistry::Init();
    EXPECT_EQ(GetIntType(), intType);
    EXPECT_EQ(TypeRegistry::FindType("Object"), object);
}

TEST_F(TypeRegistryTest, ALaterTypeOfTheSameNameReplacesTheEntry)
{
    Ref<Type> first = MakeRef<Type>("Twin", nullptr, PrimitiveTypePOD, 0, nullptr);
    Ref<Type> second = MakeRef<Type>("Twin", nullptr, PrimitiveTypePOD, 0, nullptr);
    TypeRegistry::RegisterType(first.Get());
    TypeRegistry::RegisterType(second.Get());
    EXPECT_EQ(TypeRegistry::FindType("Twin"), second.Get());

    // Unregistering the replaced type leaves the later one's entry alone.
    TypeRegistry::UnregisterType(first.Get());
    EXPECT_EQ(TypeRegistry::FindType("Twin"), second.Get());
    TypeRegistry::UnregisterType(second.Get());
    EXPECT_EQ(TypeRegistry::FindType("Twin"), nullptr);
    EXPECT_EQ(TypeRegistry::FindTypeBySerializedName("Twin"), nullptr);
}

TEST_F(TypeRegistryTest, IterationVisitsEveryRegisteredType)
{
    size_t seen = 0;
    bool sawCircle = false;
    for (const auto& [name, type] : TypeRegistry::GetTypes()) {
        EXPECT_EQ(name, std::string_view(type->GetName()));
        sawCircle |= type == Circle::StaticType();
        ++seen;
    }
    EXPECT_TRUE(sawCircle);
    EXPECT_GE(seen, 11u);
    EXPECT_EQ(TypeRegistry::GetEnums().count("ShapeFlags"), 1u);
}

TEST(TypeRegistryLifecycle, ShutdownForgetsEveryTypeAndInitRebuildsThem)
{
    ReflectTest::EnsureRegistry();
    Ref<Type> kept = Circle::StaticType(); // keeps the old type alive past shutdown
    ReflectTest::Shutdown();
    EXPECT_FALSE(TypeRegistry::IsInitialized());
    EXPECT_EQ(TypeRegistry::FindType("Circle"), nullptr);
    EXPECT_EQ(TypeRegistry::FindEnum("ShapeMode"), nullptr);
    EXPECT_EQ(GetIntType(), nullptr);
    EXPECT_EQ(TypeRegistry::GetTypes().size(), 0u);
    // The holder was cleared: the type is no longer its class's type.
    EXPECT_EQ(kept->GetRefCount(), 1);

    ReflectTest::EnsureRegistry();
    Type* rebuilt = TypeRegistry::FindType("Circle");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, kept.Get());
    EXPECT_EQ(rebuilt, Circle::StaticType());
    EXPECT_NE(GetIntType(), nullptr);
}

TEST(TypeRegistryLifecycle, AGetterCalledBeforeInitCreatesTheRegistry)
{
    ReflectTest::Shutdown();
    ASSERT_FALSE(TypeRegistry::IsInitialized());
    Type* object = Object::StaticType();
    EXPECT_TRUE(TypeRegistry::IsInitialized());
    EXPECT_EQ(TypeRegistry::FindType("Object"), object);
    EXPECT_NE(GetIntType(), nullptr);
    ReflectTest::Shutdown();
    ReflectTest::EnsureRegistry();
}

TEST(TypeRegistryLifecycle, LookupsBeforeInitFindNothing)
{
    ReflectTest::Shutdown();
    ASSERT_FALSE(TypeRegistry::IsInitialized());
    EXPECT_EQ(TypeRegistry::FindType("Object"), nullptr);
    EXPECT_EQ(TypeRegistry::FindTypeBySerializedName("Quat"), nullptr);
    EXPECT_EQ(TypeRegistry::FindTypeByEventName("On"), nullptr);
    EXPECT_EQ(TypeRegistry::FindEnum("ShapeMode"), nullptr);
    EXPECT_EQ(TypeRegistry::GetIndexName(1), nullptr);
    TypeRegistry::UnregisterType(nullptr);
    TypeRegistry::Shutdown(); // nothing to undo
    ReflectTest::EnsureRegistry();
}

} // namespace
} // namespace zq::reflect::test
