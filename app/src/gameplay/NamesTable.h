// The character names table: four lists (first names of genders 1 and 2, second names of
// genders 2 and 1) from which new characters draw their names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Pallo::CAD {

using NameLists = std::array<std::vector<std::string>, 4>;

// Replaces the lists.
void SetNameLists(NameLists lists);
// A name drawn uniformly from list (0 to 3) with the shared random source; empty for an
// unknown or empty list. context is the caller's own and does not change the draw.
std::string GetRandomName(uint32_t list, int32_t context);

} // namespace Pallo::CAD
