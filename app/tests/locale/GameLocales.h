// Test fixture: the locale library with the English rows current and the game's 24 locales registered.
#pragma once

#include "core_plus/localization/LocaleRows.h"
#include "locale/Locale.h"

#include <gtest/gtest.h>

class GameLocalesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        namespace L = Quarro::Locale;
        L::ResetLocale();
        L::RegisterLocaleData(L::kEnglishLanguageRow, L::kUnitedStatesCountryRow);
        ASSERT_TRUE(L::SetLocale(U"en-us", false, 0));
        for (const auto& row : Pallo::Localization::kLocaleTable) {
            L::RegisterLocaleData(row.mLanguageRow, row.mCountryRow);
        }
    }
    void TearDown() override { Quarro::Locale::ResetLocale(); }
};
