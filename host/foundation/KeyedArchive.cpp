#include "foundation/KeyedArchive.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace host::foundation {

namespace {

bool Fail(std::string* error, const std::string& reason)
{
    if (error) {
        *error = reason;
    }
    return false;
}

void PutBig(PlistBytes& out, uint64_t value, size_t width)
{
    for (size_t i = width; i-- > 0;) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

uint64_t GetBig(const uint8_t* p, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value = value << 8 | p[i];
    }
    return value;
}

size_t WidthFor(uint64_t value)
{
    return value <= 0xff ? 1 : value <= 0xffff ? 2 : value <= 0xffffffffu ? 4 : 8;
}

size_t Log2(size_t width)
{
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

// UTF-8 to UTF-16 code units; invalid sequences become U+FFFD rather than failing the write.
std::u16string ToUtf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        uint32_t code = 0xfffd;
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            ++i;
        } else {
            code = length == 1 ? c : c & (0x7f >> length);
            bool valid = true;
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<uint8_t>(text[i + k]);
                valid = valid && (next >> 6) == 2;
                code = code << 6 | (next & 0x3f);
            }
            if (!valid || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) {
                code = 0xfffd;
                length = 1;
            }
            i += length;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (code & 0x3ff)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// ---- Writing ----

struct Entry
{
    const PlistObject* object = nullptr; // null for a dictionary key
    const std::string* key = nullptr;
    std::vector<size_t> refs;
};

class Writer
{
public:
    bool Flatten(const PlistObject& object, size_t* index, std::string* error)
    {
        *index = m_entries.size();
        m_entries.push_back({&object, nullptr, {}});
        std::vector<size_t> refs;
        if (object.IsNull()) {
            return Fail(error, "null has no property-list form");
        }
        if (const auto* array = object.As<PlistArray>()) {
            for (const auto& element : *array) {
                size_t child = 0;
                if (!Flatten(element, &child, error)) {
                    return false;
                }
                refs.push_back(child);
            }
        } else if (const auto* dictionary = object.As<PlistDictionary>()) {
            for (const auto& [key, value] : *dictionary) {
                refs.push_back(m_entries.size());
                m_entries.push_back({nullptr, &key, {}});
            }
            for (const auto& [key, value] : *dictionary) {
                size_t child = 0;
                if (!Flatten(value, &child, error)) {
                    return false;
                }
                refs.push_back(child);
            }
        }
        m_entries[*index].refs = std::move(refs);
        return true;
    }

    PlistBytes Serialize() const
    {
        PlistBytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        const size_t refSize = WidthFor(m_entries.size());
        std::vector<uint64_t> offsets;
        for (const Entry& entry : m_entries) {
            offsets.push_back(out.size());
            if (entry.key) {
                PutString(out, *entry.key);
            } else {
                PutObject(out, *entry.object, entry.refs, refSize);
            }
        }
        const uint64_t tableOffset = out.size();
        const size_t offsetSize = WidthFor(tableOffset);
        for (uint64_t offset : offsets) {
            PutBig(out, offset, offsetSize);
        }
        out.insert(out.end(), 6, 0);
        out.push_back(static_cast<uint8_t>(offsetSize));
        out.push_back(static_cast<uint8_t>(refSize));
        PutBig(out, m_entries.size(), 8);
        PutBig(out, 0, 8);
        PutBig(out, tableOffset, 8);
        return out;
    }

private:
    static void PutMarker(PlistBytes& out, uint8_t kind, size_t count)
    {
        if (count < 15) {
            out.push_back(static_cast<uint8_t>(kind | count));
        } else {
            out.push_back(static_cast<uint8_t>(kind | 0xf));
            const size_t width = WidthFor(count);
            out.push_back(static_cast<uint8_t>(0x10 | Log2(width)));
            PutBig(out, count, width);
        }
    }

    static void PutString(PlistBytes& out, const std::string& text)
    {
        bool ascii = true;
        for (char c : text) {
            ascii = ascii && static_cast<uint8_t>(c) < 0x80;
        }
        if (ascii) {
            PutMarker(out, 0x50, text.size());
            out.insert(out.end(), text.begin(), text.end());
            return;
        }
        const std::u16string units = ToUtf16(text);
        PutMarker(out, 0x60, units.size());
        for (char16_t unit : units) {
            PutBig(out, unit, 2);
        }
    }

