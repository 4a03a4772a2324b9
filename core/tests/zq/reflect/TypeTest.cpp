// Tests for reflected types: fields and keys, members through bases, event names, reference
// and vector types, the flattened layout and instance creation.
#include "zq/reflect/Type.h"

#include "ReflectTestTypes.h"
#include "zq/reflect/Attribute.h"

#include <cstddef>
#include <set>
#include <string>

namespace zq::reflect::test {
namespace {

using TypeTest = ReflectTest;

TEST_F(TypeTest, FieldsCarryNameKeyKindOffsetAndType)
{
    Type* shape = Shape::StaticType();
    const FieldInfo* width = shape->FindFieldByKey("Width");
    ASSERT_NE(width, nullptr);
    EXPECT_STREQ(width->mpName, "m_Width");
    EXPECT_STREQ(width->mpKey, "Width");
    EXPECT_EQ(width->mKind, PrimitiveTypeInt32);
    EXPECT_EQ(width->mpType, GetIntType());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    EXPECT_EQ(width->mOffset, static_cast<int32_t>(offsetof(Shape, m_Width)));
    EXPECT_EQ(shape->FindFieldByKey("Bounds")->mOffset, static_cast<int32_t>(offsetof(Shape, m_Bounds)));
#pragma GCC diagnostic pop

    const FieldInfo* label = shape->FindFieldByKey("Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->mKind, PrimitiveTypeCString);
    EXPECT_EQ(label->mpType, GetCStringType());

    const FieldInfo* bounds = shape->FindFieldByKey("Bounds");
    EXPECT_EQ(bounds->mKind, PrimitiveTypeInlineStruct);
    EXPECT_EQ(bounds->mpStructType, Bounds::StaticType());

    const FieldInfo* flags = shape->FindFieldByKey("Flags");
    EXPECT_EQ(flags->mKind, PrimitiveTypeBitField);
    EXPECT_EQ(flags->mpEnum, GetShapeFlagsEnum());
    EXPECT_EQ(Bounds::StaticType()->FindFieldByKey("mode")->mKind, PrimitiveTypeEnum);

    const FieldInfo* parent = shape->FindFieldByKey("Parent");
    EXPECT_EQ(parent->mKind, PrimitiveTypeReference);
    EXPECT_EQ(parent->mpType->GetReferencedType(), shape);

    const FieldInfo* paths = shape->FindFieldByKey("texturePaths");
    ASSERT_NE(paths, nullptr);
    EXPECT_STREQ(paths->mpName, "m_TexturePath");
    EXPECT_EQ(paths->mKind, PrimitiveTypeReference);
    ASSERT_NE(paths->mpType, nullptr);
    EXPECT_EQ(paths->mpType->GetName(), "quarrostl::vector< CString >");
    EXPECT_EQ(paths->mpType->GetElementType(), GetCStringType());
    Shape sample;
    sample.m_TexturePath = {String("a.png"), String("b.png")};
    void* container = reinterpret_cast<char*>(&sample) + paths->mOffset;
    EXPECT_EQ(paths->mpType->GetCountFunction()(container), 2u);
    EXPECT_EQ(*static_cast<String*>(paths->mpType->GetElementAccessor()(container, 1)), "b.png");

    // Keys and names are different texts: a lookup by the member name is not a key.
    EXPECT_EQ(shape->FindFieldByKey("m_Width"), nullptr);
    EXPECT_NE(shape->FindField("m_Width"), nullptr);

    const FieldInfo schema = FieldInfo::FieldInfoSchema("count", PrimitiveTypeUint16);
    EXPECT_STREQ(schema.mpKey, "count");
    EXPECT_EQ(schema.mOffset, -1);
    EXPECT_EQ(schema.mpType, nullptr);
}

TEST_F(TypeTest, SecondFieldWithTheSameKeyTakesTheKey)
{
    Type type("Twice", nullptr, PrimitiveTypePOD, 8, nullptr);
    type.AddField(FieldInfo("m_Old", "Value", PrimitiveTypeInt32, 0, 0, GetIntType()));
    type.AddField(FieldInfo("m_New", "Value", PrimitiveTypeFloat, 0, 4, GetFloatType()));
    EXPECT_STREQ(type.FindFieldByKey("Value")->mpName, "m_New");
    ASSERT_NE(type.FindField("m_Old"), nullptr);
    EXPECT_EQ(type.FindField("m_Old")->mOffset, 0);

    // A field replaced under its name keeps nothing of the old descriptor.
    type.AddField(FieldInfo("m_New", "Renamed", PrimitiveTypeInt8, 0, 6, GetCharType()));
    EXPECT_EQ(type.FindField("m_New")->mOffset, 6);
    EXPECT_STREQ(type.FindFieldByKey("Renamed")->mpName, "m_New");
}

TEST_F(TypeTest, FieldsByKeyAreOwnButMembersAreFoundThroughBases)
{
    Type* circle = Circle::StaticType();
    EXPECT_NE(circle->FindFieldByKey("Radius"), nullptr);
    EXPECT_EQ(circle->FindFieldByKey("Width"), nullptr);

    // Walking the bases finds a key a base declares, as readers of a whole class do.
    const FieldInfo* found = nullptr;
    for (const Type* t = circle; t && !found; t = t->GetBase()) {
        found = t->FindFieldByKey("Width");
    }
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->mpName, "m_Width");

    EXPECT_NE(circle->FindMethod("Grow"), nullptr);
    EXPECT_NE(circle->FindMethod("Roll"), nullptr);
    EXPECT_EQ(Shape::StaticType()->FindMethod("Roll"), nullptr);
    EXPECT_EQ(circle->FindMethod("Create")->mFlags, Method::kStatic);
    EXPECT_NE(circle->FindProperty("Area"), nullptr);
    EXPECT_EQ(circle->FindConstant("MaxWidth")->mValue, 4096);
    EXPECT_EQ(circle->FindProperty("Missing"), nullptr);
    EXPECT_TRUE(circle->FindBridgeMethod("Missing").IsEmpty());
}

TEST_F(TypeTest, RecordsOfTheSameNameReplaceEarlierOnes)
{
    // Types hold references on their bases, so types made in a test live in Refs.
    Ref<Type> holder = MakeRef<Type>("Records", nullptr, PrimitiveTypePOD, 8, nullptr);
    Type& type = *holder;
    type.AddConstant(new Constant("Limit", 1));
    type.AddConstant(new Constant("Limit", 2));
    EXPECT_EQ(type.FindConstant("Limit")->mValue, 2);
    EXPECT_EQ(type.GetConstants().size(), 1u);

    BridgeMethod method;
    method.mName = "Reset";
    method.mFunction = 0x1234;
    method.mFlags = BridgeMethod::kReturnsObject;
    type.AddBridgeMethod(method);
    Ref<Type> derived = MakeRef<Type>("Derived", &type, PrimitiveTypePOD, 8, nullptr);
    EXPECT_EQ(derived->FindBridgeMethod("Reset").mFunction, 0x1234u);
    derived.Reset();
    EXPECT_TRUE(type.GetDerivedTypes().empty());
}

TEST_F(TypeTest, EventNameDropsATrailingEvent)
{
    EXPECT_EQ(SwipeDoneEvent::StaticType()->GetEventName(), "OnSwipeDone");
    EXPECT_EQ(Layer::StaticType()->GetEventName(), "OnLayer");
    EXPECT_EQ(Event::StaticType()->GetEventName(), "On");
    EXPECT_EQ(Type("EventSource", nullptr, PrimitiveTypePOD, 0, nullptr).GetEventName(), "OnEventSource");
}

TEST_F(TypeTest, ConstructionInheritsFromTheBase)
{
    Type* shape = Shape::StaticType();
    EXPECT_EQ(shape->GetName(), "Shape");
    EXPECT_EQ(shape->GetSerializedName(), "Shape");
    EXPECT_EQ(shape->GetScriptName(), "Shape");
    EXPECT_EQ(shape->GetNativeTypeName(), typeid(Shape).name());
    EXPECT_EQ(Enum::StaticType()->GetNativeTypeName(), "N2zq7reflect4EnumE");
    EXPECT_EQ(shape->GetKind(), PrimitiveTypePOD);
    EXPECT_EQ(shape->GetStoredSize(), sizeof(Shape));
    EXPECT_EQ(shape->GetBase(), Object::StaticType());

    const auto& derived = shape->GetDerivedTypes();
    EXPECT_NE(std::find(derived.begin(), derived.end(), Circle::StaticType()), derived.end());

    EXPECT_FALSE(shape->IsValueType());
    EXPECT_TRUE(Value::StaticType()->IsValueType());
    EXPECT_TRUE(Bounds::StaticType()->IsValueType());

    Ref<Type> base = MakeRef<Type>("WithExtension", nullptr, PrimitiveTypePOD, 64, nullptr);
    base->SetScriptExtensionOffset(24);
    Ref<Type> child = MakeRef<Type>("ChildWithExtension", base.Get(), PrimitiveTypePOD, 64, nullptr);
    EXPECT_TRUE(child->HasScriptExtension());
    char instance[64];
    EXPECT_EQ(child->GetScriptExtension(instance), instance + 24);
    // The base lives while a derived type does.
    Type* rawBase = base.Get();
    base.Reset();
    EXPECT_EQ(child->GetBase(), rawBase);
    EXPECT_EQ(rawBase->GetDerivedTypes().size(), 1u);
    EXPECT_EQ(Type("Plain", nullptr, PrimitiveTypePOD, 0, nullptr).GetScriptExtension(instance), nullptr);
}

TEST_F(TypeTest, IsAFollowsTheBaseChain)
{
    EXPECT_TRUE(Type::IsA(Circle::StaticType(), Circle::StaticType()));
    EXPECT_TRUE(Type::IsA(Circle::StaticType(), Shape::StaticType()));
    EXPECT_TRUE(Type::IsA(Circle::StaticType(), Object::StaticType()));
    EXPECT_FALSE(Type::IsA(Shape::StaticType(), Circle::StaticType()));
    EXPECT_FALSE(Type::IsA(Circle::StaticType(), Value::StaticType()));
    EXPECT_FALSE(Type::IsA(nullptr, Object::StaticType()));
    EXPECT_FALSE(Type::IsA(Circle::StaticType(), nullptr));
}

TEST_F(TypeTest, CreateInstanceUsesTheFactory)
{
    Ref<Object> circle = Circle::StaticType()->CreateInstance();
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->GetType(), Circle::StaticType());

