// Persistence stores and the service: the file format against plistlib and openssl, enciphered
// content, the delayed write, migration, and a writer killed mid-write.
#include "HexText.h"
#include "PlatformTestSupport.h"
#include "ferro/FerroKeychain.h"
#include "ferro/FerroPersistence.h"
#include "uikit/RunLoop.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

using namespace Quarro::Ferro;
using namespace host::foundation;

namespace {

std::shared_ptr<FerroEncryptor> fixedEncryptor()
{
    return std::make_shared<FerroEncryptor>([] {
        return FerroEncryptor::KeyMaterial{"install-secret", "AA-BB-CC-DD-EE-FF"};
    });
}

PlistObject everyKind()
{
    return PlistDictionary{{"s", "text é"},
                           {"i", int64_t{-42}},
                           {"r", 0.25},
                           {"b", true},
                           {"d", PlistBytes{9, 8, 7}},
                           {"t", PlistDate{86400.0}},
                           {"a", PlistArray{"x", int64_t{1}}}};
}

PlistBytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return PlistBytes{std::istreambuf_iterator<char>(in), {}};
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

class Persistence : public ferro_test::HostAppTest
{
protected:
    std::shared_ptr<FerroPersistence> makeStore(const std::string& id, int32_t storage = Document)
    {
        return std::make_shared<FerroPersistence>(id, storage, encryptor, "");
    }
    std::shared_ptr<FerroPersistence> reload(const std::string& id, int32_t storage = Document)
    {
        auto store = makeStore(id, storage);
        store->restore();
        return store;
    }
    std::shared_ptr<FerroEncryptor> encryptor = fixedEncryptor();
};

TEST_F(Persistence, EveryValueKindRoundTripsPlainAndEnciphered)
{
    const PlistObject kinds = everyKind();
    for (bool enciphered : {false, true}) {
        const std::string id = enciphered ? "[COMPONENT]secret" : "[COMPONENT]plain";
        auto store = makeStore(id);
        store->setEncryption(enciphered);
        for (const auto& [key, value] : *kinds.As<PlistDictionary>()) {
            store->setValue(value, key);
        }
        store->synchronize();
        EXPECT_FALSE(store->isChanged());
        auto loaded = reload(id);
        EXPECT_EQ(loaded->encryption(), enciphered);
        for (const auto& [key, value] : *kinds.As<PlistDictionary>()) {
            EXPECT_EQ(loaded->getValue(key), value) << key;
        }
        EXPECT_EQ(loaded->getStringValue("s"), "text é");
        EXPECT_TRUE(loaded->getBoolValue("b"));
        const PlistBytes file = readFile(*FerroPersistence::getPersistencePath(id, Document));
        const std::string content(file.begin(), file.end());
        EXPECT_EQ(content.find("NSDate") == std::string::npos, enciphered) << "entries show only when plain";
    }
    struct stat info
    {
    };
    ASSERT_EQ(::stat(FerroPersistence::getPersistencePath("[COMPONENT]plain", Document)->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Persistence, NewDocumentFilesAreExcludedFromBackupUnlessTheFlagIsOn)
{
    const Folders& folders = environment->GetFolders();
    auto excluded = [&](const std::string& id, int32_t storage = Document) {
        return folders.IsExcludedFromBackup(*FerroPersistence::getPersistencePath(id, storage));
    };
    auto store = makeStore("[COMPONENT]off");
    store->setValue(PlistObject("v"), "k");
    store->synchronize();
    EXPECT_TRUE(excluded("[COMPONENT]off"));
    // Later writes leave the attribute as it is.
    environment->GetFolders().SetExcludedFromBackup(*FerroPersistence::getPersistencePath("[COMPONENT]off", Document),
                                                    false, nullptr);
    store->setValue(PlistObject("w"), "k");
    store->synchronize();
    EXPECT_FALSE(excluded("[COMPONENT]off"));
    // The flag reaches an existing file at once.
    store->setBackUp(false);
    EXPECT_TRUE(excluded("[COMPONENT]off"));
    store->setBackUp(true);
    EXPECT_FALSE(excluded("[COMPONENT]off"));

    auto on = makeStore("[COMPONENT]on");
    on->setBackUp(true);
    on->setValue(PlistObject("v"), "k");
    on->synchronize();
    EXPECT_FALSE(excluded("[COMPONENT]on"));
    EXPECT_TRUE(reload("[COMPONENT]on")->backUp());

    ferro_test::LogCapture capture(0);
    auto cache = makeStore("[COMPONENT]cache", Cache);
    cache->setBackUp(true);
    EXPECT_TRUE(capture.contains("Error: Backup flag not supported for storage: "));
    cache->setValue(PlistObject("v"), "k");
    cache->synchronize();
    EXPECT_FALSE(cache->backUp());
    EXPECT_FALSE(excluded("[COMPONENT]cache", Cache)) << "only document files are marked";
}

TEST_F(Persistence, PlistlibReadsTheFileAndOpensslDeciphersTheContent)
{
    auto plain = makeStore("[APPLICATION]");
    plain->setValue(PlistObject("hello"), "greeting");
    plain->synchronize();
    const std::string plainPath = *FerroPersistence::getPersistencePath("[APPLICATION]", Document);
    const std::string script = R"(import plistlib, sys
p = plistlib.load(open(sys.argv[1], 'rb'))
o = p['$objects']; t = p['$top']
c = o[t['content'].data]
k = [o[u.data] for u in c['NS.keys']]; v = [o[u.data] for u in c['NS.objects']]
blob = plistlib.loads(dict(zip(k, v))['greeting'])
print(sorted(t), t['version'], t['ecryption'], t['backUp'], blob['$objects'][blob['$top']['root'].data])
)";
    std::ofstream(root + "/read.py") << script;
    EXPECT_EQ(run("python3 " + root + "/read.py " + plainPath),
              "['backUp', 'content', 'ecryption', 'version'] 101 False False hello\n");

    auto secret = makeStore("[COMPONENT]enc");
    secret->setEncryption(true);
    secret->setValue(PlistObject("hidden"), "k");
    secret->synchronize();
    const PlistBytes file = readFile(*FerroPersistence::getPersistencePath("[COMPONENT]enc", Document));
    KeyedUnarchiver unarchiver;
    ASSERT_TRUE(unarchiver.Open(file.data(), file.size()));
    EXPECT_FALSE(unarchiver.DecodeObject("content"));
    auto blob = unarchiver.DecodeObject("*content");
    ASSERT_TRUE(blob && blob->As<PlistBytes>());
    const PlistBytes& cipher = *blob->As<PlistBytes>();
    std::ofstream(root + "/cipher", std::ios::binary)
        .write(reinterpret_cast<const char*>(cipher.data() + 16), cipher.size() - 16);
    auto key = FerroEncryptor::deriveKey("install-secret", "AA-BB-CC-DD-EE-FF");
    run("openssl enc -d -aes-256-cbc -K " + ferro_test::hexText(key->data(), key->size()) + " -iv " +
        ferro_test::hexText(cipher.data(), 16) + " -in " + root + "/cipher -out " + root + "/plain");
    auto content = UnarchiveRootObject(readFile(root + "/plain"));
    ASSERT_TRUE(content && content->Find("k"));
    EXPECT_EQ(UnarchiveRootObject(*content->Find("k")->As<PlistBytes>()), PlistObject("hidden"));
}

TEST_F(Persistence, DamagedForeignOrUndecipherableFilesLeaveAnEmptyStoreWithAReason)
{
    auto store = makeStore("[COMPONENT]x");
    store->setEncryption(true);
    store->setValue(PlistObject(int64_t{5}), "n");
    store->synchronize();
    const std::string path = *FerroPersistence::getPersistencePath("[COMPONENT]x", Document);

    ferro_test::LogCapture capture(0);
    encryptor = fixedEncryptor();
    auto otherKey = std::make_shared<FerroPersistence>("[COMPONENT]x", Document, std::make_shared<FerroEncryptor>([] {
                                                           return FerroEncryptor::KeyMaterial{"other", ""};
                                                       }),
                                                       "");
    otherKey->restore();
    EXPECT_FALSE(otherKey->hasKey("n"));
    EXPECT_TRUE(capture.contains("invalid content"));

    KeyedArchiver foreign;
    foreign.EncodeInt("version", 100);
    const PlistBytes bytes = foreign.Finish();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_FALSE(reload("[COMPONENT]x")->hasKey("n"));
    EXPECT_TRUE(capture.contains("Incompatible persistence data with version 100 found for id[[COMPONENT]x] from "
                                 "storage document, expect version 101, skip it"));
    std::ofstream(path, std::ios::binary) << "bplist00 and then nothing useful at all, not even a trailer";
    EXPECT_FALSE(reload("[COMPONENT]x")->hasKey("n"));
    EXPECT_TRUE(capture.contains("Cannot read persistence data for error"));
}

TEST_F(Persistence, ChangesAreWrittenHalfASecondAfterTheLastOne)
{
    auto& loop = app->GetMainRunLoop();
    loop.UseManualClock();
    auto store = makeStore("[COMPONENT]delayed");
    const std::string path = *FerroPersistence::getPersistencePath("[COMPONENT]delayed", Document);
    store->setValue(PlistObject("1"), "a");
    loop.AdvanceClock(0.4);
    loop.RunOnce();
    store->setValue(PlistObject("2"), "a"); // postpones the write
    loop.AdvanceClock(0.4);
    loop.RunOnce();
    EXPECT_FALSE(std::filesystem::exists(path));
    loop.AdvanceClock(0.11);
    loop.RunOnce();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(reload("[COMPONENT]delayed")->getStringValue("a"), "2");

    // Storing an equal value changes nothing and schedules nothing.
    store->setValue(PlistObject("2"), "a");
    EXPECT_FALSE(store->isChanged());
}

TEST_F(Persistence, ServiceSharesStoresAndMigratesBetweenThem)
{
    auto service = std::make_shared<FerroPersistenceServiceImpl>();
    service->setup();
    auto doc = service->getPersistence("[COMPONENT]m", Document);
    EXPECT_EQ(service->getPersistence("[COMPONENT]m", Document), doc);
    EXPECT_NE(service->getPersistence("[COMPONENT]m", Cache), doc);
    EXPECT_FALSE(FerroPersistence::existsWithIdentifier("[COMPONENT]m", Document, "")) << "no file before a change";

    doc->setValue(PlistObject("v"), "k");
    service->synchronize();
    service->migratePersistence("[COMPONENT]m", Document, "[COMPONENT]n", SourceFirst);
    EXPECT_TRUE(FerroPersistence::existsWithIdentifier("[COMPONENT]n", Document, "")) << "a new target is written";
    EXPECT_EQ(service->getPersistence("[COMPONENT]n", Document)->getStringValue("k"), "v");

    // From nowhere: Override deletes the target, the other policies leave it.
    service->migratePersistence("[COMPONENT]none", Document, "[COMPONENT]n", TargetFirst);
    EXPECT_TRUE(FerroPersistence::existsWithIdentifier("[COMPONENT]n", Document, ""));
    service->migratePersistence("[COMPONENT]none", Document, "[COMPONENT]n", Override);
    EXPECT_FALSE(FerroPersistence::existsWithIdentifier("[COMPONENT]n", Document, ""));

    // A dropped reference keeps working for its holder; the next request loads the file anew.
    service->cleanPersistenceReference("[COMPONENT]m", Document);
    auto again = service->getPersistence("[COMPONENT]m", Document);
    EXPECT_NE(again, doc);
    EXPECT_EQ(again->getStringValue("k"), "v");

    // Keychain storage round-trips through the keychain item.
    auto chain = service->getPersistence("[COMPONENT]kc", Keychain);
    chain->setValue(PlistObject("token"), "t");
    service->teardown();
    EXPECT_EQ(service->cachedCount(), 0u);
    EXPECT_TRUE(FerroKeychainWrapper::existsWithIdentifier("[COMPONENT]kc", ""));
    EXPECT_EQ(service->getPersistence("[COMPONENT]kc", Keychain)->getStringValue("t"), "token");
    EXPECT_EQ(FerroPersistenceService::getPersistenceForFerroComponent("", Document), nullptr);
}

TEST_F(Persistence, AWriterKilledMidWriteLeavesAReadableStore)
{
    auto store = makeStore("[COMPONENT]crash");
    store->setValue(PlistObject(std::string(1 << 16, 'o')), "payload");
    store->synchronize();
    for (int attempt = 0; attempt < 5; ++attempt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int64_t i = 0;; ++i) {
                store->setValue(PlistObject(std::string(1 << 16, static_cast<char>('a' + i % 26))), "payload");
                store->synchronize();
            }
        }
        usleep(static_cast<useconds_t>(20000 + attempt * 7000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ferro_test::LogCapture capture(0);
        auto loaded = reload("[COMPONENT]crash");
        auto value = loaded->getStringValue("payload");
        ASSERT_TRUE(value) << capture.all();
        EXPECT_EQ(value->size(), size_t(1) << 16);
    }
}

} // namespace
