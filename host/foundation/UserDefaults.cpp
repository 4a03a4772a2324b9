// User defaults: the line format, typed reads and the atomic write.
#include "foundation/UserDefaults.h"

#include "foundation/Folders.h"
#include "foundation/Log.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace host::foundation {

namespace {

constexpr const char* kHeader = "# pallo host user defaults 1\n";

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *out += text[i];
            continue;
        }
        if (++i == text.size()) {
            return false;
        }
        switch (text[i]) {
        case '\\':
            *out += '\\';
            break;
        case 't':
            *out += '\t';
            break;
        case 'n':
            *out += '\n';
            break;
        case 'r':
            *out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

template <typename T>
bool ParseWhole(std::string_view text, T* out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseLine(std::string_view line, std::string* key, DefaultsValue* value)
{
    size_t tab1 = line.find('\t');
    if (tab1 != 1) {
        return false;
    }
    size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos || !Unescape(line.substr(2, tab2 - 2), key) || key->empty()) {
        return false;
    }
    std::string_view raw = line.substr(tab2 + 1);
    switch (line[0]) {
    case 's': {
        std::string s;
        if (!Unescape(raw, &s)) {
            return false;
        }
        *value = std::move(s);
        return true;
    }
    case 'i': {
        int64_t i = 0;
        if (!ParseWhole(raw, &i)) {
            return false;
        }
        *value = i;
        return true;
    }
    case 'b':
        if (raw != "0" && raw != "1") {
            return false;
        }
        *value = raw == "1";
        return true;
    case 'd': {
        double d = 0;
        if (!ParseWhole(raw, &d)) {
            return false;
        }
        *value = d;
        return true;
    }
    default:
        return false;
    }
}

std::optional<double> NumberOf(const DefaultsValue& v)
{
    if (const auto* i = std::get_if<int64_t>(&v)) {
        return static_cast<double>(*i);
    }
    if (const auto* b = std::get_if<bool>(&v)) {
        return *b ? 1.0 : 0.0;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return *d;
    }
    const std::string& s = std::get<std::string>(v);
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(s.c_str(), &end);
    if (s.empty() || end == s.c_str() || errno != 0) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

UserDefaults::UserDefaults(std::string path) : mPath(std::move(path)) {}

bool UserDefaults::Load(std::string* error)
{
    struct stat st
    {
    };
    if (stat(mPath.c_str(), &st) != 0 && errno == ENOENT) {
        std::lock_guard lock(mLock);
        mValues.clear();
        return true;
    }
    std::string data;
    if (!ReadFile(mPath, &data, error)) {
        return false;
    }
    std::map<std::string, DefaultsValue> values;
    std::string_view text = data;
    int lineNumber = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::string key;
        DefaultsValue value;
        if (!ParseLine(line, &key, &value)) {
            Logf("user defaults %s: skipping damaged line %d", mPath.c_str(), lineNumber);
            continue;
        }
        values[key] = std::move(value);
    }
    std::lock_guard lock(mLock);
    mValues = std::move(values);
    return true;
}

bool UserDefaults::Synchronize(std::string* error)
{
    std::string data = kHeader;
    {
        std::lock_guard lock(mLock);
        for (const auto& [key, value] : mValues) {
            char buffer[64];
            if (const auto* s = std::get_if<std::string>(&value)) {
                data += "s\t" + Escape(key) + "\t" + Escape(*s);
            } else if (const auto* i = std::get_if<int64_t>(&value)) {
                data += "i\t" + Escape(key) + "\t" + std::to_string(*i);
            } else if (const auto* b = std::get_if<bool>(&value)) {
                data += "b\t" + Escape(key) + "\t" + (*b ? "1" : "0");
            } else {
                auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), std::get<double>(value));
                (void)ec;
                data += "d\t" + Escape(key) + "\t" + std::string(buffer, end);
            }
            data += '\n';
        }
    }
    return WriteFileAtomically(mPath, data, error);
}

void UserDefaults::Set(const std::string& key, DefaultsValue value)
{
    std::lock_guard lock(mLock);
    mValues[key] = std::move(value);
}

void UserDefaults::Remove(const std::string& key)
{
    std::lock_guard lock(mLock);
    mValues.erase(key);
}

void UserDefaults::RegisterDefaults(const std::map<std::string, DefaultsValue>& defaults)
{
    std::lock_guard lock(mLock);
    for (const auto& [key, value] : defaults) {
        mRegistered[key] = value;
    }
}

std::optional<DefaultsValue> UserDefaults::Get(const std::string& key) const
{
    std::lock_guard lock(mLock);
    if (auto it = mValues.find(key); it != mValues.end()) {
        return it->second;
    }
    if (auto it = mRegistered.find(key); it != mRegistered.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::string UserDefaults::GetString(const std::string& key, const std::string& fallback) const
{
    auto value = Get(key);
    if (!value) {
        return fallback;
    }
    if (const auto* s = std::get_if<std::string>(&*value)) {
        return *s;
    }
    if (const auto* i = std::get_if<int64_t>(&*value)) {
        return std::to_string(*i);
    }
    if (const auto* b = std::get_if<bool>(&*value)) {
        return *b ? "1" : "0";
    }
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), std::get<double>(*value));
    (void)ec;
    return std::string(buffer, end);
}

int64_t UserDefaults::GetInt(const std::string& key, int64_t fallback) const
{
    auto value = Get(key);
    if (!value) {
        return fallback;
    }
    if (const auto* i = std::get_if<int64_t>(&*value)) {
        return *i;
    }
    auto number = NumberOf(*value);
    return number ? static_cast<int64_t>(*number) : fallback;
}

bool UserDefaults::GetBool(const std::string& key, bool fallback) const
{
    auto value = Get(key);
    if (!value) {
        return fallback;
    }
    if (const auto* s = std::get_if<std::string>(&*value)) {
        if (*s == "YES" || *s == "yes" || *s == "true" || *s == "TRUE") {
            return true;
        }
    }
    auto number = NumberOf(*value);
    return number ? *number != 0.0 : fallback;
}

double UserDefaults::GetDouble(const std::string& key, double fallback) const
{
    auto value = Get(key);
    if (!value) {
        return fallback;
    }
    auto number = NumberOf(*value);
    return number ? *number : fallback;
}

} // namespace host::foundation
