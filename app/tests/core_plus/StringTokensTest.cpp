// Token markup and token values: one table of texts, the modifiers, and the limits.
#include "LocalizationTestFixture.h"

#include "core_plus/localization/StringTokens.h"
#include "core_plus/localization/TokenValues.h"

namespace {

using namespace pallo_test;
using namespace Pallo::Localization;

class StringTokensTest : public LocalizationTest
{
protected:
    void SetUp() override
    {
        LocalizationTest::SetUp();
        WriteTableByHash("ENG_US", {
                                       {0x8933AC13, "{0.String} and {1.String}"},
                                       {0x1F70190E, "{0.String}, {1.String}"},
                                       {0x7C381E88, "{0.String}, and {1.String}"},
                                       {0xF90E316A, "Free"},
                                       {0xC92B9446, "{0.Number} days"},
                                       {0x9D6100D4, "{0.Number} hours"},
                                       {0x12C1DB42, "{0.Number} minutes"},
                                       {0xFFBD59E6, "{0.Number} seconds"},
                                       {0x687B641C, ", "},
                                       {0x57CB7C7D, "{0.Number}h"},
                                       {0x6A09870B, "{0.Number}m"},
                                       {0x6CD19D97, "{0.Number}s"},
                                       {0x4F9CF8FC, " "},
                                       {Pallo::HashTextKey("table"), "Table"},
                                       {Pallo::HashTextKey("apple_name"), "{A:an apple}{B:a banana}"},
                                       {Pallo::HashTextKey("mesa_name"), "mesa|F"},
                                       {Pallo::HashTextKey("plain_name"), "thing"},
                                       {Pallo::HashTextKey("bad_name"), "x{}y"},
                                       {Pallo::HashTextKey("description"), "A {0} thing"},
                                   });
        ASSERT_TRUE(mService->InitLanguage(U"en-us"));
        ASSERT_TRUE(mService->LoadStringTables());
    }

