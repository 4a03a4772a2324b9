// User defaults: a small file of typed keys (string, integer, bool, real), with registered fallbacks.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace host::foundation {

using DefaultsValue = std::variant<std::string, int64_t, bool, double>;

// Values set here persist at Synchronize; values given to RegisterDefaults only answer reads of
// keys without a stored value and are never written. Every method is safe from any thread
// (mLock guards the maps).
//
// File format, one entry per line: a type letter (s, i, b, d), a tab, the key, a tab, the value;
// tab, newline, carriage return and backslash in keys and strings are escaped as \t \n \r \\.
// The first line is a comment naming the format. Reals are written so that they read back
// exactly.
class UserDefaults
{
public:
    explicit UserDefaults(std::string path);

    // Reads the file; a missing file is an empty store (true). Lines that do not parse are
    // skipped with a log line naming the line, so one damaged entry loses only itself.
    // Failure: false when the file exists but cannot be read.
    bool Load(std::string* error);

    // Writes every stored value atomically (temporary file + rename). Failure: false with reason;
    // the previous file is kept whole.
    bool Synchronize(std::string* error);

    void Set(const std::string& key, DefaultsValue value);
    void Remove(const std::string& key);
    void RegisterDefaults(const std::map<std::string, DefaultsValue>& defaults);

    // The stored value, else the registered one, else nullopt.
    std::optional<DefaultsValue> Get(const std::string& key) const;
    bool HasValue(const std::string& key) const { return Get(key).has_value(); }

    // Conversions as the phone's defaults make them: strings parse as numbers ("YES"/"true"
    // count as true for bools), bools are 0/1, missing or unparsable values give the fallback.
    std::string GetString(const std::string& key, const std::string& fallback = {}) const;
    int64_t GetInt(const std::string& key, int64_t fallback = 0) const;
    bool GetBool(const std::string& key, bool fallback = false) const;
    double GetDouble(const std::string& key, double fallback = 0.0) const;

    const std::string& GetPath() const { return mPath; }

private:
    std::string mPath;
    mutable std::mutex mLock;
    std::map<std::string, DefaultsValue> mValues;
    std::map<std::string, DefaultsValue> mRegistered;
};

} // namespace host::foundation