    static void PutDouble(PlistBytes& out, uint8_t marker, double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        out.push_back(marker);
        PutBig(out, bits, 8);
    }

    static void PutObject(PlistBytes& out, const PlistObject& object, const std::vector<size_t>& refs, size_t refSize)
    {
        const auto& storage = object.GetStorage();
        if (const bool* b = std::get_if<bool>(&storage)) {
            out.push_back(*b ? 0x09 : 0x08);
        } else if (const int64_t* i = std::get_if<int64_t>(&storage)) {
            const size_t width = *i < 0 ? 8 : WidthFor(static_cast<uint64_t>(*i));
            out.push_back(static_cast<uint8_t>(0x10 | Log2(width)));
            PutBig(out, static_cast<uint64_t>(*i), width);
        } else if (const double* d = std::get_if<double>(&storage)) {
            PutDouble(out, 0x23, *d);
        } else if (const PlistDate* date = std::get_if<PlistDate>(&storage)) {
            PutDouble(out, 0x33, date->seconds);
        } else if (const std::string* s = std::get_if<std::string>(&storage)) {
            PutString(out, *s);
        } else if (const PlistBytes* data = std::get_if<PlistBytes>(&storage)) {
            PutMarker(out, 0x40, data->size());
            out.insert(out.end(), data->begin(), data->end());
        } else if (const PlistUid* uid = std::get_if<PlistUid>(&storage)) {
            const size_t width = WidthFor(uid->index);
            out.push_back(static_cast<uint8_t>(0x80 | (width - 1)));
            PutBig(out, uid->index, width);
        } else {
            const bool array = std::holds_alternative<PlistArray>(storage);
            PutMarker(out, array ? 0xa0 : 0xd0, array ? refs.size() : refs.size() / 2);
            for (size_t ref : refs) {
                PutBig(out, ref, refSize);
            }
        }
    }

    std::vector<Entry> m_entries;
};

// ---- Reading ----

class Reader
{
public:
    Reader(const uint8_t* bytes, size_t size, PlistLimits limits) : m_bytes(bytes), m_size(size), m_limits(limits) {}

    std::optional<PlistObject> Read(std::string* error)
    {
        if (m_size < 8 + 32 || std::memcmp(m_bytes, "bplist00", 8) != 0) {
            Fail(error, "not a binary property list");
            return std::nullopt;
        }
        const uint8_t* trailer = m_bytes + m_size - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        const uint64_t count = GetBig(trailer + 8, 8);
        const uint64_t top = GetBig(trailer + 16, 8);
        const uint64_t table = GetBig(trailer + 24, 8);
        const uint64_t body = m_size - 32;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) {
            Fail(error, "damaged trailer");
            return std::nullopt;
        }
        // Each object takes a byte at least, so the count is bounded by the bytes present.
        if (count == 0 || count > m_limits.maxObjects || count > body || top >= count || table < 8 || table > body ||
            (body - table) / m_offsetSize < count) {
            Fail(error, "damaged trailer");
            return std::nullopt;
        }
        m_table = m_bytes + table;
        m_tableEnd = table;
        m_count = count;
        m_active.assign(count, false);
        return Object(top, 0, error);
    }

private:
    bool Offset(uint64_t index, uint64_t* offset) const
    {
        *offset = GetBig(m_table + index * m_offsetSize, m_offsetSize);
        return *offset >= 8 && *offset < m_tableEnd;
    }

    bool Need(uint64_t at, uint64_t length) const { return at <= m_tableEnd && length <= m_tableEnd - at; }

    // The count of a marker's low nibble, or the int object after it; *at moves past it.
    bool Count(uint8_t low, uint64_t* at, uint64_t* count) const
    {
        if (low != 0xf) {
            *count = low;
            return true;
        }
        if (!Need(*at, 1)) {
            return false;
        }
        const uint8_t marker = m_bytes[*at];
        const size_t width = size_t(1) << (marker & 0xf);
        if ((marker & 0xf0) != 0x10 || width > 8 || !Need(*at + 1, width)) {
            return false;
        }
        *count = GetBig(m_bytes + *at + 1, width);
        *at += 1 + width;
        return true;
    }

