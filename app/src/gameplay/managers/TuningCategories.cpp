#include "gameplay/managers/TuningCategories.h"

#include "schema/Verify.h"

namespace Pallo {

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
