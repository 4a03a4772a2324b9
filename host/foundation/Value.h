// Property-list values: what dictionaries of notification payloads, user info and bundle information hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace host::foundation {

class Value;

using Array = std::vector<Value>;

// Keys in insertion order; Set replaces the value of an existing key in place.
class Dictionary
{
public:
    Dictionary() = default;
    Dictionary(std::initializer_list<std::pair<std::string, Value>> entries);

    // Null when the key is absent.
    const Value* Find(std::string_view key) const;
    void Set(std::string key, Value value);
    bool Remove(std::string_view key);
    size_t Size() const { return mEntries.size(); }
    bool Empty() const { return mEntries.empty(); }
    const std::vector<std::pair<std::string, Value>>& Entries() const { return mEntries; }

private:
    std::vector<std::pair<std::string, Value>> mEntries;
};

// Null, bool, integer, real, string, array or dictionary. Copies are deep.
class Value
{
public:
    using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Array, Dictionary>;

    Value() = default;
    Value(bool v) : mStorage(v) {}
    Value(int v) : mStorage(int64_t{v}) {}
    Value(int64_t v) : mStorage(v) {}
    Value(double v) : mStorage(v) {}
    Value(const char* v) : mStorage(std::string(v)) {}
    Value(std::string v) : mStorage(std::move(v)) {}
    Value(Array v) : mStorage(std::move(v)) {}
    Value(Dictionary v) : mStorage(std::move(v)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(mStorage); }
    const bool* AsBool() const { return std::get_if<bool>(&mStorage); }
    const int64_t* AsInt() const { return std::get_if<int64_t>(&mStorage); }
    const double* AsDouble() const { return std::get_if<double>(&mStorage); }
    const std::string* AsString() const { return std::get_if<std::string>(&mStorage); }
    const Array* AsArray() const { return std::get_if<Array>(&mStorage); }
    const Dictionary* AsDictionary() const { return std::get_if<Dictionary>(&mStorage); }

    // Integer of an integer, bool (0/1), real (truncated) or decimal string; fallback otherwise.
    int64_t ToInt(int64_t fallback = 0) const;

    // Readable one-line text, for log lines (strings quoted, dictionaries as {k = v; ...}).
    std::string Describe() const;

    const Storage& GetStorage() const { return mStorage; }

private:
    Storage mStorage;
};

} // namespace host::foundation
