// The localization service: game language, string tables, text look-up and token formatting.
#pragma once

#include "core_plus/Signal.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Pallo::Localization {

class LocalizationService;
class TokenData;
class TokenProvider;

// What the token parser knows about the text it is formatting.
struct ParseContext
{
    LocalizationService* mpService = nullptr;
    TokenProvider* mpProvider = nullptr;
    uint8_t mNestedFlags = 0; // passed on unchanged to nested formatting
    std::string mSource;      // the whole text, for error messages
    uint32_t mKey = 0;        // the text's key; 0 for nested texts
};

// The game's single source of localised text. One instance, created at launch after the
// text manager is installed; game thread only.
class LocalizationService
{
public:
    // Called for every resolved token: (output, field text, token flags, value, context).
    using SubstitutionHook = bool (*)(std::string& out, std::string_view field, uint64_t flags, TokenData* value,
                                      ParseContext& context);
    using ErrorHook = std::function<void(const char* message, const ParseContext* context)>;

    // Outputs larger than this stop the formatting.
    static constexpr size_t kMaxOutputBytes = 1048576;
    // Texts nest (a value's text is formatted as a text of its own); deeper nesting than
    // this fails the token, so a value that names itself cannot recurse without bound.
    static constexpr int kMaxNesting = 16;

    static bool Create();
    static void Destroy();
    static LocalizationService* GetInstance();

    // Chooses the language from code (UTF-32) or, for null, the device's first preferred
    // language. Returns whether the locale library accepted it.
    bool InitLanguage(const char32_t* code);
    // Registers the locales whose tables exist, settles the language and loads its tables.
    bool LoadStringTables();
    // Reloads the tables of the current locale; always true.
    bool LoadPlatformStringTables();
    // Switches to code (null: "en-us") and reloads the tables; no effect for the same row.
    void SetLanguage(const char32_t* code);
    const char32_t* GetLanguageCode() const { return mLocaleCode.c_str(); }
    uint8_t GetLocaleIndex() const { return mLocaleIndex; }
    bool GetLanguage(std::string& out) const;
    bool GetCountry(std::string& out) const;
    bool GetRegion(std::string& out) const;

    // The text of key with its escapes undone; false (out as the text manager left it)
    // when it has none.
    bool GetString(uint32_t key, std::string& out) const;
    // GetString, then token substitution with provider (may be null).
    bool Translate(uint32_t key, std::string& out, TokenProvider* provider, uint8_t flags = 0);
    // Appends text with its tokens filled from provider; false when the last token failed
    // or the output grew beyond kMaxOutputBytes.
    bool FormatString(std::string_view text, std::string& out, TokenProvider* provider, uint8_t flags, uint32_t key);
    // One token's content [start, end).
    static bool ParseToken(LocalizationService* service, ParseContext* context, const char* start, const char* end,
                           std::string& out);
    void ReportError(const ParseContext* context, const char* format, ...) __attribute__((format(printf, 3, 4)));

    void SetErrorHook(ErrorHook hook) { mErrorHook = std::move(hook); }
    void SetSubstitutionHook(SubstitutionHook hook) { mSubstitutionHook = hook; }

private:
    LocalizationService();
    ~LocalizationService();

    uint8_t mLocaleIndex = 0;
    std::u32string mLocaleCode;
    SubstitutionHook mSubstitutionHook;
    ErrorHook mErrorHook;
    std::shared_ptr<SignalDelegate> mStreamingListener;
    int mFormatDepth = 0;
};

// Undoes the stored escapes: backslash-n becomes a line feed, backslash-caret the byte 0xA0.
void UndoEscapes(std::string& text);

} // namespace Pallo::Localization
