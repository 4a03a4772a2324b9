// The debug-variable registry: lookup and creation by name, set-from-text and the declaration helpers.
#include "zq/debug/Variable.h"

#include "zq/Arena.h"
#include "zq/Assert.h"
#include "zq/reflect/Enum.h"
#include "zq/reflect/Type.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/stdc/hash_map.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace zq::debug {

namespace {

// Keys view the name bytes copied into the arena; nodes and buckets come from it too.
using VariableMap = quarrostl::hash_map<std::string_view, Variable*, quarrostl::hash<std::string_view>,
                                        std::equal_to<std::string_view>, ArenaQuarroSTLAllocator>;

struct Registry
{
    uint8_t mFlag = 0;
    Arena mArena{"Arena", "Arena", 0x10000, 0};
    VariableMap mVariables{ArenaQuarroSTLAllocator(&mArena)};
};

Registry& GetRegistry()
{
    // Declaring files run from static initialisers in any order; whichever comes first makes it.
    static Registry* const registry = [] {
        reflect::TypeRegistry::Init();
        return new Registry();
    }();
    return *registry;
}

// ---------------------------------------------------------------------------
// Text to values
// ---------------------------------------------------------------------------

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// from_chars takes no '+'; a sign must still be followed by the number itself.
std::string_view DropPlus(std::string_view text)
{
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        x = (x >= 'A' && x <= 'Z') ? static_cast<char>(x - 'A' + 'a') : x;
        y = (y >= 'A' && y <= 'Z') ? static_cast<char>(y - 'A' + 'a') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool ParseBool(std::string_view text, bool& out)
{
    if (EqualsNoCase(text, "true") || text == "1") {
        out = true;
        return true;
    }
    if (EqualsNoCase(text, "false") || text == "0") {
        out = false;
        return true;
    }
    return false;
}

// The whole text must be one number within the range of I.
template <class I>
bool ParseInteger(std::string_view text, I& out)
{
    text = DropPlus(text);
    const char* end = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && !text.empty();
}

template <class F>
bool ParseFloat(std::string_view text, F& out)
{
    text = DropPlus(text);
    const char* end = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(text.data(), end, out, std::chars_format::general);
    // Infinities and NaNs are no setting anyone means to give a tunable value.
    return r.ec == std::errc() && r.ptr == end && !text.empty() && std::isfinite(out);
}

// Integers of any width compare against the variable's 32-bit integer pair.
template <class I>
void ClampInteger(const Variable& variable, I& value)
{
    const VariableRange<int32_t>* range = variable.GetRange<int32_t>();
    if (!range || range->mMinimum > range->mMaximum) {
        return;
    }
    if constexpr (std::is_signed_v<I>) {
        const int64_t v = static_cast<int64_t>(value);
        if (v < range->mMinimum) {
            value = static_cast<I>(range->mMinimum);
        } else if (v > range->mMaximum) {
            value = static_cast<I>(range->mMaximum);
        }
    } else {
        const uint64_t v = static_cast<uint64_t>(value);
        if (range->mMaximum < 0 || v > static_cast<uint64_t>(range->mMaximum)) {
            value = static_cast<I>(range->mMaximum < 0 ? 0 : range->mMaximum);
        } else if (range->mMinimum > 0 && v < static_cast<uint64_t>(range->mMinimum)) {
            value = static_cast<I>(range->mMinimum);
        }
    }
}

template <class F>
void ClampFloat(const Variable& variable, F& value)
{
    const VariableRange<float>* range = variable.GetRange<float>();
    if (!range || !(range->mMinimum <= range->mMaximum)) {
        return;
    }
    if (value < range->mMinimum) {
        value = range->mMinimum;
    } else if (value > range->mMaximum) {
        value = range->mMaximum;
    }
}

template <class I>
bool StoreInteger(Variable& variable, std::string_view text)
{
    I value{};
    if (!ParseInteger(text, value)) {
        return false;
    }
    ClampInteger(variable, value);
    std::memcpy(variable.mpStorage, &value, sizeof(value));
    return true;
}

template <class F>
bool StoreFloat(Variable& variable, std::string_view text)
{
    F value{};
    if (!ParseFloat(text, value)) {
        return false;
    }
    ClampFloat(variable, value);
    std::memcpy(variable.mpStorage, &value, sizeof(value));
    return true;
}

// ---------------------------------------------------------------------------
// Declarations
// ---------------------------------------------------------------------------

template <class T>
reflect::Type* TypeOf()
{
    if constexpr (std::is_same_v<T, bool>) {
        return reflect::GetBoolType();
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return reflect::GetIntType();
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return reflect::GetUint32Type();
    } else {
        static_assert(std::is_same_v<T, float>);
        return reflect::GetFloatType();
    }
}

// The shared storage of path for a value of type, or, when an earlier file declared the path
// with another type, a private cell: a misdeclaration must not reinterpret the other file's value.
void* DeclareStorage(StringRange path, reflect::Type* (*typeGetter)(), Variable** outVariable)
{
    GetRegistry(); // the built-in types exist from here on
    reflect::Type* type = typeGetter();
    Variable* variable = FindVariable(path);
    if (!variable) {
        variable = CreateVariable(path, type);
    }
    if (!ZQ_ASSERT(variable && variable->mpType == type)) {
        *outVariable = nullptr;
        const uint32_t size = type ? type->GetSize() : 8;
        void* cell = AllocateVariableMemory(size ? size : 1, 8);
        std::memset(cell, 0, size ? size : 1);
        return cell;
    }
    *outVariable = variable;
    return variable->mpStorage;
}

} // namespace

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

Variable* FindVariable(StringRange name)
{
    const VariableMap& map = GetRegistry().mVariables;
    auto it = map.find(name.View());
    return it != map.end() ? it->second : nullptr;
}

Variable* CreateVariable(StringRange name, reflect::Type* type)
{
    if (!ZQ_ASSERT(type != nullptr)) {
        return nullptr;
    }
    Registry& registry = GetRegistry();
    if (Variable* existing = FindVariable(name)) {
        return existing;
    }
    char* key = static_cast<char*>(registry.mArena.Allocate(name.size() ? name.size() : 1, 1));
    if (name.size()) {
        std::memcpy(key, name.begin(), name.size());
    }
    const size_t size = type->GetSize() ? type->GetSize() : 1;
    const size_t alignment = type->GetAlignment() ? type->GetAlignment() : 1;
    void* storage = registry.mArena.Allocate(size, alignment);
    std::memset(storage, 0, size);

    Variable* variable = static_cast<Variable*>(registry.mArena.Allocate(sizeof(Variable), 8));
    ::new (variable) Variable{storage, type, nullptr, nullptr};
    registry.mVariables.try_emplace(std::string_view(key, name.size()), variable);
    return variable;
}

void* AllocateVariableMemory(size_t size, size_t alignment)
{
    return GetRegistry().mArena.Allocate(size, alignment ? alignment : 1);
}

bool SetVariableFromText(StringRange name, StringRange textRange)
{
    Variable* variable = FindVariable(name);
    if (!variable || !variable->mpType) {
        return false;
    }
    const std::string_view text = Trim(textRange.View());
    const reflect::Type& type = *variable->mpType;

    if (variable->mpEnum) {
        if (type.GetSize() != sizeof(int32_t)) {
            return false;
        }
        const int32_t value = variable->mpEnum->GetValueByName(text);
        std::memcpy(variable->mpStorage, &value, sizeof(value));
        return true;
    }

    switch (type.GetKind()) {
    case reflect::PrimitiveTypeBoolean: {
        bool value = false;
        if (!ParseBool(text, value)) {
            return false;
        }
        *static_cast<bool*>(variable->mpStorage) = value;
        return true;
    }
    case reflect::PrimitiveTypeInt8:
        return StoreInteger<int8_t>(*variable, text);
    case reflect::PrimitiveTypeUint8:
        return StoreInteger<uint8_t>(*variable, text);
    case reflect::PrimitiveTypeInt16:
        return StoreInteger<int16_t>(*variable, text);
    case reflect::PrimitiveTypeUint16:
        return StoreInteger<uint16_t>(*variable, text);
    case reflect::PrimitiveTypeInt32:
        return StoreInteger<int32_t>(*variable, text);
    case reflect::PrimitiveTypeUint32:
        return StoreInteger<uint32_t>(*variable, text);
    case reflect::PrimitiveTypeInt64:
        return StoreInteger<int64_t>(*variable, text);
    case reflect::PrimitiveTypeUint64:
        return StoreInteger<uint64_t>(*variable, text);
    case reflect::PrimitiveTypeFloat:
        return StoreFloat<float>(*variable, text);
    case reflect::PrimitiveTypeDouble:
        return StoreFloat<double>(*variable, text);
    default:
        return false;
    }
}

void ForEachVariable(void (*visit)(StringRange name, Variable& variable, void* context), void* context)
{
    if (!visit) {
        return;
    }
    for (auto& entry : GetRegistry().mVariables) {
        visit(StringRange(entry.first), *entry.second, context);
    }
}

// ---------------------------------------------------------------------------
// Declaration helpers
// ---------------------------------------------------------------------------

template <class T>
T* DeclareVariable(StringRange path, T defaultValue)
{
    Variable* variable = nullptr;
    T* storage = static_cast<T*>(DeclareStorage(path, &TypeOf<T>, &variable));
    *storage = defaultValue;
    return storage;
}

template <class T>
T* DeclareVariable(StringRange path, T defaultValue, T minimum, T maximum)
{
    static_assert(sizeof(T) == 4, "ranges are pairs of 32-bit values");
    Variable* variable = nullptr;
    T* storage = static_cast<T*>(DeclareStorage(path, &TypeOf<T>, &variable));
    if (variable) {
        auto* range = static_cast<VariableRange<T>*>(AllocateVariableMemory(sizeof(VariableRange<T>), 4));
        *range = VariableRange<T>{minimum, maximum};
        variable->SetRange(range);
    }
    *storage = defaultValue;
    return storage;
}

int32_t* DeclareEnumVariable(StringRange path, reflect::Enum* enumeration, int32_t defaultValue)
{
    Variable* variable = nullptr;
    int32_t* storage = static_cast<int32_t*>(DeclareStorage(path, &reflect::GetIntType, &variable));
    if (variable) {
        variable->SetEnum(enumeration);
    }
    *storage = defaultValue;
    return storage;
}

template bool* DeclareVariable<bool>(StringRange, bool);
template int32_t* DeclareVariable<int32_t>(StringRange, int32_t);
template uint32_t* DeclareVariable<uint32_t>(StringRange, uint32_t);
template float* DeclareVariable<float>(StringRange, float);
template int32_t* DeclareVariable<int32_t>(StringRange, int32_t, int32_t, int32_t);
template float* DeclareVariable<float>(StringRange, float, float, float);

} // namespace zq::debug
