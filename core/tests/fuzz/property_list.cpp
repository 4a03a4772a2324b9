// Fuzzes the XML property-list reader that settings bundles and launch payload files go through.
#include "FuzzCheck.h"

#include "foundation/PropertyList.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so the sanitizer sees any read past the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::foundation::Value value(int64_t{7});
    std::string error;
    if (host::foundation::ParsePropertyList(text, &value, &error)) {
        (void)value.Describe();
    } else {
        // Failures say why and leave the value as it was.
        zq::fuzz::Check(!error.empty() && value.AsInt() != nullptr && *value.AsInt() == 7);
    }
    return 0;
}
