// Binary property lists ("bplist00") and the keyed archives made of them: the file format of
// the SDK's stores and records. Readers bound the object count, the nesting and every length by
// the bytes present and refuse damaged input with a reason; they never guess.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace host::foundation {

using PlistBytes = std::vector<uint8_t>;

// A reference to another object of a keyed archive's "$objects".
struct PlistUid
{
    uint64_t index = 0;
    bool operator==(const PlistUid&) const = default;
};

// Seconds since 2001-01-01 00:00:00 UTC, as the property list stores dates.
struct PlistDate
{
    double seconds = 0;
    bool operator==(const PlistDate&) const = default;
};

class PlistObject;
using PlistArray = std::vector<PlistObject>;
// Keys in their stored order.
using PlistDictionary = std::vector<std::pair<std::string, PlistObject>>;

class PlistObject
{
public:
    using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, PlistBytes, PlistDate, PlistUid,
                                 PlistArray, PlistDictionary>;

    PlistObject() = default;
    PlistObject(bool v) : m(v) {}
    PlistObject(int v) : m(int64_t{v}) {}
    PlistObject(int64_t v) : m(v) {}
    PlistObject(double v) : m(v) {}
    PlistObject(const char* v) : m(std::string(v)) {}
    PlistObject(std::string v) : m(std::move(v)) {}
    PlistObject(PlistBytes v) : m(std::move(v)) {}
    PlistObject(PlistDate v) : m(v) {}
    PlistObject(PlistUid v) : m(v) {}
    PlistObject(PlistArray v) : m(std::move(v)) {}
    PlistObject(PlistDictionary v) : m(std::move(v)) {}

    template <typename T>
    const T* As() const
    {
        return std::get_if<T>(&m);
    }
    bool IsNull() const { return std::holds_alternative<std::monostate>(m); }
    // The value under key of a dictionary; null when absent or not a dictionary.
    const PlistObject* Find(const std::string& key) const;
    const Storage& GetStorage() const { return m; }
    bool operator==(const PlistObject& other) const { return m == other.m; }

private:
    Storage m;
};

// Null has no property-list form and is refused by the writer.
std::optional<PlistBytes> WriteBinaryPlist(const PlistObject& root, std::string* error = nullptr);
// Limits: at most maxObjects objects (and never more than the bytes could hold), nesting of at
// most maxDepth containers, and no container that contains itself.
struct PlistLimits
{
    size_t maxObjects = 1u << 20;
    size_t maxDepth = 64;
};
std::optional<PlistObject> ReadBinaryPlist(const uint8_t* bytes, size_t size, std::string* error = nullptr,
                                           PlistLimits limits = {});

// Keyed archives: "$archiver" "NSKeyedArchiver", "$version" 100000, "$top" and "$objects".
// Values are archived as the platform archives them: strings, numbers, booleans and data as
// themselves; arrays, dictionaries (string keys) and dates as objects of the classes NSArray,
// NSDictionary and NSDate.
class KeyedArchiver
{
public:
    KeyedArchiver();
    void EncodeInt(const std::string& key, int64_t value);
    void EncodeBool(const std::string& key, bool value);
    // Refuses (false) null and values with no archived form.
    bool EncodeObject(const std::string& key, const PlistObject& value);
    PlistBytes Finish() const;

private:
    PlistUid Add(const PlistObject& value);
    PlistUid ClassUid(const std::string& name);

    PlistArray m_objects;
    PlistDictionary m_top;
    std::map<std::string, PlistUid> m_classes;
    bool m_failed = false;
};

class KeyedUnarchiver
{
public:
    // False with a reason when the bytes are no keyed archive.
    bool Open(const uint8_t* bytes, size_t size, std::string* error = nullptr);
    std::optional<int64_t> DecodeInt(const std::string& key) const;
    std::optional<bool> DecodeBool(const std::string& key) const;
    // Objects whose class (or a class it derives from) is named here decode as a dictionary of
    // their keyed fields, with "$classname" (the archived class) and "$record" (the named class
    // it matched). Other unknown classes are refused.
    void SetRecordClasses(std::vector<std::string> classes) { m_recordClasses = std::move(classes); }
    // The decoded object; nullopt when absent or damaged (reason in error).
    std::optional<PlistObject> DecodeObject(const std::string& key, std::string* error = nullptr) const;

private:
    std::optional<PlistObject> Resolve(const PlistObject& reference, size_t depth, std::string* error) const;

    std::optional<PlistObject> ResolveRecord(const PlistObject& object, const PlistObject& classObject,
                                             const std::string& name, size_t depth, std::string* error) const;

    PlistObject m_root;
    std::vector<std::string> m_recordClasses;
    const PlistArray* m_objects = nullptr;
    const PlistObject* m_top = nullptr;
};

// An archive with the value as its single unkeyed root object ("root" in "$top"), and back.
std::optional<PlistBytes> ArchiveRootObject(const PlistObject& value);
std::optional<PlistObject> UnarchiveRootObject(const PlistBytes& bytes, std::string* error = nullptr,
                                               std::vector<std::string> recordClasses = {});

} // namespace host::foundation
