// Response header lines as a server may send them: any bytes, any line ends.
#include "ferro/base/FerroCppNetworkClient.h"
#include "ferro/base/Redaction.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::map<std::string, std::string> headers;
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\n') {
            Quarro::Ferro::Base::FerroCppHttpClientImpl::parseHeaderLine(text + start, i + 1 - start, headers);
            start = i + 1;
        }
    }
    Quarro::Ferro::Base::FerroCppHttpClientImpl::parseHeaderLine(text + start, size - start, headers);
    for (const auto& [name, value] : Quarro::Ferro::Base::redactHeaders(headers)) {
        if (Quarro::Ferro::Base::isSecretName(name) && value != Quarro::Ferro::Base::kRedacted) {
            __builtin_trap();
        }
    }
    return 0;
}
