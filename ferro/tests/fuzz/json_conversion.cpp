// JSON text through the platform object conversions and back, and through the log's redaction.
#include "ferro/base/BridgeConversions.h"
#include "ferro/base/Redaction.h"

#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 200;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    const char* text = reinterpret_cast<const char*>(data);
    try {
        if (!reader->parse(text, text + size, &value, nullptr)) {
            return 0;
        }
    } catch (const Json::Exception&) { // nesting past the limit is refused by a throw
        return 0;
    }
    Json::Value back = Quarro::Ferro::Bridge::convert(Quarro::Ferro::Bridge::convertJson(value));
    // Objects and arrays keep their shape.
    if (value.isObject() && (!back.isObject() || back.size() != value.size())) {
        __builtin_trap();
    }
    if (value.isArray() && (!back.isArray() || back.size() != value.size())) {
        __builtin_trap();
    }
    Quarro::Ferro::Base::redactJson(value);
    return 0;
}