    std::optional<PlistObject> Object(uint64_t index, size_t depth, std::string* error)
    {
        auto damaged = [&](const std::string& what) -> std::optional<PlistObject> {
            Fail(error, what + " at object " + std::to_string(index));
            return std::nullopt;
        };
        if (index >= m_count) {
            return damaged("reference out of range");
        }
        // Shared objects are expanded where referenced, so a small file cannot grow without end.
        if (++m_produced > m_limits.maxObjects) {
            return damaged("too many objects");
        }
        uint64_t at = 0;
        if (!Offset(index, &at)) {
            return damaged("offset out of range");
        }
        const uint8_t marker = m_bytes[at++];
        const uint8_t kind = marker & 0xf0, low = marker & 0x0f;
        switch (kind) {
        case 0x00:
            if (marker == 0x08 || marker == 0x09) {
                return PlistObject(marker == 0x09);
            }
            return damaged("unknown marker");
        case 0x10: {
            const size_t width = size_t(1) << low;
            if (width > 8 || !Need(at, width)) {
                return damaged("damaged integer");
            }
            return PlistObject(static_cast<int64_t>(GetBig(m_bytes + at, width)));
        }
        case 0x20:
        case 0x30: {
            if ((kind == 0x30 && marker != 0x33) || (low != 2 && low != 3) || !Need(at, size_t(1) << low)) {
                return damaged("damaged real");
            }
            double value = 0;
            if (low == 2) {
                const auto bits = static_cast<uint32_t>(GetBig(m_bytes + at, 4));
                float f = 0;
                std::memcpy(&f, &bits, sizeof f);
                value = f;
            } else {
                const uint64_t bits = GetBig(m_bytes + at, 8);
                std::memcpy(&value, &bits, sizeof value);
            }
            return kind == 0x30 ? PlistObject(PlistDate{value}) : PlistObject(value);
        }
        case 0x40:
        case 0x50:
        case 0x60: {
            uint64_t count = 0;
            const uint64_t unit = kind == 0x60 ? 2 : 1;
            if (!Count(low, &at, &count) || count > m_tableEnd || !Need(at, count * unit)) {
                return damaged("damaged length");
            }
            const uint8_t* p = m_bytes + at;
            if (kind == 0x40) {
                return PlistObject(PlistBytes(p, p + count));
            }
            if (kind == 0x50) {
                return PlistObject(std::string(reinterpret_cast<const char*>(p), count));
            }
            std::string text;
            for (uint64_t i = 0; i < count; ++i) {
                uint32_t code = static_cast<uint32_t>(GetBig(p + 2 * i, 2));
                if (code >= 0xd800 && code < 0xdc00 && i + 1 < count) {
                    const auto next = static_cast<uint32_t>(GetBig(p + 2 * (i + 1), 2));
                    if (next >= 0xdc00 && next < 0xe000) {
                        code = 0x10000 + ((code - 0xd800) << 10) + (next - 0xdc00);
                        ++i;
                    }
                }
                AppendUtf8(text, code >= 0xd800 && code < 0xe000 ? 0xfffd : code);
            }
            return PlistObject(std::move(text));
        }
        case 0x80:
            if (!Need(at, low + 1u)) {
                return damaged("damaged reference");
            }
            return PlistObject(PlistUid{GetBig(m_bytes + at, low + 1u)});
        case 0xa0:
        case 0xd0: {
            uint64_t count = 0;
            const uint64_t refs = kind == 0xd0 ? 2 : 1;
            if (!Count(low, &at, &count) || count > m_count * 2 || !Need(at, count * refs * m_refSize)) {
                return damaged("damaged container");
            }
            if (depth >= m_limits.maxDepth) {
                return damaged("nesting too deep");
            }
            if (m_active[index]) {
                return damaged("container inside itself");
            }
            m_active[index] = true;
            auto child = [&](uint64_t i) {
                return Object(GetBig(m_bytes + at + i * m_refSize, m_refSize), depth + 1, error);
            };
            std::optional<PlistObject> result;
            if (kind == 0xa0) {
                PlistArray array;
                for (uint64_t i = 0; i < count; ++i) {
                    auto element = child(i);
                    if (!element) {
                        m_active[index] = false;
                        return std::nullopt;
                    }
                    array.push_back(std::move(*element));
                }
                result = PlistObject(std::move(array));
            } else {
                PlistDictionary dictionary;
                for (uint64_t i = 0; i < count; ++i) {
                    auto key = child(i);
                    auto value = key ? child(count + i) : std::nullopt;
                    if (!value) {
                        m_active[index] = false;
                        return std::nullopt;
                    }
                    if (!key->As<std::string>()) {
                        m_active[index] = false;
                        return damaged("dictionary key is no string");
                    }
                    dictionary.emplace_back(*key->As<std::string>(), std::move(*value));
                }
                result = PlistObject(std::move(dictionary));
            }
            m_active[index] = false;
            return result;
        }
        default:
            return damaged("unknown marker");
        }
    }

