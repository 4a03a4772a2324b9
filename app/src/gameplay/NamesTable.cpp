#include "gameplay/NamesTable.h"

#include "gameplay/RandomQuality.h"

#include <utility>

namespace Pallo::CAD {

namespace {
NameLists& Lists()
{
    static NameLists lists;
    return lists;
}
} // namespace

void SetNameLists(NameLists lists)
{
    Lists() = std::move(lists);
}

std::string GetRandomName(uint32_t list, int32_t /*context*/)
{
    if (list >= Lists().size() || Lists()[list].empty()) {
        return {};
    }
    const auto& names = Lists()[list];
    return names[Gameplay::RandomQuality::Get().NextInt(static_cast<uint32_t>(names.size()))];
}

} // namespace Pallo::CAD
