// The user's preferred languages from LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
#include "foundation/Locale.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace host::foundation {

namespace {

std::string ToCode(std::string_view posix)
{
    posix = posix.substr(0, posix.find_first_of(".@"));
    if (posix.empty() || posix == "C" || posix == "POSIX") {
        return {};
    }
    std::string code(posix);
    std::replace(code.begin(), code.end(), '_', '-');
    if (code.starts_with("zh-") && code.find('-', 3) == std::string::npos) {
        std::string region = code.substr(3);
        if (region == "CN" || region == "SG") {
            return "zh-Hans-" + region;
        }
        if (region == "TW" || region == "HK" || region == "MO") {
            return "zh-Hant-" + region;
        }
    }
    return code;
}

} // namespace

std::vector<std::string> PreferredLanguagesFrom(const std::function<const char*(const char*)>& getenv)
{
    std::vector<std::string> result;
    auto add = [&](std::string_view posix) {
        std::string code = ToCode(posix);
        if (!code.empty() && std::find(result.begin(), result.end(), code) == result.end()) {
            result.push_back(std::move(code));
        }
    };
    if (const char* language = getenv("LANGUAGE")) {
        std::string_view list = language;
        while (!list.empty()) {
            size_t colon = list.find(':');
            add(list.substr(0, colon));
            list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = getenv(name)) {
            add(value);
        }
    }
    if (result.empty()) {
        result.push_back("en");
    }
    return result;
}

std::vector<std::string> PreferredLanguages()
{
    return PreferredLanguagesFrom([](const char* name) -> const char* { return std::getenv(name); });
}

} // namespace host::foundation
