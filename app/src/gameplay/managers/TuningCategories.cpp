#include "gameplay/managers/TuningCategories.h"

#include "schema/Verify.h"

#include <utility>

namespace Pallo {

// The schema and the table must agree on where each holder keeps its records and each
// record its id, or the loader would read the wrong field.
#define PALLO_TUNING_SLOT_CHECK(folder, holder, record, entriesSlot, idSlot, idBits)                                   \
    static_assert(Schema::holder::VT_ENTRIES == 4 + 2 * (entriesSlot), #folder " entries slot");                       \
    static_assert(Schema::record::VT_ID == 4 + 2 * (idSlot), #folder " id slot");                                      \
    static_assert(sizeof(std::declval<Schema::record>().id()) * 8 == (idBits), #folder " id width");
PALLO_TUNING_CATEGORIES(PALLO_TUNING_SLOT_CHECK)
#undef PALLO_TUNING_SLOT_CHECK

const std::array<TuningCategoryRow, kTuningCategoryCount> kTuningCategoryRows = {{
#define PALLO_TUNING_ROW(folder, holder, record, entries, id, bits)                                                    \
    {#folder, entries, id, bits, &Schema::VerifyRoot<Schema::holder>},
    PALLO_TUNING_CATEGORIES(PALLO_TUNING_ROW)
#undef PALLO_TUNING_ROW
}};

const std::array<TuningSingleFileRow, kTuningSingleFileCount> kTuningSingleFileRows = {{
#define PALLO_TUNING_SINGLE_ROW(stem, path, after, rank) {path, after, rank, &Schema::VerifyRoot<Schema::stem>},
    PALLO_TUNING_SINGLE_FILES(PALLO_TUNING_SINGLE_ROW)
#undef PALLO_TUNING_SINGLE_ROW
}};

} // namespace Pallo
