// Legacy store user data: any bytes in, a record or nothing, never a crash.
#include "ferro/UlmarRecords.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Quarro::Ferro::UlmarDataObjects::decodeMtxUserInfo(host::foundation::PlistBytes(data, data + size));
    return 0;
}
