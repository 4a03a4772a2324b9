// Fuzzes published-container unpacking and string-table loading with look-ups.
#include "core_plus/CustomTextManager.h"
#include "core_plus/FlatBufferFileContainer.h"

#include "zq/ByteCipher.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool keyed = [] {
        zq::ByteCipher::Key key{};
        key.fill(0x5A);
        zq::ByteCipher::SetKey(zq::ByteCipher::KeyUse::Published, key);
        return true;
    }();
    (void)keyed;
    const zq::ByteVector input(data, data + size);
    // Plain input passes through unchanged, so the table reader sees arbitrary bytes too.
    const zq::ByteVector bytes = Pallo::PublishedFile::UnpackContainer(input);
    Pallo::CustomTextManager::TableFile table("/fuzz.bin");
    if (table.Adopt(bytes)) {
        for (uint32_t key : {0u, 1u, 0x811C9DC5u, 0xFFFFFFFFu}) {
            if (const char* text = table.FindText(key)) {
                volatile char first = text[0];
                (void)first;
            }
        }
    }
    return 0;
}
