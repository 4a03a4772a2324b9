#include "gameplay/PlayerRecord.h"

namespace Pallo::Gameplay {

namespace {
std::optional<PlayerRecord>& Current()
{
    static std::optional<PlayerRecord> record;
    return record;
}
} // namespace

const PlayerRecord* GetCurrentPlayerRecord()
{
    return Current() ? &*Current() : nullptr;
}

void SetCurrentPlayerRecord(std::optional<PlayerRecord> record)
{
    Current() = record;
}

} // namespace Pallo::Gameplay
