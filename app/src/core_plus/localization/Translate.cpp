// The game's translation entry points.
#include "core_plus/localization/Translate.h"

namespace Pallo::Gameplay::Localization {

using Pallo::Localization::LocalizationService;

bool TranslateString(std::string& out, uint32_t key, TokenProvider* provider, uint8_t flags)
{
    out.clear();
    LocalizationService* service = LocalizationService::GetInstance();
    return service && service->Translate(key, out, provider, flags);
}

bool TranslateStringWithArgs(std::string& out, uint32_t key, TokenData* const* values, int count, uint8_t flags,
                             TokenMap* map)
{
    out.clear();
    if (!LocalizationService::GetInstance()) {
        return false;
    }
    TokenMap local;
    TokenMap& target = map ? *map : local;
    for (int i = 0; i < count; ++i) {
        target.SetToken(i, values[i]);
    }
    return TranslateString(out, key, &target, flags);
}

bool TranslateForLanguage(std::string& out, uint32_t key, const char32_t* code, TokenProvider* provider, uint8_t flags)
{
    out.clear();
    LocalizationService* service = LocalizationService::GetInstance();
    if (!service) {
        return false;
    }
    const std::u32string previous = service->GetLanguageCode();
    service->SetLanguage(code);
    const bool result = service->Translate(key, out, provider, flags);
    service->SetLanguage(previous.c_str());
    return result;
}

} // namespace Pallo::Gameplay::Localization
