// Store files with enciphered content: any bytes in place of the file (or of the enciphered
// blob inside a well-formed file) load as a store or as an empty one, never crash.
#include "ferro/FerroPersistence.h"
#include "foundation/KeyedArchive.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace Quarro::Ferro;

std::shared_ptr<FerroEncryptor> encryptor()
{
    static auto sEncryptor = std::make_shared<FerroEncryptor>([] {
        return FerroEncryptor::KeyMaterial{"fuzz-secret", ""};
    });
    return sEncryptor;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const host::foundation::PlistBytes bytes(data, data + size);
    if (auto plain = encryptor()->decrypt(bytes)) {
        host::foundation::UnarchiveRootObject(*plain);
    }
    host::foundation::KeyedUnarchiver unarchiver;
    if (unarchiver.Open(data, size)) {
        unarchiver.DecodeInt("version");
        unarchiver.DecodeBool("ecryption");
        if (auto blob = unarchiver.DecodeObject("*content")) {
            if (const auto* cipher = blob->As<host::foundation::PlistBytes>()) {
                if (auto plain = encryptor()->decrypt(*cipher)) {
                    host::foundation::UnarchiveRootObject(*plain);
                }
            }
        }
    }
    return 0;
}
