// Construction, member registration, queries and the flattened layout of reflected types.
#include "zq/reflect/Type.h"

#include "zq/Assert.h"
#include "zq/reflect/Attribute.h"
#include "zq/reflect/Enum.h"
#include "zq/reflect/Reflect.h"
#include "zq/reflect/TypeRegistry.h"

#include <algorithm>

namespace zq::reflect {

FieldInfo FieldInfo::FieldInfoEnum(const char* name, const char* key, Enum* enumeration, int32_t offset, Type* type,
                                   bool bitField)
{
    FieldInfo field(name, key, bitField ? PrimitiveTypeBitField : PrimitiveTypeEnum, 0, offset, type);
    field.mpEnum = enumeration;
    return field;
}

FieldInfo FieldInfo::FieldInfoStruct(const char* name, const char* key, Type* structType, int32_t offset, Type* type)
{
    FieldInfo field(name, key, PrimitiveTypeInlineStruct, 0, offset, type);
    field.mpStructType = structType;
    return field;
}

FieldInfo FieldInfo::FieldInfoSchema(const char* name, PrimitiveType kind)
{
    return FieldInfo(name, name, kind, 0, -1, nullptr);
}

Type::Type() = default;

Type::Type(const char* name, Type* base, PrimitiveType kind, uint32_t storedSize, Factory factory)
    : mName(name ? name : ""), mNativeTypeName(mName), mSerializedName(mName), mScriptName(mName), mBase(base),
      mKind(kind), mStoredSize(storedSize), mFactory(factory)
{
    if (base) {
        mScriptExtensionOffset = base->mScriptExtensionOffset;
        mIsValueType = base->mIsValueType;
        base->mDerivedTypes.push_back(this);
    }
}

Type::~Type()
{
    if (Value* asset = mDefaultAsset.exchange(nullptr)) {
        DeleteAsset(asset);
    }
    ForgetAssetTypeIndex();
    if (mBase) {
        auto& siblings = mBase->mDerivedTypes;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Types derived from this one hold a reference on it, so none is left; the cached
    // reference and vector types only hold references on their own (built-in) bases.
    for (auto& entry : mProperties) {
        delete entry.second;
    }
    for (auto& entry : mMethods) {
        delete entry.second;
    }
    for (auto& entry : mConstants) {
        delete entry.second;
    }
    for (auto& entry : mBridgeMethods) {
        delete entry.second;
    }
    for (Attribute* attribute : mAttributes) {
        delete attribute;
    }
}

String Type::GetEventName() const
{
    String name = "On";
    name += mName;
    constexpr std::string_view kSuffix = "Event";
    if (name.size() >= kSuffix.size() && std::string_view(name).substr(name.size() - kSuffix.size()) == kSuffix) {
        name.resize(name.size() - kSuffix.size());
    }
    return name;
}

bool Type::IsA(const Type* type, const Type* base)
{
    if (!base) {
        return false;
    }
    for (; type; type = type->mBase.Get()) {
        if (type == base) {
            return true;
        }
    }
    return false;
}

void Type::AddField(const FieldInfo& field)
{
    if (!ZQ_ASSERT(field.mpName && field.mpKey)) {
        return;
    }
    const std::string_view name(field.mpName);
    // A key view must point into the descriptor now stored, so a replaced entry is
    // removed first rather than overwritten under its old key text.
    mFields.erase(name);
    mFields.try_emplace(name, field);
    mKeyIndex.erase(std::string_view(field.mpKey));
    mKeyIndex.try_emplace(std::string_view(field.mpKey), name);
}

template <class Record>
void Type::Replace(quarrostl::hash_map<std::string_view, Record*>& map, Record* record)
{
    if (!ZQ_ASSERT(record != nullptr)) {
        return;
    }
    auto it = map.find(std::string_view(record->mName));
    if (it != map.end()) {
        Record* old = it->second;
        map.erase(it);
        if (old != record) {
            delete old;
        }
    }
    map.try_emplace(std::string_view(record->mName), record);
}

void Type::AddProperty(Property* property)
{
    Replace(mProperties, property);
}
void Type::AddMethod(Method* method)
{
    Replace(mMethods, method);
}
void Type::AddConstant(Constant* constant)
{
    Replace(mConstants, constant);
}
void Type::AddBridgeMethod(const BridgeMethod& method)
{
    Replace(mBridgeMethods, new BridgeMethod(method));
}

void Type::AddAttribute(Attribute* attribute)
{
    if (attribute) {
        mAttributes.push_back(attribute);
    }
}

Attribute* Type::FindAttribute(const Type* attributeType) const
{
    for (Attribute* attribute : mAttributes) {
        if (attribute->GetType() == attributeType) {
            return attribute;
        }
    }
    return nullptr;
}

const FieldInfo* Type::FindFieldByKey(std::string_view key) const
{
    auto index = mKeyIndex.find(key);
    if (index == mKeyIndex.end()) {
        return nullptr;
    }
    return FindField(index->second);
}

const FieldInfo* Type::FindField(std::string_view name) const
{
    auto it = mFields.find(name);
    return it != mFields.end() ? &it->second : nullptr;
}

template <class Record>
const Record* Type::FindInBases(const Type* type, quarrostl::hash_map<std::string_view, Record*> Type::*map,
                                std::string_view name)
{
    for (; type; type = type->mBase.Get()) {
        auto it = (type->*map).find(name);
        if (it != (type->*map).end()) {
            return it->second;
        }
    }
    return nullptr;
}

const Property* Type::FindProperty(std::string_view name) const
{
    return FindInBases(this, &Type::mProperties, name);
}
const Method* Type::FindMethod(std::string_view name) const
{
    return FindInBases(this, &Type::mMethods, name);
}
const Constant* Type::FindConstant(std::string_view name) const
{
    return FindInBases(this, &Type::mConstants, name);
}

BridgeMethod Type::FindBridgeMethod(std::string_view name) const
{
    const BridgeMethod* method = FindInBases(this, &Type::mBridgeMethods, name);
    return method ? *method : BridgeMethod{};
}

Ref<Object> Type::CreateInstance(void* argument) const
{
    if (mIsValueType || !mFactory) {
        return nullptr;
    }
    return mFactory(argument);
}

Type* Type::GetRefType(PointerGetter pointerGetter)
{
    if (!mRefType) {
        String name = "zq::Ref< ";
        name += mName;
        name += " >";
        Ref<Type> type = MakeRef<Type>(name.c_str(), GetRefObjectType(), PrimitiveTypeReference, 0, nullptr);
        type->SetReferencedType(this, pointerGetter);
        type->AddAttribute(new RefTypeAttribute());
        mRefType = std::move(type);
    }
    return mRefType.Get();
}

Type* Type::GetVectorType(ElementAccessor accessor, ResizeFunction resize, CountFunction count)
{
    if (!mVectorType) {
        String name = "quarrostl::vector< ";
        name += mName;
        name += " >";
        Ref<Type> type = MakeRef<Type>(name.c_str(), Value::StaticType(), PrimitiveTypeReference, 0, nullptr);
        type->SetElementType(this, accessor, resize, count);
        type->AddAttribute(new CollectionTypeAttribute());
        mVectorType = std::move(type);
    }
    return mVectorType.Get();
}

void Type::ComputeFlatLayout()
{
    mFlatFields.clear();
    mEnumTables.clear();
    AppendFlatLayout(mFlatFields, mEnumTables);
}

void Type::AppendFlatLayout(Vector<FlatField>& out, Vector<EnumTable>& tables) const
{
    if (mBase) {
        mBase->AppendFlatLayout(out, tables);
    }
    for (const auto& [name, field] : mFields) {
        if (field.mKind == PrimitiveTypeReference) {
            continue; // references are read through the database, not by position
        }
        FlatField entry;
        entry.mKey = field.mpKey;
        entry.mOffset = field.mOffset;
        if (field.mpEnum) {
            entry.mKind = field.mKind;
            entry.mEnumTableIndex = static_cast<int32_t>(tables.size());
            out.push_back(std::move(entry));
            EnumTable table;
            for (const Enum::Entry& value : field.mpEnum->GetEntries()) {
                table.push_back({value.mName, value.mValue});
            }
            tables.push_back(std::move(table));
        } else if (field.mpStructType) {
            const Type* structType = field.mpStructType;
            const int32_t tableBase = static_cast<int32_t>(tables.size());
            entry.mKind = PrimitiveTypeInlineStruct;
            entry.mSize = static_cast<uint32_t>(structType->mFlatFields.size());
            out.push_back(std::move(entry));
            for (FlatField member : structType->mFlatFields) {
                member.mOffset += field.mOffset;
                if (member.mKind == PrimitiveTypeEnum || member.mKind == PrimitiveTypeBitField) {
                    member.mEnumTableIndex += tableBase;
                }
                out.push_back(std::move(member));
            }
            tables.insert(tables.end(), structType->mEnumTables.begin(), structType->mEnumTables.end());
        } else {
            entry.mKind = field.mKind;
            entry.mSize = field.mStoredSize;
            out.push_back(std::move(entry));
        }
    }
}

} // namespace zq::reflect

namespace zq::reflect {

ZQ_REFLECT_DEFINE_WITH_FACTORY(Type, "Type", [](void*) -> Ref<Object> { return Ref<Object>(new Type()); }) {}

Type* Type::GetType() const
{
    return StaticType();
}

} // namespace zq::reflect
