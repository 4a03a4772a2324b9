// Binary property lists and keyed archives, checked both ways against python's plistlib.
#include "foundation/KeyedArchive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace host::foundation {
namespace {

std::filesystem::path TempPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
}

// Runs a python script with the file as its argument; its standard output.
std::string RunPython(const std::string& script, const std::filesystem::path& file)
{
    const auto scriptPath = TempPath("plist-script.py");
    std::ofstream(scriptPath) << script;
    FILE* pipe = popen(("python3 " + scriptPath.string() + " " + file.string()).c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    if (pipe) {
        pclose(pipe);
    }
    std::filesystem::remove(scriptPath);
    return out;
}

PlistObject Sample()
{
    return PlistDictionary{{"text", "plain"},
                           {"accents", "Grüße \xF0\x9F\x98\x80"},
                           {"number", int64_t{-5}},
                           {"big", int64_t{1} << 40},
                           {"real", 2.5},
                           {"yes", true},
                           {"blob", PlistBytes{0, 1, 2, 255}},
                           {"when", PlistDate{1000.5}},
                           {"list", PlistArray{"a", int64_t{70000}, PlistArray{}}},
                           {"long", std::string(40, 'x')}};
}

TEST(KeyedArchive, KeyedArchivesAreReadByPlistlibAndRoundTrip)
{
    KeyedArchiver archiver;
    archiver.EncodeInt("version", 101);
    archiver.EncodeBool("ecryption", false);
    ASSERT_TRUE(archiver.EncodeObject("content", Sample()));
    const PlistBytes bytes = archiver.Finish();

    const auto file = TempPath("keyed.plist");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string script = R"(import plistlib, sys
p = plistlib.load(open(sys.argv[1], 'rb'))
objs = p['$objects']
top = p['$top']
c = objs[top['content'].data]
keys = [objs[u.data] for u in c['NS.keys']]
vals = [objs[u.data] for u in c['NS.objects']]
d = dict(zip(keys, vals))
print(p['$archiver'], p['$version'], top['version'], top['ecryption'], objs[c['$class'].data]['$classname'])
print(d['text'], d['accents'], d['number'], d['big'], d['real'], d['yes'], d['blob'].hex(), d['long'] == 'x' * 40)
print(objs[d['when']['$class'].data]['$classname'], d['when']['NS.time'])
)";
    const std::string out = RunPython(script, file);
    std::filesystem::remove(file);
    EXPECT_EQ(out, "NSKeyedArchiver 100000 101 False NSDictionary\n"
                   "plain Grüße \xF0\x9F\x98\x80 -5 1099511627776 2.5 True 000102ff True\n"
                   "NSDate 1000.5\n");

    KeyedUnarchiver unarchiver;
    ASSERT_TRUE(unarchiver.Open(bytes.data(), bytes.size()));
    EXPECT_EQ(unarchiver.DecodeInt("version"), 101);
    EXPECT_EQ(unarchiver.DecodeBool("ecryption"), false);
    EXPECT_EQ(unarchiver.DecodeObject("content"), Sample());
    EXPECT_EQ(UnarchiveRootObject(*ArchiveRootObject(Sample())), Sample());
}

TEST(KeyedArchive, PlistlibFilesAreRead)
{
    const auto file = TempPath("python.plist");
    RunPython(R"(import plistlib, sys, datetime
big = {'k%03d' % i: i * 1000 for i in range(300)}
root = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': plistlib.UID(1)},
        '$objects': ['$null', {'NS.objects': [plistlib.UID(3), plistlib.UID(4)], '$class': plistlib.UID(2)},
                     {'$classname': 'NSMutableArray', '$classes': ['NSMutableArray', 'NSArray', 'NSObject']},
                     'caf\u00e9', -1.25],
        'big': big, 'data': bytes(range(20))}
plistlib.dump(root, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)
)",
              file);
    std::ifstream in(file, std::ios::binary);
    const PlistBytes bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(file);
    auto root = ReadBinaryPlist(bytes.data(), bytes.size());
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->Find("big"));
    EXPECT_EQ(root->Find("big")->As<PlistDictionary>()->size(), 300u);
    EXPECT_EQ(*root->Find("big")->Find("k299")->As<int64_t>(), 299000);
    EXPECT_EQ(root->Find("data")->As<PlistBytes>()->size(), 20u);
    EXPECT_EQ(UnarchiveRootObject(bytes), PlistObject(PlistArray{"caf\xC3\xA9", -1.25}));
}

TEST(KeyedArchive, DamagedInputIsRefusedWithAReason)
{
    const PlistBytes good = *ArchiveRootObject(PlistArray{"a", PlistArray{"b"}});
    std::vector<PlistBytes> bad;
    bad.emplace_back(good.begin(), good.begin() + 20); // truncated
    bad.push_back(good);
    bad.back()[0] = 'x'; // magic
    bad.push_back(good);
    bad.back()[good.size() - 25] = 0xff; // object count
    bad.push_back(good);
    bad.back()[good.size() - 1] = 0xff; // table offset
    for (const auto& bytes : bad) {
        std::string error;
        EXPECT_FALSE(UnarchiveRootObject(bytes, &error));
        EXPECT_FALSE(error.empty());
    }

    // A container holding itself, and nesting past the bound.
    PlistObject deep = "leaf";
    for (int i = 0; i < 80; ++i) {
        deep = PlistArray{deep};
    }
    auto deepBytes = WriteBinaryPlist(deep);
    std::string error;
    EXPECT_FALSE(ReadBinaryPlist(deepBytes->data(), deepBytes->size(), &error));
    EXPECT_NE(error.find("nesting"), std::string::npos);
    PlistBytes loop = *WriteBinaryPlist(PlistArray{PlistArray{}});
    // Object 0 is [ref 1]; point it at itself.
    loop[9] = 0;
    EXPECT_FALSE(ReadBinaryPlist(loop.data(), loop.size(), &error));
    EXPECT_NE(error.find("itself"), std::string::npos);
    // An archived array that holds itself through its references.
    const PlistObject cyclic = PlistDictionary{
        {"$archiver", "NSKeyedArchiver"},
        {"$top", PlistDictionary{{"root", PlistUid{1}}}},
        {"$objects",
         PlistArray{"$null", PlistDictionary{{"NS.objects", PlistArray{PlistUid{1}}}, {"$class", PlistUid{2}}},
                    PlistDictionary{{"$classname", "NSArray"}}}}};
    EXPECT_FALSE(UnarchiveRootObject(*WriteBinaryPlist(cyclic), &error));
    EXPECT_NE(error.find("too deep"), std::string::npos);
    EXPECT_FALSE(WriteBinaryPlist(PlistObject()));
}

} // namespace
} // namespace host::foundation