    std::string Format(const std::string& text, TokenProvider* provider, bool* result = nullptr)
    {
        std::string out;
        const bool ok = mService->FormatString(text, out, provider, 0, 0x1234);
        if (result) {
            *result = ok;
        }
        return out;
    }
};

TEST_F(StringTokensTest, MarkupCases)
{
    StringTokenData ann("Ann");
    StringTokenData name("bob");
    NumberTokenData one(1), two(2), span(3725), day(86400), zero(0), minutes(120), fifteen(15);
    NumberTokenData price(2.125), negative(-2.125), exact(2.675), below(1.005), money(1234);
    DoviTokenData he("Al&x", "Le<e", false);
    DoviTokenData she("Ann", "Lee", true);
    StringTokenData list(std::vector<std::string>{"A", "B", "C"});
    ObjectTokenData apple(Pallo::HashTextKey("apple_name"), Pallo::HashTextKey("table"),
                          Pallo::HashTextKey("description"));
    ObjectTokenData mesa(Pallo::HashTextKey("mesa_name"), 0, 0);
    ObjectTokenData plain(Pallo::HashTextKey("plain_name"), 0, 0);
    DateTokenData date(5, 2024, 13, 7, 3, 9);

    TokenMap map;
    map.SetToken(0, &ann);
    map.SetToken(1, &one);
    map.SetToken(2, &two);
    map.SetToken("Name", &name);
    map.SetToken("He", &he);
    map.SetToken("She", &she);
    map.SetToken("Span", &span);
    map.SetToken("Day", &day);
    map.SetToken("Zero", &zero);
    map.SetToken("Minutes", &minutes);
    map.SetToken("Fifteen", &fifteen);
    map.SetToken("Price", &price);
    map.SetToken("Negative", &negative);
    map.SetToken("Exact", &exact);
    map.SetToken("Below", &below);
    map.SetToken("Money", &money);
    map.SetToken("List", &list);
    map.SetToken("Apple", &apple);
    map.SetToken("Mesa", &mesa);
    map.SetToken("Plain", &plain);
    map.SetToken("Date", &date);

    struct Case
    {
        const char* text;
        const char* expected;
        bool result;
        const char* error; // part of the one error reported, or null for none
    };
    const Case cases[] = {
        // Positional and named tokens
        {"no braces", "no braces", true, nullptr},
        {"Hi {0}, {0.String}", "Hi {0}, {0.String}", true, nullptr}, // a bare digit leaves the text alone
        {"Hi {0.String}!", "Hi Ann!", true, nullptr},
        {"Hi {0.String", "Hi Ann", true, nullptr},
        {"[{}]", "[]", true, nullptr},
        {"{#Name}", "bob", true, nullptr},
        {"{#NAME|xxUpper}", "Bob", true, nullptr},
        {"{#name.String|enAn}", "a bob", true, nullptr},
        {"{!0.String}", "Ann", true, "negation does not specify"},
        {"{#Missing.String} after", " after", false, "Illegal token '#Missing.String'"},
        {"{0.Nope}", "", false, "Invalid token 'Nope'"},
        {"{#Name|nope}", "", false, "Unknown string modifier nope"},
        // Characters: F and M, names escaped for markup
        {"{F#He.She}{M#He.He}", "He", true, nullptr},
        {"{F#She.She}{M#She.He}", "She", true, nullptr},
        {"{FM#He.both}", "", true, nullptr},
        {"{#He.DoviFirstName} {#He.DoviLastName}", "Al&amp;x Le&lt;e", true, nullptr},
        {"{#She.DoviName}", "Ann Lee", true, nullptr},
        {"{#She.Height}", "", false, "specified for Dovi"},
        // Plurals and exceptions
        {"{1.Number} {S1.item}{P1.items}", "1 item", true, nullptr},
        {"{2.Number} {S2.item}{P2.items}", "2 items", true, nullptr},
        {"item{1.s~1}", "item", true, nullptr},
        {"item{2.s~1}", "items", true, nullptr},
        // Time spans
        {"{#Span.TimeSpanExact}", "1 hours, 2 minutes, 5 seconds", true, nullptr},
        {"{#Span.TimeSpanExact:2}", "1 hours, 2 minutes", true, nullptr},
        {"{#Span.TimeSpan}", "2 hours", true, nullptr},
        {"{#Span.TimeSpanShort}", "1h 2m 5s", true, nullptr},
        {"{#Day.TimeSpan}", "1 days", true, nullptr},
        {"{#Zero.TimeSpan}", "0 seconds", true, nullptr},
        {"{#Minutes.TimeSpanExact}", "2 minutes", true, nullptr},
        {"{#Fifteen.TimeSpanExact:0}", "", true, nullptr},
        // Costs and currencies
        {"{#Zero.Cost}", "Free", true, nullptr},
        {"{#Money.Cost}", "1,234", true, nullptr},
        {"{#Price.Currency}", "$2.13", true, nullptr},
        {"{#Negative.Currency}", "-$2.12", true, nullptr},
        {"{#Exact.Currency}", "$2.68", true, nullptr},
        {"{#Below.Currency}", "$1.00", true, nullptr},
        {"{#Money.Money}", "\u00A71,234", true, nullptr},
        {"{#Money.Points}", "\u25AD1,234", true, nullptr},
        // Lists
        {"{#List}", "A, B, and C", true, nullptr},
        {"{#List.String:2}", "A and B", true, nullptr},
        {"{#List.String:1}", "A", true, nullptr},
        // Objects
        {"{#Apple}", "an apple", true, nullptr},
        {"{B#Apple.ObjectName}", "a banana", true, nullptr},
        {"{#Apple.ObjectBaseName}", "Table", true, nullptr},
        {"{#Apple.ObjectDescription}", "A {0} thing", true, nullptr},
        {"{F#Mesa.bonita}", "bonita", true, nullptr},
        {"{!F#Mesa.bonito}", "", true, nullptr},
        {"{F#Plain.bonita}", "", true, nullptr},
        // Dates
        {"{#Date.DateShort}", "03/05/24", true, nullptr},
        {"{#Date.DateLong}", "March 5, 2024", true, nullptr},
        {"{#Date.TimeLong}", "1:07:09 PM", true, nullptr},
        {"{#Date.TimeShort}", "1:07 PM", true, nullptr},
        {"{#Date.DayOfWeekLong}", "Tuesday", true, nullptr},
        {"{#Date.Century}", "", false, "specified for Date"},
    };
    for (const Case& c : cases) {
        mErrors.clear();
        bool result = false;
        EXPECT_EQ(Format(c.text, &map, &result), c.expected) << c.text;
        EXPECT_EQ(result, c.result) << c.text;
        if (c.error) {
            ASSERT_FALSE(mErrors.empty()) << c.text;
            EXPECT_NE(mErrors.front().find(c.error), std::string::npos) << c.text << ": " << mErrors.front();
        } else {
            EXPECT_TRUE(mErrors.empty()) << c.text << ": " << (mErrors.empty() ? "" : mErrors.front());
        }
    }
}

TEST_F(StringTokensTest, FlagOnlyTokenReportsBothErrors)
{
    StringTokenData value("x");
    TokenMap map;
    map.SetToken(0, &value);
    bool result = true;
    EXPECT_EQ(Format("a{F}b", &map, &result), "ab");
    EXPECT_FALSE(result);
    ASSERT_EQ(mErrors.size(), 2u);
    EXPECT_EQ(mErrors[0], "0x00001234 - Illegal string token: F");
    EXPECT_EQ(mErrors[1], "0x00001234 - Illegal token 'F' found in 'a{F}b'");
}

TEST_F(StringTokensTest, NullOrEmptyProviderCopiesText)
{
    TokenMap empty;
    bool result = false;
    EXPECT_EQ(Format("{#Name} stays", nullptr, &result), "{#Name} stays");
    EXPECT_TRUE(result);
    EXPECT_EQ(Format("{#Name} stays", &empty, &result), "{#Name} stays");
}

TEST_F(StringTokensTest, TokenMapRefusesOutOfRangeIds)
{
    StringTokenData value("x");
    TokenMap map;
    EXPECT_FALSE(map.SetToken(16, &value));
    EXPECT_FALSE(map.SetToken(-1, &value));
    EXPECT_TRUE(map.IsEmpty());
    // Find a name whose hash is below 16 would take long; any name at or above 16 works.
    EXPECT_TRUE(map.SetToken("Name", &value));
    EXPECT_FALSE(map.IsEmpty());
}

TEST_F(StringTokensTest, TokenIdsAndPositions)
{
    struct Case
    {
        const char* text;
        uint32_t id;
        size_t position;
    };
    const Case cases[] = {
        {"3.String", 3, 2},
        {"3", 3, 1},
        {"#Name.String", HashToken("Name"), 6},
        {"#Name|xxUpper", HashToken("name"), 5},
        {"#Name:2", HashToken("name"), 5},
        {"#Name", HashToken("NAME"), 5},
        {"12.x", HashToken("12"), 3},
    };
    for (const Case& c : cases) {
        size_t position = 0;
        const std::string text = c.text;
        EXPECT_EQ(TokenProvider::ParseTokenId(text.c_str(), position, text.size()), c.id) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
    size_t position = 4;
    EXPECT_EQ(TokenProvider::ParseTokenId("abcd", position, 4), 0u);
    EXPECT_EQ(position, 4u);
}

TEST_F(StringTokensTest, Modifiers)
{
    struct Case
    {
        const char* modifier;
        const char* text;
        const char* expected;
        bool result;
    };
    const Case cases[] = {
        {"enAn", "apple", "an apple", true},
        {"enAn", "8 hours", "an 8 hours", true},
        {"enAn", "18", "an 18", true},
        {"enAn", "800", "an 800", true},
        {"enAn", "1800", "a 1800", true},
        {"enAn", "banana", "a banana", true},
        {"enAn", "\xC3\x89t\xC3\xA9", "an \xC3\x89t\xC3\xA9", true},
        {"enHouseholdNamePlural", "Smith", "Smiths", true},
        {"enHouseholdNamePlural", "Jones", "Joneses", true},
        {"enHouseholdNamePlural", "Bach", "Baches", true},
        {"enHouseholdNamePlural", "Rogers", "Rogers", true},
        {"enHouseholdNamePlural", "", "s", true},
        {"frPossessive", "Hugo", "d'Hugo", true},
        {"frPossessive", "Paul", "de Paul", true},
        {"frVowel/l'/le ", "Anne", "l'Anne", true},
        {"frVowel/l'/le ", "Hugo", "l'Hugo", true},
        {"frVowel/l'/le ", "Paul", "le Paul", true},
        {"frVowel/l'", "Paul", "Paul", false},
        {"esAnd", "Ignacio", "e Ignacio", true},
        {"esAnd", "hielo", "e hielo", true},
        {"esAnd", "Hola", "y Hola", true},
        {"esOr", "otro", "u otro", true},
        {"esOr", "mas", "o mas", true},
        {"itNumber/un /un'/zero ", "0", "zero 0", true},
        {"itNumber/un /un'/zero ", "80", "un'80", true},
        {"itNumber/un /un'/zero ", "5", "un 5", true},
        {"itTime/le /l'", "1", "l'1", true},
        {"itTime/le /l'", "3", "le 3", true},
        {"sePossessive", "Anna", "Annas", true},
        {"sePossessive", "Lars", "Lars", true},
        {"sePossessive", "Bach", "Bach", true},
        {"xxLower",
         "\xC3\x89"
         "COLE",
         "\xC3\xA9"
         "COLE",
         true},
        {"xxUpper", "\xC3\x9Ftest", "SStest", true},
        {"xxUpper", "", "", true},
        {"xxAllCaps",
         "stra\xC3\x9F"
         "e",
         "STRASSE", true},
        {"XXUpper", "a", "a", false},
    };
    for (const Case& c : cases) {
        ParseContext context;
        context.mpService = mService;
        mErrors.clear();
        std::string text = c.text;
        EXPECT_EQ(ApplyStringModifier(context, c.modifier, text), c.result) << c.modifier << " " << c.text;
        EXPECT_EQ(text, c.expected) << c.modifier << " " << c.text;
    }
    ParseContext context;
    context.mpService = mService;
    mErrors.clear();
    std::string text = "Paul";
    ApplyStringModifier(context, "frVowel/l'", text);
    ASSERT_EQ(mErrors.size(), 1u);
    EXPECT_EQ(mErrors[0], "Modifier frVowel requires 2 or more arguments");
    EXPECT_EQ(EscapeMarkup("\"a&b'<c>\""), "&quot;a&amp;b&apos;&lt;c&gt;&quot;");
}

TEST_F(StringTokensTest, OutputBeyondOneMebibyteStops)
{
    StringTokenData big(std::string(700 * 1024, 'x'));
    TokenMap map;
    map.SetToken(0, &big);
    bool result = true;
    const std::string out = Format("{0.String}{0.String}{0.String} tail", &map, &result);
    EXPECT_FALSE(result);
    EXPECT_EQ(out.size(), 2u * 700 * 1024);
}

// A value whose text names itself used to recurse without bound; the nesting cap fails the
// token. Outside text made literal is shown as written and never parsed.
TEST_F(StringTokensTest, SelfReferenceIsCappedAndOutsideTextIsLiteral)
{
    StringTokenData self("<{#PlayerName}>");
    TokenMap map;
    map.SetToken("PlayerName", &self);
    bool result = true;
    const std::string out = Format("Hello {#PlayerName}!", &map, &result);
    EXPECT_FALSE(result) << out;
    EXPECT_LT(out.size(), 200u);
    ASSERT_FALSE(mErrors.empty());
    EXPECT_NE(mErrors.front().find("nesting deeper than 16"), std::string::npos) << mErrors.front();

    StringTokenData injected = StringTokenData::Literal("{#Secret.String}");
    StringTokenData secret("hidden");
    TokenMap outside;
    outside.SetToken("PlayerName", &injected);
    outside.SetToken("Secret", &secret);
    mErrors.clear();
    EXPECT_EQ(Format("Hello {#PlayerName}!", &outside, &result), "Hello {#Secret.String}!");
    EXPECT_TRUE(result);

    // Table texts keep nesting: a string value holding a token is filled.
    StringTokenData nested("[{#Secret.String}]");
    outside.SetToken("Nested", &nested);
    EXPECT_EQ(Format("{#Nested}", &outside, &result), "[hidden]");
}

} // namespace
