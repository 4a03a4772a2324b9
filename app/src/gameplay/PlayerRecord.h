// The current player's record as the game state holds it: what tuning queries read of it.
#pragma once

#include <cstdint>
#include <optional>

namespace Pallo::Gameplay {

struct PlayerRecord
{
    uint32_t mLevel = 0;
};

// Null while no player is loaded.
const PlayerRecord* GetCurrentPlayerRecord();
void SetCurrentPlayerRecord(std::optional<PlayerRecord> record);

} // namespace Pallo::Gameplay
