// Tests for the marker attributes and where they are attached.
#include "zq/reflect/Attribute.h"

#include "ReflectTestTypes.h"

namespace zq::reflect::test {
namespace {

using AttributeTest = ReflectTest;

TEST_F(AttributeTest, AttributeTypesDeriveFromValue)
{
    EXPECT_EQ(Attribute::StaticType()->GetBase(), Value::StaticType());
    for (Type* type : {SelectionContextAttribute::StaticType(), RefTypeAttribute::StaticType(),
                       CollectionTypeAttribute::StaticType()}) {
        EXPECT_EQ(type->GetBase(), Attribute::StaticType());
        EXPECT_TRUE(type->IsValueType());
        EXPECT_EQ(type->GetKind(), PrimitiveTypePOD);
        EXPECT_FALSE(type->CreateInstance());
    }
}

TEST_F(AttributeTest, AnAttributeSaysWhatItIsByItsType)
{
    const Vector<Attribute*>& attributes = Layer::StaticType()->GetAttributes();
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(attributes[0]->GetType(), SelectionContextAttribute::StaticType());
    EXPECT_TRUE(Shape::StaticType()->GetAttributes().empty());
    EXPECT_EQ(Layer::StaticType()->FindAttribute(RefTypeAttribute::StaticType()), nullptr);
}

TEST_F(AttributeTest, ReferenceAndCollectionTypesAreMarked)
{
    auto kinds = [](const Type* type) {
        std::vector<Type*> out;
        for (Attribute* a : type->GetAttributes()) {
            out.push_back(a->GetType());
        }
        return out;
    };
    EXPECT_EQ(kinds(GetRefObjectType()), std::vector<Type*>{RefTypeAttribute::StaticType()});
    EXPECT_EQ(kinds(Circle::StaticType()->GetRefType(nullptr)), std::vector<Type*>{RefTypeAttribute::StaticType()});
    EXPECT_EQ(kinds(GetRefObjectVectorType()), std::vector<Type*>{CollectionTypeAttribute::StaticType()});
    EXPECT_EQ(kinds(GetRefObjectSafeVectorType()), std::vector<Type*>{CollectionTypeAttribute::StaticType()});
    EXPECT_EQ(kinds(GetIntType()->GetVectorType(nullptr, nullptr, nullptr)),
              std::vector<Type*>{CollectionTypeAttribute::StaticType()});
}

} // namespace
} // namespace zq::reflect::test
