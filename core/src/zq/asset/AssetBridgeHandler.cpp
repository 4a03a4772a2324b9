// The asset database bridge handler: finds a live database asset, walks a property path, stores a sent value.
#include "zq/asset/AssetBridgeHandler.h"

#include "zq/Symbol.h"
#include "zq/asset/AssetManager.h"
#include "zq/reflect/PrimitiveType.h"
#include "zq/reflect/Type.h"
#include "zq/serialization/DatabaseFormat.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zq::thalo::assetbridge {

namespace {

using reflect::PrimitiveType;

struct DatabaseEntry
{
    std::string mPath;
    std::vector<LiveEditSubscription> mSubscriptions;
};

struct Fnv1Hash
{
    size_t operator()(const std::string& s) const
    {
        uint32_t hash = 0x811C9DC5u;
        for (char c : s) {
            hash = (hash * 16777619u) ^ uint32_t(int32_t(static_cast<signed char>(c)));
        }
        return hash;
    }
};

using Registry = std::unordered_map<std::string, DatabaseEntry, Fnv1Hash>;
std::unique_ptr<Registry> gRegistry;

// "{0}"/"{1}" substitution of the handler's fixed error texts.
std::string Fill(std::string text, const std::string& a, const std::string& b = {})
{
    for (auto [token, value] : {std::pair<const char*, const std::string*>{"{0}", &a}, {"{1}", &b}}) {
        const size_t at = text.find(token);
        if (at != std::string::npos) {
            text.replace(at, 3, *value);
        }
    }
    return text;
}

bool AllDigits(const std::string& part)
{
    if (part.empty()) {
        return false;
    }
    for (char c : part) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

struct Target
{
    void* mpObject = nullptr;
    reflect::Type* mpType = nullptr;
    uint32_t mKind = reflect::PrimitiveTypeUnknown;
    uint32_t mSize = 0;
};

// Walks the parts after "default"; on failure `failedAt` is the offset of the failing part.
bool ResolvePath(Asset* asset, const std::string& path, Target& target, size_t& failedAt)
{
    target.mpObject = asset;
    target.mpType = asset->GetType();
    target.mKind = target.mpType->GetKind();
    size_t pos = path.find('/') + 1; // skip "default"
    while (pos <= path.size()) {
        const size_t end = std::min(path.find('/', pos), path.size());
        const std::string part = path.substr(pos, end - pos);
        failedAt = pos;
        if (target.mpObject == nullptr || target.mpType == nullptr) {
            return false;
        }
        reflect::Type* type = target.mpType;
        if (type->GetElementType() != nullptr && AllDigits(part)) {
            if (part.size() > 9) {
                return false; // beyond any element count
            }
            const int32_t index = std::stoi(part);
            const uint32_t count = type->GetCountFunction() ? type->GetCountFunction()(target.mpObject) : 0;
            if (index < 0 || uint32_t(index) >= count || type->GetElementAccessor() == nullptr) {
                return false;
            }
            target.mpObject = type->GetElementAccessor()(target.mpObject, index);
            target.mpType = type->GetElementType();
            target.mKind = target.mpType->GetKind();
            target.mSize = target.mpType->GetSize();
        } else {
            const reflect::FieldInfo* field = type->FindField(part);
            if (field == nullptr) {
                field = type->FindFieldByKey(part);
            }
            if (field == nullptr || field->mOffset < 0) {
                return false;
            }
            void* address = static_cast<char*>(target.mpObject) + field->mOffset;
            reflect::Type* fieldType =
                field->mKind == reflect::PrimitiveTypeInlineStruct && field->mpStructType != nullptr
                    ? field->mpStructType
                    : field->mpType;
            if (fieldType != nullptr && fieldType->GetPointerGetter() != nullptr) {
                address = fieldType->GetPointerGetter()(address);
                fieldType = fieldType->GetReferencedType();
            }
            target.mpObject = address;
            target.mpType = fieldType;
            target.mKind = field->mKind;
            target.mSize = fieldType != nullptr ? fieldType->GetSize() : 0;
        }
        pos = end + 1;
    }
    return target.mpObject != nullptr && target.mpType != nullptr;
}

template <class T>
void Put(void* at, T value)
{
    std::memcpy(at, &value, sizeof(T));
}

bool StoreInteger(void* at, uint32_t kind, int64_t value, bool fromEnum)
{
    switch (kind) {
    case reflect::PrimitiveTypeInt8:
    case reflect::PrimitiveTypeUint8:
        Put<uint8_t>(at, uint8_t(value));
        return true;
    case reflect::PrimitiveTypeInt16:
    case reflect::PrimitiveTypeUint16:
        Put<uint16_t>(at, uint16_t(value));
        return true;
    case reflect::PrimitiveTypeInt32:
    case reflect::PrimitiveTypeUint32:
        Put<uint32_t>(at, uint32_t(value));
        return true;
    case reflect::PrimitiveTypeInt64:
    case reflect::PrimitiveTypeUint64:
        Put<int64_t>(at, value);
        return true;
    default:
        break;
    }
    if (fromEnum) {
        return false;
    }
    switch (kind) {
    case reflect::PrimitiveTypeBoolean:
        Put<bool>(at, value != 0);
        return true;
    case reflect::PrimitiveTypeFloat:
        Put<float>(at, float(value));
        return true;
    case reflect::PrimitiveTypeDouble:
        Put<double>(at, double(value));
        return true;
    default:
        return false;
    }
}

bool Store(const AssetSetValueRequest& request, const Target& target)
{
    void* at = target.mpObject;
    const uint32_t kind = target.mKind;
    switch (request.mValueType) {
    case reflect::PrimitiveTypeInt8:
    case reflect::PrimitiveTypeUint8:
    case reflect::PrimitiveTypeInt16:
    case reflect::PrimitiveTypeUint16:
    case reflect::PrimitiveTypeInt32:
    case reflect::PrimitiveTypeUint32:
    case reflect::PrimitiveTypeInt64:
    case reflect::PrimitiveTypeUint64:
        return StoreInteger(at, kind, request.mInt, false);
    case reflect::PrimitiveTypeBoolean:
        switch (kind) {
        case reflect::PrimitiveTypeInt8:
        case reflect::PrimitiveTypeUint8:
        case reflect::PrimitiveTypeBoolean:
            Put<uint8_t>(at, request.mBool ? 1 : 0);
            return true;
        default:
            return kind >= reflect::PrimitiveTypeInt16 && kind <= reflect::PrimitiveTypeUint64 &&
                   StoreInteger(at, kind, request.mBool ? 1 : 0, true);
        }
    case reflect::PrimitiveTypeFloat:
    case reflect::PrimitiveTypeDouble: {
        const float f = request.mFloats[0];
        switch (kind) {
        case reflect::PrimitiveTypeUint32:
            Put<uint32_t>(at, uint32_t(f));
            return true;
        case reflect::PrimitiveTypeUint64:
            Put<uint64_t>(at, uint64_t(f));
            return true;
        case reflect::PrimitiveTypeBoolean:
            Put<bool>(at, f != 0.f);
            return true;
        case reflect::PrimitiveTypeFloat:
            Put<float>(at, f);
            return true;
        case reflect::PrimitiveTypeDouble:
            Put<double>(at, double(f));
            return true;
        default:
            return kind >= reflect::PrimitiveTypeInt8 && kind <= reflect::PrimitiveTypeInt64 &&
                   StoreInteger(at, kind, int64_t(f), true);
        }
    }
    case reflect::PrimitiveTypeString:
    case reflect::PrimitiveTypeSymbol:
    case reflect::PrimitiveTypeCData:
    case reflect::PrimitiveTypeCString:
        if (kind == reflect::PrimitiveTypeSymbol) {
            *static_cast<Symbol*>(at) = Symbol(request.mString.c_str());
            return true;
        }
        // Text fields are engine strings.
        if (kind == reflect::PrimitiveTypeString || kind == reflect::PrimitiveTypeCData ||
            kind == reflect::PrimitiveTypeCString) {
            *static_cast<String*>(at) = String(request.mString.c_str());
            return true;
        }
        return false;
    case reflect::PrimitiveTypeEnum:
    case reflect::PrimitiveTypeBitField:
        if (kind == reflect::PrimitiveTypeEnum || kind == reflect::PrimitiveTypeBitField) {
            switch (target.mSize) {
            case 1:
                Put<uint8_t>(at, uint8_t(request.mInt));
                return true;
            case 2:
                Put<uint16_t>(at, uint16_t(request.mInt));
                return true;
            case 8:
                Put<int64_t>(at, request.mInt);
                return true;
            default:
                Put<uint32_t>(at, uint32_t(request.mInt));
                return true;
            }
        }
        return StoreInteger(at, kind, request.mInt, true);
    case reflect::PrimitiveTypeFloat2:
    case reflect::PrimitiveTypeFloat3:
    case reflect::PrimitiveTypeFloat4:
        if (uint32_t(request.mValueType) != kind) {
            return false;
        }
        std::memcpy(at, request.mFloats, sizeof(float) * (2 + kind - reflect::PrimitiveTypeFloat2));
        return true;
    default:
        return false;
    }
}

const char* TypeName(uint32_t kind)
{
    const char* name = serialization::GetPrimitiveTypeName(kind);
    return name != nullptr ? name : "PrimitiveTypeUnknown";
}

} // namespace

void Register()
{
    if (!gRegistry) {
        gRegistry = std::make_unique<Registry>();
        gRegistry->max_load_factor(1.0f);
    }
}

void Unregister()
{
    gRegistry.reset();
}

bool IsRegistered()
{
    return gRegistry != nullptr;
}

bool AddDatabase(const std::string& path)
{
    if (!gRegistry) {
        return false;
    }
    gRegistry->try_emplace(path, DatabaseEntry{path, {}});
    return true;
}

bool AddSubscription(const std::string& path, LiveEditSubscription subscription)
{
    if (!gRegistry) {
        return false;
    }
    auto it = gRegistry->find(path);
    if (it == gRegistry->end()) {
        return false;
    }
    it->second.mSubscriptions.push_back(std::move(subscription));
    return true;
}

void RemoveDatabase(const std::string& path)
{
    if (gRegistry) {
        gRegistry->erase(path);
    }
}

AssetSetValueReply HandleSetValue(const AssetSetValueRequest& request)
{
    const std::string& database = request.mDatabase;
    const std::string& path = request.mPropertyPath;
    std::string error;
    Handle_t handle = 0;
    DatabaseEntry* entry = nullptr;
    if (!gRegistry) {
        error = "The Thalo Bridge has not been initialised.";
    } else if (auto it = gRegistry->find(database); it == gRegistry->end()) {
        error = Fill("Could not find a database asset registered under the path \"{0}\".", database);
    } else if (const size_t slash = path.find('/');
               slash == std::string::npos || path.compare(0, slash, "default") != 0) {
        error = Fill("Property path \"{0}\" must have at least 2 path parts (separated by \"/\") with the first path "
                     "starting with \"default\".",
                     path);
    } else {
        entry = &it->second;
        AssetManager* manager = AssetManager::Get();
        handle = manager != nullptr ? manager->GetHandleByPath(std::string_view(database), nullptr) : 0;
        for (const LiveEditSubscription& subscription : entry->mSubscriptions) {
            if (subscription.mValidator && !subscription.mValidator(handle, path)) {
                handle = 0;
                error = Fill("Live editing of the property path \"{0}\" in \"{1}\" has been rejected.", path, database);
                break;
            }
        }
    }
    AssetManager* manager = AssetManager::Get();
    Asset* asset = (error.empty() && handle != 0 && manager != nullptr) ? manager->GetAsset(handle) : nullptr;
    if (asset != nullptr) {
        Target target;
        size_t failedAt = 0;
        if (!ResolvePath(asset, path, target, failedAt)) {
            error =
                Fill("The path part \"{0}\" could not be found in the full path \"{1}\".", path.substr(failedAt), path);
        } else if (!Store(request, target)) {
            error = std::string("Could not set value; value provided was of type \"") +
                    TypeName(uint32_t(request.mValueType)) +
                    "\", which is either not supported or does not match the actual type \"" + TypeName(target.mKind) +
                    "\".";
        } else {
            for (const LiveEditSubscription& subscription : entry->mSubscriptions) {
                if (subscription.mNotifier) {
                    subscription.mNotifier(handle, path, target.mpObject);
                }
            }
        }
    }
    if (error.empty()) {
        return {kAckMessage, {}};
    }
    return {kNakMessage, error};
}

} // namespace zq::thalo::assetbridge
