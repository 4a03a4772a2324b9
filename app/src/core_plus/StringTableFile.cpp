// One string-table file of the text manager: loading it once, verified, and finding a key in it.
#include "core_plus/CustomTextManager.h"
#include "core_plus/FlatBufferFileContainer.h"

#include "schema/StringTable_generated.h"

#include <algorithm>

namespace Pallo {

bool CustomTextManager::TableFile::Load()
{
    if (mpRoot) {
        return true;
    }
    const std::string_view suffix = ".bin";
    if (mPath.size() < suffix.size() || mPath.compare(mPath.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    auto container = FlatBufferFileContainer::Open(mPath);
    if (!container) {
        return false;
    }
    zq::ByteVector bytes;
    FlatBufferFileContainer::ReadAll(container, bytes);
    return Adopt(std::move(bytes));
}

bool CustomTextManager::TableFile::Adopt(zq::ByteVector bytes)
{
    mBytes.swap(bytes);
    mpRoot = nullptr;
    // Streamed packages land beside the shipped tables, so every table is verified once
    // here; one that fails stays unloaded like a missing file.
    flatbuffers::Verifier verifier(mBytes.data(), mBytes.size());
    if (mBytes.size() < 4 || !Schema::VerifyStringTableBuffer(verifier)) {
        mBytes.clear();
        return false;
    }
    mpRoot = mBytes.data() + flatbuffers::ReadScalar<uint32_t>(mBytes.data());
    return true;
}

void CustomTextManager::TableFile::Unload()
{
    mBytes.clear(); // the capacity is kept for the next load
    mpRoot = nullptr;
}

const char* CustomTextManager::TableFile::FindText(uint32_t key) const
{
    if (!mpRoot) {
        return nullptr;
    }
    const auto* table = Schema::GetStringTable(mBytes.data());
    const auto* entries = table->entries();
    if (!entries) {
        return nullptr;
    }
    const Schema::StringTableEntry* match = nullptr;
    if (table->sorted()) {
        auto first =
            std::lower_bound(entries->begin(), entries->end(), key,
                             [](const Schema::StringTableEntry* entry, uint32_t k) { return entry->key() < k; });
        if (first != entries->end() && first->key() == key) {
            match = *first;
        }
    } else {
        for (const auto* entry : *entries) {
            if (entry->key() == key) {
                match = entry;
                break;
            }
        }
    }
    return match && match->text() ? match->text()->c_str() : nullptr;
}

} // namespace Pallo
