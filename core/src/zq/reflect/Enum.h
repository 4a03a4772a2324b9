// zq::reflect::Enum: the value names of a reflected enumeration.
#pragma once

#include "zq/reflect/Object.h"
#include "zq/stdc/basic_string.h"

#include <string_view>

namespace zq::reflect {

// Filled by its getter on one thread at start-up and read-only afterwards; lookups are
// linear scans from the front, so the first of two entries that share a value or a name wins.
class Enum : public Object
{
public:
    struct Entry
    {
        String mName;
        int32_t mValue = 0;
    };

    Enum() = default;
    explicit Enum(const char* name) : mName(name ? name : "") {}
    ~Enum() override;

    using ReflectSelf = Enum;
    using ReflectBase = Object;
    static void RegisterFields(Type& type);

    Type* GetType() const override;
    static Type* StaticType();

    const String& GetName() const { return mName; }
    const String& GetScriptName() const { return mScriptName; }
    // Script sees only enums with a script name.
    void SetScriptName(const char* name) { mScriptName = name ? name : ""; }

    void AddValue(const char* name, int32_t value);
    // Stores the position of the mask's single bit. A mask that is not one bit is refused
    // with an assertion and stores -1, which no bit position equals.
    void AddFlagValue(const char* name, uint32_t mask);

    // The first entry's name with that value, or null.
    const char* GetValueName(int32_t value) const;
    // The first entry's value with exactly that name, or -1.
    int32_t GetValueByName(std::string_view name) const;
    // Index must be below GetCount(); an index beyond gives the empty name and value -1.
    const char* GetEntry(uint32_t index, int32_t& value) const;
    uint32_t GetCount() const { return static_cast<uint32_t>(mEntries.size()); }
    const Vector<Entry>& GetEntries() const { return mEntries; }

private:
    String mName;
    String mScriptName;
    Vector<Entry> mEntries;
};

} // namespace zq::reflect
