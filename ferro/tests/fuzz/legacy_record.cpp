// Legacy records: any bytes in, a record or nothing, never a crash.
#include "ferro/UlmarRecords.h"

#include <cstddef>
#include <cstdint>

using namespace Quarro::Ferro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const host::foundation::PlistBytes bytes(data, data + size);
    UlmarDataObjects::decodeMtxUserInfo(bytes);
    if (auto root = unarchiveUlmarObject(bytes)) {
        const UlmarFields fields(*root);
        UlmarCacheEntry::initWithCoder(fields).description();
        SocialUser::initWithCoder(fields);
        IdentityAvatarGallery::initWithCoder(fields);
        GameInfo::initWithCoder(fields).description();
        CoreUserInfo::initWithCoder(fields).messages();
    }
    return 0;
}
