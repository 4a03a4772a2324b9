// The localization service: choosing the language, loading its string tables and looking texts up.
#include "core_plus/localization/LocalizationService.h"

#include "core_plus/CustomTextManager.h"
#include "core_plus/PendingTexts.h"
#include "core_plus/localization/LocaleRows.h"
#include "core_plus/localization/StringTokens.h"
#include "locale/Locale.h"
#include "streaming/StreamingSignals.h"

#include "zq/Platform.h"
#include "zq/VFS.h"
#include "zq/log/Channel.h"
#include "zq/text/ITextManager.h"

#include <cstdio>

namespace Pallo::Localization {

namespace {

zq::log::Channel gChannel("Pallo/LocalizationService", zq::log::LogLevel::Warn);

LocalizationService* gInstance = nullptr;

struct FileCode
{
    const char32_t* mLocale;
    const char* mCode;
};

// The only locales that can have string tables, in registration order.
constexpr FileCode kFileCodes[] = {
    {U"en-us", "ENG_US"}, {U"nl-nl", "DUT_NL"}, {U"fr-fr", "FRE_FR"}, {U"de-de", "GER_DE"}, {U"it-it", "ITA_IT"},
    {U"pt-br", "POR_BR"}, {U"ru-ru", "RUS_RU"}, {U"es-es", "SPA_ES"}, {U"pl-pl", "POL_PL"}, {U"tr-tr", "TUR_TR"},
    {U"da-dk", "DAN_DK"}, {U"fi-fi", "FIN_FI"}, {U"no-no", "NOR_NO"}, {U"sv-se", "SWE_SE"}, {U"zh-cn", "CHS_CN"},
    {U"zh-tw", "CHT_CN"}, {U"ja-jp", "JPN_JP"}, {U"ko-kr", "KOR_KR"},
};

constexpr const char* kTablePrefixes[] = {"BASE_GAME_", "CLIENT_008_", "CLIENT_009_", "SYSTEM_"};
constexpr const char* kTableFolder = "/published/flatbuffers/StringTable/";

std::string CommonTablePath(const char* prefix, const char* code)
{
    return std::string(kTableFolder) + prefix + code + "_COMMON.bin";
}

std::string PlatformTablePath(const char* prefix, const char* code)
{
    return std::string(kTableFolder) + prefix + code + "_IOS.bin";
}

bool FileExists(const std::string& path)
{
    zq::VFS* vfs = zq::VFS::Get();
    return vfs && vfs->Exists(zq::StringRange(std::string_view(path)));
}

char32_t LowerLatin1(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return c + 32;
    }
    return c;
}

std::u32string LowerLatin1(std::u32string_view text)
{
    std::u32string out(text);
    for (char32_t& c : out) {
        c = LowerLatin1(c);
    }
    return out;
}

bool EqualIgnoringCase(std::u32string_view a, std::u32string_view b)
{
    return a.size() == b.size() && LowerLatin1(a) == LowerLatin1(b);
}

// The locale-table row whose code equals code ignoring case; 0 when none.
uint8_t RowOf(std::u32string_view code)
{
    for (int i = 0; i < kLocaleCount; ++i) {
        if (EqualIgnoringCase(kLocaleTable[i].mCode, code)) {
            return static_cast<uint8_t>(i);
        }
    }
    return 0;
}

void RegisterRow(int index)
{
    Quarro::Locale::RegisterLocaleData(kLocaleTable[index].mLanguageRow, kLocaleTable[index].mCountryRow);
}

bool SetLibraryLocale(const std::u32string& code)
{
    return Quarro::Locale::SetLocale(code.c_str(), false, 0);
}

} // namespace

LocalizationService::LocalizationService() : mSubstitutionHook(&TokenData::AppendSubstitution) {}

LocalizationService::~LocalizationService() = default;

bool LocalizationService::Create()
{
    if (gInstance) {
        return false;
    }
    gInstance = new LocalizationService();
    return true;
}

void LocalizationService::Destroy()
{
    if (!gInstance) {
        return;
    }
    gInstance->mStreamingListener.reset();
    zq::ITextManager::GetInstance()->UnloadAll();
    Quarro::Locale::ResetLocale();
    delete gInstance;
    gInstance = nullptr;
}

LocalizationService* LocalizationService::GetInstance()
{
    return gInstance;
}

bool LocalizationService::InitLanguage(const char32_t* code)
{
    Quarro::Locale::ResetLocale();
    RegisterRow(0);
    if (!SetLibraryLocale(U"en-us")) {
        return false;
    }
    for (int i = 0; i < kLocaleCount; ++i) {
        RegisterRow(i);
    }
    std::u32string wanted;
    if (code) {
        wanted = code;
    } else {
        const auto languages = zq::Platform::Get().GetPreferredLanguages();
        if (!languages.empty()) {
            wanted = Quarro::Locale::FromUtf8(std::string_view(languages.front().data(), languages.front().size()));
        }
    }
    wanted = LowerLatin1(wanted);

    auto startsWith = [](std::u32string_view text, std::u32string_view prefix) {
        return text.substr(0, prefix.size()) == prefix;
    };
    // The game ships no Japanese, Korean or Chinese play-through: those devices start in English.
    auto isCjk = [&](std::u32string_view text) {
        return startsWith(text, U"ja") || startsWith(text, U"ko") || startsWith(text, U"zh");
    };
    std::u32string chosen;
    if (wanted.empty()) {
        chosen = U"en-us";
    } else {
        for (const auto& row : kLocaleTable) {
            if (wanted == row.mCode) {
                chosen = isCjk(wanted) ? U"en-us" : wanted;
                break;
            }
        }
        if (chosen.empty()) {
            if (startsWith(wanted, U"nb") || startsWith(wanted, U"nn")) {
                wanted = U"no-no";
            }
            const std::u32string_view language = std::u32string_view(wanted).substr(0, 2);
            for (const auto& row : kLocaleTable) {
                if (std::u32string_view(row.mCode).substr(0, 2) == language) {
                    chosen = isCjk(row.mCode) ? U"en-us" : row.mCode;
                    break;
                }
            }
            if (chosen.empty()) {
                chosen = U"en-us";
            }
        }
    }
    mLocaleCode = chosen.substr(0, 5);
    return SetLibraryLocale(mLocaleCode);
}