    EXPECT_FALSE(Bounds::StaticType()->CreateInstance()); // a value type
    EXPECT_FALSE(AbstractShape::StaticType()->CreateInstance());
    EXPECT_FALSE(Object::StaticType()->CreateInstance());

    Ref<Object> empty = Type::StaticType()->CreateInstance();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetType(), Type::StaticType());
    EXPECT_TRUE(static_cast<Type*>(empty.Get())->GetName().empty());
}

TEST_F(TypeTest, RefTypeIsBuiltOnceAndNotRegistered)
{
    Type* shape = Shape::StaticType();
    Type* ref = shape->GetRefType(nullptr);
    EXPECT_EQ(shape->GetRefType(nullptr), ref);
    EXPECT_EQ(ref->GetName(), "zq::Ref< Shape >");
    EXPECT_EQ(ref->GetBase(), GetRefObjectType());
    EXPECT_EQ(ref->GetKind(), PrimitiveTypeReference);
    EXPECT_EQ(ref->GetStoredSize(), 0u);
    EXPECT_EQ(ref->GetReferencedType(), shape);
    EXPECT_NE(ref->FindAttribute(RefTypeAttribute::StaticType()), nullptr);
    EXPECT_EQ(TypeRegistry::FindType("zq::Ref< Shape >"), nullptr);

    // The getter the field registration gave reads the pointer out of a reference.
    Ref<Shape> held = MakeRef<Circle>();
    EXPECT_EQ(ref->GetPointerGetter()(&held), held.Get());
}

