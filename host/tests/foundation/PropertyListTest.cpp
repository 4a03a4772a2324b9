// Tests of the XML property-list reader against text written by Python's plistlib.
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace host::foundation {
namespace {

// Written by plistlib.dumps({...}, sort_keys=False) (Python 3).
constexpr const char* kPlistlibText = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Items</key>
	<array>
		<dict>
			<key>Key</key>
			<string>sound_on</string>
			<key>DefaultValue</key>
			<true/>
		</dict>
		<integer>-9223372036854775808</integer>
		<real>0.75</real>
		<false/>
	</array>
	<key>Blob</key>
	<data>
	AAFoaQ==
	</data>
	<key>Text</key>
	<string>a&lt;b &amp; "c" é</string>
	<key>When</key>
	<date>2020-01-02T03:04:05Z</date>
	<key>Empty</key>
	<string></string>
</dict>
</plist>
)";

TEST(PropertyList, ReadsWhatPlistlibWrites)
{
    Value root;
    std::string error;
    ASSERT_TRUE(ParsePropertyList(kPlistlibText, &root, &error)) << error;
    const Dictionary* dict = root.AsDictionary();
    ASSERT_NE(dict, nullptr);
    ASSERT_EQ(dict->Size(), 5u);
    EXPECT_EQ(dict->Entries()[0].first, "Items") << "keys keep file order";

    const Array* items = dict->Find("Items")->AsArray();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 4u);
    const Dictionary* first = (*items)[0].AsDictionary();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first->Find("Key")->AsString(), "sound_on");
    EXPECT_EQ(*first->Find("DefaultValue")->AsBool(), true);
    EXPECT_EQ(*(*items)[1].AsInt(), INT64_MIN);
    EXPECT_EQ(*(*items)[2].AsDouble(), 0.75);
    EXPECT_EQ(*(*items)[3].AsBool(), false);

    EXPECT_EQ(*dict->Find("Blob")->AsString(), std::string("\x00\x01hi", 4));
    EXPECT_EQ(*dict->Find("Text")->AsString(), "a<b & \"c\" \xC3\xA9");
    EXPECT_EQ(*dict->Find("When")->AsString(), "2020-01-02T03:04:05Z");
    EXPECT_EQ(*dict->Find("Empty")->AsString(), "");
}

TEST(PropertyList, CharacterReferencesCdataSelfClosingElementsAndBareRoots)
{
    Value root;
    std::string error;
    ASSERT_TRUE(ParsePropertyList("<array><string>&#65;&#x20AC;<![CDATA[<raw>]]></string><dict/><string/>"
                                  "<integer> 0x1F </integer></array>",
                                  &root, &error))
        << error;
    const Array& items = *root.AsArray();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(*items[0].AsString(), "A\xE2\x82\xAC<raw>");
    EXPECT_TRUE(items[1].AsDictionary()->Empty());
    EXPECT_EQ(*items[2].AsString(), "");
    EXPECT_EQ(*items[3].AsInt(), 31);
}

TEST(PropertyList, MalformedTextIsAnErrorNamingTheLineAndLeavesTheValue)
{
    struct Case
    {
        const char* text;
        const char* mentions;
    };
    const Case cases[] = {
        {"<plist>\n<dict>\n<key>a</key>\n</dict>\n</plist>", "line 4"}, // key without value
        {"<dict><string>x</string></dict>", "expected <key>"},
        {"<integer>12a</integer>", "bad integer"},
        {"<integer>9223372036854775808</integer>", "out of range"},
        {"<real>1.5x</real>", "bad real"},
        {"<data>A===</data>", "base64"},
        {"<string>a &bogus; b</string>", "unknown entity"},
        {"<string>&#0;</string>", "character reference"},
        {"<string>open", "unterminated"},
        {"<array><string>x</string></dict>", "unexpected </dict>"},
        {"<color>red</color>", "unknown element"},
        {"<string>a</string><string>b</string>", "after the root"},
        {"", "expected an element"},
        {"<!DOCTYPE x [<!ENTITY e 'boom'>]><string>&e;</string>", "document type"},
        // Quoted names and numbers come out printable.
        {"<integer>1\x1b[2J</integer>", "bad integer \"1\\x1b[2J\""},
        {"<real>1.5\xC2\x9B</real>", "bad real \"1.5\\xc2\\x9b\""},
    };
    for (const Case& c : cases) {
        Value value(int64_t{42});
        std::string error;
        EXPECT_FALSE(ParsePropertyList(c.text, &value, &error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(*value.AsInt(), 42) << "left unchanged";
    }
    std::string deep;
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    std::string error;
    Value value;
    EXPECT_FALSE(ParsePropertyList(deep, &value, &error));
    EXPECT_NE(error.find("nesting"), std::string::npos) << error;
}

TEST(PropertyList, FilesAreReadAndBinaryListsRefused)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zq-plist-test-" + std::to_string(getpid()) + ".plist")).string();
    Value value;
    std::string error;
    {
        std::ofstream(path) << kPlistlibText;
    }
    EXPECT_TRUE(ReadPropertyListFile(path, &value, &error)) << error;
    {
        std::ofstream(path) << "bplist00\x01\x02";
    }
    EXPECT_FALSE(ReadPropertyListFile(path, &value, &error));
    EXPECT_NE(error.find("binary"), std::string::npos) << error;
    std::remove(path.c_str());
    EXPECT_FALSE(ReadPropertyListFile(path, &value, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

} // namespace
} // namespace host::foundation
