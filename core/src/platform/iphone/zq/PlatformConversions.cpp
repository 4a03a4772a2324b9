// Conversions between engine values and the platform's strings, dates and fonts.
#include "zq/PlatformConversions.h"

#include "coretext/Font.h"

#include <mutex>

namespace zq {

namespace {

// The two maps are made together on first use and destroyed together at exit.
struct FontMaps
{
    std::mutex mNameMutex;
    CTFontNameCache mNames;
    CTFontCache mFonts;
};

FontMaps& GetFontMaps()
{
    static FontMaps sMaps;
    return sMaps;
}

} // namespace

std::optional<host::foundation::String> ToNSString(const String& text)
{
    return host::foundation::String::WithUTF8(text.c_str());
}

std::optional<host::foundation::String> ToNSString(StringRange text)
{
    return ToNSString(text.ToString());
}

String ToString(const std::optional<host::foundation::String>& text)
{
    return text ? ToString(*text) : String();
}

String ToString(const host::foundation::String& text)
{
    return ToEngineString(text.GetUTF8());
}

String ToEngineString(std::string_view text)
{
    return String(text.data(), text.size());
}

host::foundation::Date ToNSDate(const Quarro::StdC::DateTime& time)
{
    return host::foundation::Date::WithTimeIntervalSince1970(
        double(time.GetSeconds() - Quarro::StdC::DateTime::kUnixEpochSeconds));
}

std::shared_ptr<host::coretext::Font> CreateCTFontWithName(const String& name, float size)
{
    FontMaps& maps = GetFontMaps();
    if (std::optional<String> postScript = FindCachedPostScriptName(name)) {
        return host::coretext::Font::CreateWithName(*postScript, size);
    }
    std::shared_ptr<host::coretext::Font> font = host::coretext::Font::CreateWithName(name, size);
    if (font) {
        const std::string& postScript = font->GetPostScriptName();
        std::lock_guard<std::mutex> lock(maps.mNameMutex);
        maps.mNames.try_emplace(name, String(postScript.data(), postScript.size()));
    }
    return font;
}

std::optional<String> FindCachedPostScriptName(const String& name)
{
    FontMaps& maps = GetFontMaps();
    std::lock_guard<std::mutex> lock(maps.mNameMutex);
    auto it = maps.mNames.find(name);
    if (it == maps.mNames.end()) {
        return std::nullopt;
    }
    return it->second;
}

CTFontCache& GetCTFontCache()
{
    return GetFontMaps().mFonts;
}

} // namespace zq