TEST_F(TypeTest, VectorTypeIsBuiltOnceWithItsCollectionFunctions)
{
    using Floats = Vector<float>;
    auto element = [](void* c, int32_t i) -> void* { return &(*static_cast<Floats*>(c))[static_cast<size_t>(i)]; };
    auto resize = [](void* c, uint32_t n) { static_cast<Floats*>(c)->resize(n); };
    auto count = [](const void* c) { return static_cast<uint32_t>(static_cast<const Floats*>(c)->size()); };
    Type* vector = GetFloatType()->GetVectorType(element, resize, count);
    EXPECT_EQ(GetFloatType()->GetVectorType(nullptr, nullptr, nullptr), vector);
    EXPECT_EQ(vector->GetName(), "quarrostl::vector< float >");
    EXPECT_EQ(vector->GetBase(), Value::StaticType());
    EXPECT_EQ(vector->GetKind(), PrimitiveTypeReference);
    EXPECT_EQ(vector->GetElementType(), GetFloatType());
    EXPECT_NE(vector->FindAttribute(CollectionTypeAttribute::StaticType()), nullptr);

    Floats values;
    vector->GetResizeFunction()(&values, 3);
    *static_cast<float*>(vector->GetElementAccessor()(&values, 2)) = 1.5f;
    EXPECT_EQ(vector->GetCountFunction()(&values), 3u);
    EXPECT_EQ(values[2], 1.5f);
}

