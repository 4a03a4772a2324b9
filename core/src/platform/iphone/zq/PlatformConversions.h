// Conversions between engine values and the platform's strings, dates and fonts.
#pragma once

#include "foundation/Date.h"
#include "foundation/String.h"
#include "zq/StringRange.h"
#include "zq/stdc/DateTime.h"
#include "zq/stdc/hash_map.h"

#include <memory>
#include <optional>
#include <string_view>

namespace host::coretext {
class Font;
}

namespace zq {

// The platform string of the engine string's text up to its first zero byte (stringWithUTF8String);
// nothing (the platform's nil) when that text is not well-formed UTF-8.
std::optional<host::foundation::String> ToNSString(const String& text);
// The same for a range, copied first into a terminated engine string.
std::optional<host::foundation::String> ToNSString(StringRange text);

// The engine string of the platform string's UTF-8 text; empty for nil or an empty string.
String ToString(const std::optional<host::foundation::String>& text);
String ToString(const host::foundation::String& text);
// The engine string of UTF-8 text the host hands over as standard text.
String ToEngineString(std::string_view text);

// The platform date of the date-time's whole seconds since 1970-01-01 00:00:00; the nanoseconds
// are dropped.
host::foundation::Date ToNSDate(const Quarro::StdC::DateTime& time);

// The CoreText font for a name at a size. The first time a name is asked for, the font is made
// from the name itself and the PostScript name CoreText reports is remembered for it; later
// requests make the font from that PostScript name, so a name is resolved once per process.
// The caller owns the font. Null when no font can be made (no font installed); nothing is
// remembered then.
std::shared_ptr<host::coretext::Font> CreateCTFontWithName(const String& name, float size);

// The process-wide font maps, keyed by the requested name (32-bit FNV-1 over its bytes; one
// empty bucket at first, maximum load factor 1.0, growth factor 2.0) and emptied at exit. The
// name map belongs to CreateCTFontWithName, which guards it with its own lock; the font map
// is kept for the font code, which uses it from the one thread that builds text.
using CTFontNameCache = quarrostl::hash_map<String, String>;
using CTFontCache = quarrostl::hash_map<String, std::shared_ptr<host::coretext::Font>>;
// The PostScript name remembered for a requested name, or nothing.
std::optional<String> FindCachedPostScriptName(const String& name);
CTFontCache& GetCTFontCache();

} // namespace zq
