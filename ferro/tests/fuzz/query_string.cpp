// Query strings and URL coding: any bytes in, no crash, and decoding undoes encoding.
#include "ferro/base/FerroCppUtility.h"
#include "ferro/base/Redaction.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) {
        return 0; // the regular expression search is not for megabyte queries
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    Quarro::Ferro::Base::parseQueryString(text);
    if (Quarro::Ferro::Base::urlDecode(Quarro::Ferro::Base::urlEncode(text)) != text) {
        __builtin_trap();
    }
    Quarro::Ferro::Base::redactQuery(text, true);
    Quarro::Ferro::Base::redactQuery("http://h/p?" + text, false);
    return 0;
}