    const uint8_t* m_bytes;
    uint64_t m_size;
    PlistLimits m_limits;
    const uint8_t* m_table = nullptr;
    uint64_t m_tableEnd = 0;
    uint64_t m_count = 0;
    size_t m_offsetSize = 0, m_refSize = 0;
    size_t m_produced = 0;
    std::vector<bool> m_active;
};

const PlistObject* Member(const PlistObject& dictionary, const char* key)
{
    return dictionary.Find(key);
}

} // namespace

const PlistObject* PlistObject::Find(const std::string& key) const
{
    if (const auto* dictionary = As<PlistDictionary>()) {
        for (const auto& [k, v] : *dictionary) {
            if (k == key) {
                return &v;
            }
        }
    }
    return nullptr;
}

std::optional<PlistBytes> WriteBinaryPlist(const PlistObject& root, std::string* error)
{
    Writer writer;
    size_t index = 0;
    if (!writer.Flatten(root, &index, error)) {
        return std::nullopt;
    }
    return writer.Serialize();
}

std::optional<PlistObject> ReadBinaryPlist(const uint8_t* bytes, size_t size, std::string* error, PlistLimits limits)
{
    return Reader(bytes, size, limits).Read(error);
}

// ---- Keyed archives ----

KeyedArchiver::KeyedArchiver()
{
    m_objects.push_back("$null");
}

void KeyedArchiver::EncodeInt(const std::string& key, int64_t value)
{
    m_top.emplace_back(key, value);
}

void KeyedArchiver::EncodeBool(const std::string& key, bool value)
{
    m_top.emplace_back(key, value);
}

bool KeyedArchiver::EncodeObject(const std::string& key, const PlistObject& value)
{
    m_failed = false;
    const size_t before = m_objects.size();
    const PlistUid uid = Add(value);
    if (m_failed) {
        m_objects.resize(before);
        return false;
    }
    m_top.emplace_back(key, uid);
    return true;
}

PlistUid KeyedArchiver::ClassUid(const std::string& name)
{
    auto found = m_classes.find(name);
    if (found != m_classes.end()) {
        return found->second;
    }
    const PlistUid uid{m_objects.size()};
    m_objects.push_back(PlistDictionary{{"$classes", PlistArray{name, "NSObject"}}, {"$classname", name}});
    m_classes.emplace(name, uid);
    return uid;
}

PlistUid KeyedArchiver::Add(const PlistObject& value)
{
    const auto& storage = value.GetStorage();
    if (std::holds_alternative<std::monostate>(storage) || std::holds_alternative<PlistUid>(storage)) {
        m_failed = true;
        return {};
    }
    const PlistUid uid{m_objects.size()};
    if (const auto* array = value.As<PlistArray>()) {
        m_objects.emplace_back();
        PlistArray refs;
        for (const auto& element : *array) {
            refs.push_back(Add(element));
        }
        m_objects[uid.index] = PlistDictionary{{"NS.objects", std::move(refs)}, {"$class", ClassUid("NSArray")}};
    } else if (const auto* dictionary = value.As<PlistDictionary>()) {
        m_objects.emplace_back();
        PlistArray keys, objects;
        for (const auto& [k, v] : *dictionary) {
            keys.push_back(Add(k));
        }
        for (const auto& [k, v] : *dictionary) {
            objects.push_back(Add(v));
        }
        m_objects[uid.index] = PlistDictionary{
            {"NS.keys", std::move(keys)}, {"NS.objects", std::move(objects)}, {"$class", ClassUid("NSDictionary")}};
    } else if (const auto* date = value.As<PlistDate>()) {
        m_objects.emplace_back();
        m_objects[uid.index] = PlistDictionary{{"NS.time", date->seconds}, {"$class", ClassUid("NSDate")}};
    } else {
        m_objects.push_back(value);
    }
    return uid;
}

