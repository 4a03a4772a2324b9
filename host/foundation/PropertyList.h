// Reading property lists in their XML form (settings bundles, notification payload files) into Values.
#pragma once

#include "foundation/Value.h"

#include <string>
#include <string_view>

namespace host::foundation {

// Element mapping: dict -> Dictionary (keys in file order; a repeated key keeps the later value),
// array -> Array, string -> string, integer -> int64 (decimal, or 0x hexadecimal), real -> double,
// true/false -> bool, date -> its ISO 8601 text, data -> the decoded bytes as a string.
// The root is the one value inside <plist>, or a bare value element.
//
// Failure: false with a message naming the line (malformed markup, an unknown element, a number
// that does not parse or overflows, bad base64, nesting deeper than 512). *out is left unchanged.
bool ParsePropertyList(std::string_view text, Value* out, std::string* error);

// Reads a whole file and parses it: a regular file of at most kMaxOptionFileBytes (property lists
// are settings and payloads, never bulk data). The binary form ("bplist00") is refused with a
// message saying so. Failure: false with the path and the reason, outside text made printable.
bool ReadPropertyListFile(const std::string& path, Value* out, std::string* error);

} // namespace host::foundation
