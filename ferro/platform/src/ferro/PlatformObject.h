// The platform's object values as the SDK's bridge sees them: strings, arrays, dictionaries,
// numbers with their type codes, errors, data, the null object and objects of other classes.
#pragma once

#include "ferro/FerroError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Quarro::Ferro {

class PlatformObject;
using PlatformObjectRef = std::shared_ptr<const PlatformObject>;

// A number remembers the type code it was made with ("i", "q", "Q", "d", "f", "B", "c", ...).
struct PlatformNumber
{
    std::string typeCode;
    std::variant<int64_t, uint64_t, double> value;

    int64_t asInt64() const;
    uint64_t asUInt64() const;
    double asDouble() const;
    bool asBool() const { return asInt64() != 0 || asDouble() != 0.0; }
};

// Immutable; containers are filled before they are wrapped.
class PlatformObject
{
public:
    using Array = std::vector<PlatformObjectRef>;
    // Entries in insertion order; keys are unique (setEntry replaces).
    using Dictionary = std::vector<std::pair<std::string, PlatformObjectRef>>;
    struct Data
    {
        std::string bytes;
    };
    struct Null
    {
    };
    struct Other
    {
        std::string className;
    };
    using Storage = std::variant<std::string, Array, Dictionary, PlatformNumber, FerroErrorRef, Data, Null, Other>;

    explicit PlatformObject(Storage storage) : m_storage(std::move(storage)) {}

    static PlatformObjectRef string(std::string text);
    static PlatformObjectRef array(Array elements);
    static PlatformObjectRef dictionary(Dictionary entries);
    static PlatformObjectRef number(std::string typeCode, std::variant<int64_t, uint64_t, double> value);
    static PlatformObjectRef boolean(bool value) { return number("c", int64_t{value}); }
    static PlatformObjectRef error(FerroErrorRef error);
    static PlatformObjectRef data(std::string bytes);
    static PlatformObjectRef null();
    static PlatformObjectRef other(std::string className);

    const std::string* asString() const { return std::get_if<std::string>(&m_storage); }
    const Array* asArray() const { return std::get_if<Array>(&m_storage); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&m_storage); }
    const PlatformNumber* asNumber() const { return std::get_if<PlatformNumber>(&m_storage); }
    const FerroErrorRef* asError() const { return std::get_if<FerroErrorRef>(&m_storage); }
    const Data* asData() const { return std::get_if<Data>(&m_storage); }

    // "NSString"-like names used in log lines.
    std::string className() const;

    // Dictionary lookup; null when this is not a dictionary or the key is absent.
    PlatformObjectRef find(const std::string& key) const;

    // Sets key in entries, replacing an existing entry in place.
    static void setEntry(Dictionary& entries, std::string key, PlatformObjectRef value);

private:
    Storage m_storage;
};

} // namespace Quarro::Ferro