PlistBytes KeyedArchiver::Finish() const
{
    const PlistObject root(PlistDictionary{
        {"$version", int64_t{100000}}, {"$archiver", "NSKeyedArchiver"}, {"$top", m_top}, {"$objects", m_objects}});
    return *WriteBinaryPlist(root);
}

bool KeyedUnarchiver::Open(const uint8_t* bytes, size_t size, std::string* error)
{
    m_objects = nullptr;
    m_top = nullptr;
    auto root = ReadBinaryPlist(bytes, size, error);
    if (!root) {
        return false;
    }
    m_root = std::move(*root);
    const PlistObject* archiver = Member(m_root, "$archiver");
    const PlistObject* objects = Member(m_root, "$objects");
    const PlistObject* top = Member(m_root, "$top");
    if (!archiver || !archiver->As<std::string>() || *archiver->As<std::string>() != "NSKeyedArchiver" || !objects ||
        !objects->As<PlistArray>() || !top || !top->As<PlistDictionary>()) {
        return Fail(error, "not a keyed archive");
    }
    m_objects = objects->As<PlistArray>();
    m_top = top;
    return true;
}

std::optional<int64_t> KeyedUnarchiver::DecodeInt(const std::string& key) const
{
    const PlistObject* value = m_top ? m_top->Find(key) : nullptr;
    if (value && value->As<int64_t>()) {
        return *value->As<int64_t>();
    }
    return std::nullopt;
}

std::optional<bool> KeyedUnarchiver::DecodeBool(const std::string& key) const
{
    const PlistObject* value = m_top ? m_top->Find(key) : nullptr;
    if (value && value->As<bool>()) {
        return *value->As<bool>();
    }
    if (value && value->As<int64_t>()) {
        return *value->As<int64_t>() != 0;
    }
    return std::nullopt;
}

std::optional<PlistObject> KeyedUnarchiver::DecodeObject(const std::string& key, std::string* error) const
{
    const PlistObject* reference = m_top ? m_top->Find(key) : nullptr;
    if (!reference) {
        Fail(error, "no object under " + key);
        return std::nullopt;
    }
    return Resolve(*reference, 0, error);
}

