// Tests of the preferred languages read from the locale environment.
#include "foundation/Locale.h"

#include <gtest/gtest.h>

#include <map>

namespace host::foundation {
namespace {

std::vector<std::string> From(std::map<std::string, std::string> env)
{
    return PreferredLanguagesFrom([&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

TEST(Locale, LanguagesComeInPreferenceOrderInThePhonesForm)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(From({{"LANG", "en_GB.UTF-8"}}), (V{"en-GB"}));
    EXPECT_EQ(From({{"LANGUAGE", "fr_CA:fr:en"}, {"LANG", "en_US.UTF-8"}}), (V{"fr-CA", "fr", "en", "en-US"}));
    EXPECT_EQ(From({{"LC_ALL", "de_DE.UTF-8@euro"}, {"LANG", "de_DE"}}), (V{"de-DE"}));
    EXPECT_EQ(From({{"LC_MESSAGES", "pt_BR"}, {"LANG", "C.UTF-8"}}), (V{"pt-BR"}));
    EXPECT_EQ(From({{"LANG", "zh_CN.UTF-8"}}), (V{"zh-Hans-CN"}));
    EXPECT_EQ(From({{"LANGUAGE", "zh_TW::zh_HK"}}), (V{"zh-Hant-TW", "zh-Hant-HK"}));
    EXPECT_EQ(From({{"LANG", "POSIX"}}), (V{"en"}));
    EXPECT_EQ(From({}), (V{"en"}));
}

} // namespace
} // namespace host::foundation
