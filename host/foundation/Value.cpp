// Property-list values: dictionary access, conversions and descriptions.
#include "foundation/Value.h"

#include <cerrno>
#include <cstdlib>

namespace host::foundation {

Dictionary::Dictionary(std::initializer_list<std::pair<std::string, Value>> entries)
{
    for (const auto& [key, value] : entries) {
        Set(key, value);
    }
}

const Value* Dictionary::Find(std::string_view key) const
{
    for (const auto& entry : mEntries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

void Dictionary::Set(std::string key, Value value)
{
    for (auto& entry : mEntries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    mEntries.emplace_back(std::move(key), std::move(value));
}

bool Dictionary::Remove(std::string_view key)
{
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if (it->first == key) {
            mEntries.erase(it);
            return true;
        }
    }
    return false;
}

int64_t Value::ToInt(int64_t fallback) const
{
    if (const auto* v = AsInt()) {
        return *v;
    }
    if (const auto* v = AsBool()) {
        return *v ? 1 : 0;
    }
    if (const auto* v = AsDouble()) {
        return static_cast<int64_t>(*v);
    }
    if (const auto* v = AsString()) {
        errno = 0;
        char* end = nullptr;
        long long parsed = std::strtoll(v->c_str(), &end, 10);
        if (end != v->c_str() && *end == '\0' && errno == 0) {
            return parsed;
        }
    }
    return fallback;
}

std::string Value::Describe() const
{
    struct Visitor
    {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return std::to_string(v); }
        std::string operator()(const std::string& v) const { return "\"" + v + "\""; }
        std::string operator()(const Array& v) const
        {
            std::string out = "(";
            for (size_t i = 0; i < v.size(); ++i) {
                out += (i ? ", " : "") + v[i].Describe();
            }
            return out + ")";
        }
        std::string operator()(const Dictionary& v) const
        {
            std::string out = "{";
            for (const auto& [key, value] : v.Entries()) {
                out += key + " = " + value.Describe() + "; ";
            }
            return out + "}";
        }
    };
    return std::visit(Visitor{}, mStorage);
}

} // namespace host::foundation