std::optional<PlistObject> KeyedUnarchiver::Resolve(const PlistObject& reference, size_t depth,
                                                    std::string* error) const
{
    auto damaged = [&](const std::string& what) -> std::optional<PlistObject> {
        Fail(error, what);
        return std::nullopt;
    };
    const PlistUid* uid = reference.As<PlistUid>();
    if (!uid || uid->index == 0 || uid->index >= m_objects->size()) {
        return damaged("bad object reference");
    }
    // Bounds both nesting and reference cycles, which cannot be deeper than this.
    if (depth >= 64) {
        return damaged("objects nested too deep");
    }
    const PlistObject& object = (*m_objects)[uid->index];
    const PlistObject* classRef = object.Find("$class");
    if (!classRef) {
        if (object.As<PlistArray>() || object.As<PlistDictionary>() || object.As<PlistUid>()) {
            return damaged("object without class");
        }
        return object;
    }
    const PlistUid* classUid = classRef->As<PlistUid>();
    const PlistObject* classObject =
        classUid && classUid->index < m_objects->size() ? &(*m_objects)[classUid->index] : nullptr;
    const PlistObject* className = classObject ? classObject->Find("$classname") : nullptr;
    if (!className || !className->As<std::string>()) {
        return damaged("damaged class");
    }
    const std::string& name = *className->As<std::string>();
    auto list = [&](const char* key, PlistArray* out) {
        const PlistObject* refs = object.Find(key);
        if (!refs || !refs->As<PlistArray>()) {
            return false;
        }
        for (const auto& ref : *refs->As<PlistArray>()) {
            auto element = Resolve(ref, depth + 1, error);
            if (!element) {
                return false;
            }
            out->push_back(std::move(*element));
        }
        return true;
    };
    if (name == "NSArray" || name == "NSMutableArray") {
        PlistArray array;
        return list("NS.objects", &array) ? std::optional<PlistObject>(std::move(array)) : std::nullopt;
    }
    if (name == "NSDictionary" || name == "NSMutableDictionary") {
        PlistArray keys, objects;
        if (!list("NS.keys", &keys) || !list("NS.objects", &objects)) {
            return std::nullopt;
        }
        if (keys.size() != objects.size()) {
            return damaged("dictionary keys and objects differ in number");
        }
        PlistDictionary dictionary;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!keys[i].As<std::string>()) {
                return damaged("dictionary key is no string");
            }
            dictionary.emplace_back(*keys[i].As<std::string>(), std::move(objects[i]));
        }
        return PlistObject(std::move(dictionary));
    }
    if (name == "NSDate") {
        const PlistObject* time = object.Find("NS.time");
        if (time && time->As<double>()) {
            return PlistObject(PlistDate{*time->As<double>()});
        }
        return damaged("damaged date");
    }
    if (name == "NSString" || name == "NSMutableString") {
        const PlistObject* text = object.Find("NS.string");
        if (text && text->As<std::string>()) {
            return *text;
        }
        return damaged("damaged string");
    }
    if (name == "NSData" || name == "NSMutableData") {
        const PlistObject* data = object.Find("NS.data");
        if (data && data->As<PlistBytes>()) {
            return *data;
        }
        return damaged("damaged data");
    }
    if (auto record = ResolveRecord(object, *classObject, name, depth, error)) {
        return record;
    }
    return damaged("unknown class " + name);
}

std::optional<PlistObject> KeyedUnarchiver::ResolveRecord(const PlistObject& object, const PlistObject& classObject,
                                                          const std::string& name, size_t depth,
                                                          std::string* error) const
{
    const PlistObject* chain = classObject.Find("$classes");
    const PlistArray* classes = chain ? chain->As<PlistArray>() : nullptr;
    std::optional<std::string> matched;
    for (size_t i = 0; classes && i < classes->size() && !matched; ++i) {
        const std::string* candidate = (*classes)[i].As<std::string>();
        if (candidate &&
            std::find(m_recordClasses.begin(), m_recordClasses.end(), *candidate) != m_recordClasses.end()) {
            matched = *candidate;
        }
    }
    const PlistDictionary* fields = object.As<PlistDictionary>();
    if (!matched || !fields) {
        return std::nullopt;
    }
    PlistDictionary record{{"$classname", name}, {"$record", *matched}};
    for (const auto& [key, value] : *fields) {
        if (key == "$class") {
            continue;
        }
        if (value.As<PlistUid>()) {
            // A field that refers to nothing ("$null") is absent.
            if (value.As<PlistUid>()->index == 0) {
                continue;
            }
            auto resolved = Resolve(value, depth + 1, error);
            if (!resolved) {
                return std::nullopt;
            }
            record.emplace_back(key, std::move(*resolved));
        } else {
            record.emplace_back(key, value);
        }
    }
    return PlistObject(std::move(record));
}

std::optional<PlistBytes> ArchiveRootObject(const PlistObject& value)
{
    KeyedArchiver archiver;
    if (!archiver.EncodeObject("root", value)) {
        return std::nullopt;
    }
    return archiver.Finish();
}

std::optional<PlistObject> UnarchiveRootObject(const PlistBytes& bytes, std::string* error,
                                               std::vector<std::string> recordClasses)
{
    KeyedUnarchiver unarchiver;
    unarchiver.SetRecordClasses(std::move(recordClasses));
    if (!unarchiver.Open(bytes.data(), bytes.size(), error)) {
        return std::nullopt;
    }
    return unarchiver.DecodeObject("root", error);
}

} // namespace host::foundation
