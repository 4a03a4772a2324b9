// The user's preferred languages, read from the POSIX locale environment.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host::foundation {

// Language codes in the phone's form ("en-GB", "zh-Hans-CN"), most preferred first, without
// duplicates: LANGUAGE's colon-separated list, then LC_ALL, LC_MESSAGES and LANG. Encodings and
// modifiers are dropped ("de_DE.UTF-8@euro" is "de-DE"); "C" and "POSIX" name no language;
// Chinese gets its script (zh_CN and zh_SG: zh-Hans, zh_TW, zh_HK and zh_MO: zh-Hant). With no
// language at all the answer is {"en"}.
std::vector<std::string> PreferredLanguages();

// The same over a given environment lookup (null for an unset variable), for tests.
std::vector<std::string> PreferredLanguagesFrom(const std::function<const char*(const char*)>& getenv);

} // namespace host::foundation