bool LocalizationService::LoadStringTables()
{
    if (!mStreamingListener) {
        mStreamingListener = Streaming::GetListenerRegistry().Subscribe(
            [](void* self) { static_cast<LocalizationService*>(self)->LoadPlatformStringTables(); }, this);
    }
    for (const auto& row : kLocaleTable) {
        Quarro::Locale::UnregisterLocaleData(row.mLanguageRow, row.mCountryRow);
    }
    for (const FileCode& fileCode : kFileCodes) {
        if (FileExists(CommonTablePath(kTablePrefixes[0], fileCode.mCode))) {
            RegisterRow(RowOf(fileCode.mLocale));
        }
    }
    std::u32string chosen = mLocaleCode;
    if (!Quarro::Locale::IsLocaleSupported(chosen.c_str())) {
        if (chosen == U"es-mx" && Quarro::Locale::IsLocaleSupported(U"es-es")) {
            chosen = U"es-es";
        } else {
            for (const char32_t* fallback : {U"en-us", U"zh-cn", U"ja-jp"}) {
                if (Quarro::Locale::IsLocaleSupported(fallback)) {
                    chosen = fallback;
                    break;
                }
            }
        }
    }
    if (!SetLibraryLocale(chosen)) {
        gChannel.Warn("no string tables for \"%s\" and no fallback language present",
                      Quarro::Locale::ToUtf8(chosen).c_str());
        return false;
    }
    mLocaleIndex = RowOf(chosen);
    mLocaleCode = chosen;
    return LoadPlatformStringTables();
}

bool LocalizationService::LoadPlatformStringTables()
{
    zq::ITextManager* manager = zq::ITextManager::GetInstance();
    manager->UnloadAll();
    const char* code = nullptr;
    for (const FileCode& fileCode : kFileCodes) {
        if (std::u32string_view(fileCode.mLocale) == kLocaleTable[mLocaleIndex].mCode) {
            code = fileCode.mCode;
            break;
        }
    }
    if (code) {
        for (const char* prefix : kTablePrefixes) {
            const std::string common = CommonTablePath(prefix, code);
            manager->LoadTable(common.c_str());
            const std::string platform = PlatformTablePath(prefix, code);
            if (FileExists(platform)) {
                manager->LoadPlatformTable(platform.c_str(), common.c_str());
            }
        }
    }
    UiHooks::FlushPendingTexts();
    return true;
}

void LocalizationService::SetLanguage(const char32_t* code)
{
    const uint8_t row = code ? RowOf(code) : 0;
    if (row == mLocaleIndex) {
        return;
    }
    mLocaleIndex = row;
    mLocaleCode = LowerLatin1(code ? std::u32string_view(code) : std::u32string_view(U"en-us")).substr(0, 5);
    SetLibraryLocale(mLocaleCode);
    LoadPlatformStringTables();
}

bool LocalizationService::GetLanguage(std::string& out) const
{
    if (mLocaleCode.empty()) {
        return false;
    }
    out = Quarro::Locale::ToUtf8(std::u32string_view(mLocaleCode).substr(0, 2));
    return true;
}

bool LocalizationService::GetCountry(std::string& out) const
{
    if (mLocaleCode.empty()) {
        return false;
    }
    out = mLocaleCode.size() > 3 ? Quarro::Locale::ToUtf8(std::u32string_view(mLocaleCode).substr(3, 2)) : "";
    return true;
}

bool LocalizationService::GetRegion(std::string&) const
{
    return false; // no source supplies a region
}

void UndoEscapes(std::string& text)
{
    auto replace = [&text](char escaped, char replacement) {
        for (size_t at = text.find('\\'); at != std::string::npos && at + 1 < text.size();
             at = text.find('\\', at + 1)) {
            if (text[at + 1] == escaped) {
                text.replace(at, 2, 1, replacement);
            }
        }
    };
    replace('n', '\n');
    replace('^', static_cast<char>(0xA0));
}

bool LocalizationService::GetString(uint32_t key, std::string& out) const
{
    quarrostl::string text;
    const bool found = zq::ITextManager::GetInstance()->GetString(key, text);
    out.assign(text.data(), text.size());
    if (!found) {
        return false;
    }
    UndoEscapes(out);
    return true;
}

bool LocalizationService::Translate(uint32_t key, std::string& out, TokenProvider* provider, uint8_t flags)
{
    out.clear();
    std::string text;
    if (!GetString(key, text)) {
        out = text;
        return false;
    }
    return FormatString(text, out, provider, flags, key);
}

void LocalizationService::ReportError(const ParseContext* context, const char* format, ...)
{
    if (!mErrorHook) {
        return;
    }
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    mErrorHook(message, context);
}

} // namespace Pallo::Localization
