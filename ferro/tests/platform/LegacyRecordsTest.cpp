// The legacy store user data, from archives written by python's plistlib in the keyed-archive layout.
#include "PlatformTestSupport.h"
#include "ferro/UlmarRecords.h"

#include <fstream>
#include <iterator>

using namespace Quarro::Ferro;
using host::foundation::PlistBytes;

namespace {

class LegacyRecords : public ferro_test::HostAppTest
{
protected:
    // Writes Documents/mtxprods with python; the root object is built by the given expression.
    PlistBytes makeArchive(const std::string& rootObjects)
    {
        const std::string script = root + "/make.py";
        const std::string path = environment->GetFolders().GetDocumentsPath() + "/mtxprods";
        std::ofstream(script) << "import plistlib, sys\nU = plistlib.UID\nobjs = " << rootObjects
                              << "\nplistlib.dump({'$archiver': 'NSKeyedArchiver', '$version': 100000, "
                                 "'$top': {'root': U(1)}, '$objects': objs}, open(sys.argv[1], 'wb'), "
                                 "fmt=plistlib.FMT_BINARY)\n";
        EXPECT_EQ(std::system(("python3 " + script + " " + path).c_str()), 0);
        std::ifstream in(path, std::ios::binary);
        return PlistBytes{std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(LegacyRecords, TheStoreUserDataIsReadFromADerivedRecordClass)
{
    makeArchive(R"(['$null',
  {'NS.objects': [U(3)], '$class': U(2)},
  {'$classname': 'NSArray', '$classes': ['NSArray', 'NSObject']},
  {'quarrouid': U(5), 'appVersion': U(6), 'marketOpt': 1, 'userLoggingDisabled': True, 'hwid': 99,
   'passcode': U(7), 'ageGateDateOfBirthYearMonth': U(8), 'appSellId': 12.9, 'devToken': U(0), '$class': U(4)},
  {'$classname': 'GameCoreUserInfo', '$classes': ['GameCoreUserInfo', 'CoreUserInfo', 'NSObject']},
  'legacy-user-1', '3.2.1', 'hunter2', '2001-04'])");
    ferro_test::LogCapture capture(0);
    auto info = UlmarDataObjects::loadMtxUserInfo();
    ASSERT_TRUE(info) << capture.all();
    EXPECT_EQ(info->m_QuarroUID, "legacy-user-1");
    EXPECT_EQ(info->m_AppVersion, "3.2.1");
    EXPECT_TRUE(info->m_bMarketOpt);
    EXPECT_TRUE(info->m_bUserLoggingDisabled);
    EXPECT_EQ(info->m_AgeGateDateOfBirthYearMonth, "2001-04");
    EXPECT_EQ(info->m_iAppSellId, 12);
    EXPECT_EQ(info->m_iHWID, 0);
    EXPECT_EQ(info->m_DeviceToken, std::nullopt);
    EXPECT_FALSE(capture.contains("hunter2"));
}

TEST_F(LegacyRecords, EmptyForeignAndUnknownArchivesYieldNothing)
{
    struct Case
    {
        const char* objects;
        int errorLines;
    };
    const Case cases[] = {
        {"['$null', {'NS.objects': [], '$class': U(2)}, {'$classname': 'NSArray'}]", 1},
        {"['$null', {'NS.objects': [U(3)], '$class': U(2)}, {'$classname': 'NSArray'}, 'text']", 0},
        {"['$null', {'NS.objects': [U(3)], '$class': U(2)}, {'$classname': 'NSArray'}, "
         "{'$class': U(4)}, {'$classname': 'Gone', '$classes': ['Gone', 'NSObject']}]",
         2},
    };
    for (const Case& c : cases) {
        makeArchive(c.objects);
        ferro_test::LogCapture capture(0);
        EXPECT_FALSE(UlmarDataObjects::loadMtxUserInfo()) << c.objects;
        const auto lines = capture.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.level == 500; }), c.errorLines)
            << c.objects;
    }
}

} // namespace