TEST_F(TypeTest, FlattenedLayoutPutsInheritedFieldsFirstAndExpandsStructs)
{
    const Vector<FlatField>& flat = Circle::StaticType()->GetFlatFields();
    std::vector<std::string> keys;
    for (const FlatField& f : flat) {
        keys.emplace_back(f.mKey);
    }
    // The reference field is read through the database, not by position.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Parent"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "texturePaths"), 0);
    ASSERT_EQ(keys.back(), "Radius");
    EXPECT_EQ(keys.size(), 4u + 1u + 1u + 3u * 2u);

    // The struct entry is followed by its members, nested structs recursively, with
    // both offsets added.
    auto at = std::find(keys.begin(), keys.end(), "Bounds");
    ASSERT_NE(at, keys.end());
    const size_t b = static_cast<size_t>(at - keys.begin());
    EXPECT_EQ(flat[b].mKind, PrimitiveTypeInlineStruct);
    EXPECT_EQ(flat[b].mSize, 7u); // mode, x + 2, y + 2
    std::set<std::string> members(keys.begin() + static_cast<long>(b) + 1, keys.begin() + static_cast<long>(b) + 8);
    EXPECT_EQ(members, (std::set<std::string>{"mode", "x", "y", "min", "max"}));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    const int32_t boundsOffset = static_cast<int32_t>(offsetof(Shape, m_Bounds));
    const int32_t yOffset = static_cast<int32_t>(offsetof(Bounds, m_Y));
    const int32_t maxOffset = static_cast<int32_t>(offsetof(Extent, m_Max));
#pragma GCC diagnostic pop
    bool sawYMax = false;
    for (size_t i = b + 1; i < b + 8; ++i) {
        if (flat[i].mKind == PrimitiveTypeInlineStruct && flat[i].mKey == "y") {
            for (size_t j = i + 1; j <= i + flat[i].mSize; ++j) {
                if (flat[j].mKey == "max") {
                    EXPECT_EQ(flat[j].mOffset, boundsOffset + yOffset + maxOffset);
                    sawYMax = true;
                }
            }
        }
    }
    EXPECT_TRUE(sawYMax);

    // Every enum entry points at a copy of its enum's values.
    const Vector<EnumTable>& tables = Circle::StaticType()->GetEnumTables();
    for (const FlatField& f : flat) {
        if (f.mKind == PrimitiveTypeEnum) {
            ASSERT_LT(static_cast<size_t>(f.mEnumTableIndex), tables.size());
            EXPECT_EQ(tables[static_cast<size_t>(f.mEnumTableIndex)][1].mName, "Outline");
        } else if (f.mKind == PrimitiveTypeBitField) {
            EXPECT_EQ(tables[static_cast<size_t>(f.mEnumTableIndex)][2].mValue, 6);
        }
    }
    EXPECT_EQ(tables.size(), 2u);
}

} // namespace
} // namespace zq::reflect::test
