// Value names of reflected enumerations and the reflected type "Enum".
#include "zq/reflect/Enum.h"

#include "zq/Assert.h"
#include "zq/reflect/Reflect.h"

#include <bit>

namespace zq::reflect {

ZQ_REFLECT_DEFINE_WITH_FACTORY(Enum, "Enum", [](void*) -> Ref<Object> { return Ref<Object>(new Enum()); }) {}

Enum::~Enum() = default;

Type* Enum::GetType() const
{
    return StaticType();
}

void Enum::AddValue(const char* name, int32_t value)
{
    mEntries.push_back({String(name ? name : ""), value});
}

void Enum::AddFlagValue(const char* name, uint32_t mask)
{
    const int32_t position = ZQ_ASSERT(std::has_single_bit(mask)) ? std::countr_zero(mask) : -1;
    mEntries.push_back({String(name ? name : ""), position});
}

const char* Enum::GetValueName(int32_t value) const
{
    for (const Entry& entry : mEntries) {
        if (entry.mValue == value) {
            return entry.mName.c_str();
        }
    }
    return nullptr;
}

int32_t Enum::GetValueByName(std::string_view name) const
{
    for (const Entry& entry : mEntries) {
        if (std::string_view(entry.mName) == name) {
            return entry.mValue;
        }
    }
    return -1;
}

const char* Enum::GetEntry(uint32_t index, int32_t& value) const
{
    if (!ZQ_ASSERT(index < mEntries.size())) {
        value = -1;
        return "";
    }
    value = mEntries[index].mValue;
    return mEntries[index].mName.c_str();
}

} // namespace zq::reflect
