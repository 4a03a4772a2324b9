// libFuzzer target: the sound engine's bank reader on mutated banks; what it accepts must write back byte for byte.
#include "wwise/SoundEngine.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto bank = host::wwise::ParseBank(data, size);
    if (bank) {
        const std::vector<uint8_t> written = host::wwise::SerializeBank(*bank);
        if (written.size() != size || std::memcmp(written.data(), data, size) != 0) {
            std::abort();
        }
    }
    return 0;
}
