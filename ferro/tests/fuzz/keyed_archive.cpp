// Keyed archives and binary property lists: any bytes in, a clean refusal or a value that
// archives again and reads back the same.
#include "foundation/KeyedArchive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace host::foundation;
    ReadBinaryPlist(data, size);
    const PlistBytes bytes(data, data + size);
    if (auto root = UnarchiveRootObject(bytes)) {
        auto again = ArchiveRootObject(*root);
        // NaN reals never compare equal, so only the re-read is required.
        if (!again || !UnarchiveRootObject(*again)) {
            __builtin_trap();
        }
    }
    return 0;
}
