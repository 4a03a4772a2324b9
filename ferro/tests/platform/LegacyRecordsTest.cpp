// The legacy store user data, from archives written by python's plistlib in the keyed-archive layout.
#include "PlatformTestSupport.h"
#include "ferro/UlmarRecords.h"

#include <fstream>
#include <iterator>
#include <memory>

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

// A legacy cache entry holding a friend with nested avatar, profile and owned games; classes
// derived from the record classes decode as those records.
TEST_F(LegacyRecords, CachedSocialUserDecodesWithNestedRecords)
{
    const auto bytes = makeArchive(R"(['$null',
  {'updateTimeStamp': U(2), 'data': U(4), '$class': U(3)},
  {'NS.time': 100.5, '$class': U(17)},
  {'$classname': 'UlmarCacheEntry', '$classes': ['UlmarCacheEntry', 'NSObject']},
  {'displayname': U(5), 'quarromobileUserId': U(6), 'gender': 1, 'score': 12.9, 'rank': -3, 'is_friend': 1,
   'avatar': U(7), 'profile': U(9), 'gamesOwned': U(11), 'lastLogin': U(16), 'email': U(0), '$class': U(15)},
  'Mira', 'legacy-7',
  {'avatarId': 42, 'isRecent': True, 'imageUrl': U(18), 'galleryId': 5, '$class': U(8)},
  {'$classname': 'IdentityAvatar', '$classes': ['IdentityAvatar', 'NSObject']},
  {'firstname': U(5), 'gender': 0, 'useRealnameAsDisplayname': 1, '$class': U(10)},
  {'$classname': 'IdentityUserProfile', '$classes': ['IdentityUserProfile', 'NSObject']},
  {'NS.objects': [U(12), U(5)], '$class': U(14)},
  {'m_sellId': 77, 'm_productId': 9, 'm_bundleId': U(13), 'm_isChallengeable': True, '$class': U(19)},
  'com.example.old',
  {'$classname': 'NSArray', '$classes': ['NSArray', 'NSObject']},
  {'$classname': 'FriendUser', '$classes': ['FriendUser', 'SocialUser', 'NSObject']},
  {'NS.time': -1.0, '$class': U(17)},
  {'$classname': 'NSDate', '$classes': ['NSDate', 'NSObject']},
  'https://img.example/42.png',
  {'$classname': 'GameInfo', '$classes': ['GameInfo', 'NSObject']}])");
    std::string error;
    auto root = unarchiveUlmarObject(bytes, &error);
    ASSERT_TRUE(root) << error;
    const auto entry = UlmarCacheEntry::initWithCoder(UlmarFields(*root));
    EXPECT_EQ(entry.description(), "TimeStamp(2001-01-01 00:01:40 +0000) Data(<FriendUser>)");

    const auto user = SocialUser::initWithCoder(UlmarFields(entry.mData));
    EXPECT_EQ(user.displayname, "Mira");
    EXPECT_EQ(user.quarromobileUserId, "legacy-7");
    EXPECT_EQ(user.ostrelId, std::nullopt) << "absent keys decode as none, not as the default";
    EXPECT_EQ(user.email, std::nullopt);
    EXPECT_EQ(user.gender, 1);
    EXPECT_EQ(user.score, 12);
    EXPECT_EQ(user.rank, -3);
    EXPECT_EQ(user.is_friend, 1);
    EXPECT_EQ(user.lastLogin, host::foundation::PlistDate{-1.0});
    ASSERT_TRUE(user.avatar);
    EXPECT_EQ(user.avatar->avatarId, 42);
    EXPECT_TRUE(user.avatar->isRecent);
    EXPECT_EQ(user.avatar->imageUrl, "https://img.example/42.png");
    EXPECT_EQ(user.avatar->galleryId, 5);
    ASSERT_TRUE(user.profile);
    EXPECT_EQ(user.profile->first_name, "Mira");
    EXPECT_EQ(user.profile->gender, 0);
    EXPECT_EQ(user.profile->useRealnameAsDisplayname, 1);
    // The string beside the game in the array is no game record and is passed over.
    ASSERT_EQ(user.gamesOwned.size(), 1u);
    EXPECT_EQ(user.gamesOwned[0].description(), "GameInfo sellId(77) bundleId(com.example.old) title((null))");
    EXPECT_TRUE(user.gamesOwned[0].m_isChallengeable);
}

TEST_F(LegacyRecords, GalleryAndStoreMessagesDecode)
{
    const auto gallery = makeArchive(R"(['$null',
  {'galleryId': 3, 'galleryName': U(2), 'statusId': 4, 'avatars': U(3), 'lastUpdateTime': U(7), '$class': U(6)},
  'Animals',
  {'NS.objects': [U(4)], '$class': U(8)},
  {'avatarId': 9, 'order': 2, 'typeName': U(2), '$class': U(5)},
  {'$classname': 'IdentityAvatar', '$classes': ['IdentityAvatar', 'NSObject']},
  {'$classname': 'IdentityAvatarGallery', '$classes': ['IdentityAvatarGallery', 'NSObject']},
  {'NS.time': 0.0, '$class': U(9)},
  {'$classname': 'NSArray', '$classes': ['NSArray', 'NSObject']},
  {'$classname': 'NSDate', '$classes': ['NSDate', 'NSObject']}])");
    auto root = unarchiveUlmarObject(gallery);
    ASSERT_TRUE(root);
    const auto g = IdentityAvatarGallery::initWithCoder(UlmarFields(*root));
    EXPECT_EQ(g.galleryId, 3);
    EXPECT_EQ(g.galleryName, "Animals");
    EXPECT_EQ(g.statusId, 4);
    EXPECT_EQ(g.lastUpdateTime, host::foundation::PlistDate{0.0});
    ASSERT_EQ(g.avatars.size(), 1u);
    EXPECT_EQ(g.avatars[0].avatarId, 9);
    EXPECT_EQ(g.avatars[0].order, 2);
    EXPECT_EQ(g.avatars[0].typeName, "Animals");

    makeArchive(R"(['$null',
  {'NS.objects': [U(3)], '$class': U(2)},
  {'$classname': 'NSArray'},
  {'quarrouid': U(5), 'messages': U(6), '$class': U(4)},
  {'$classname': 'CoreUserInfo', '$classes': ['CoreUserInfo', 'NSObject']},
  'legacy-9',
  {'NS.objects': [U(7), U(5)], '$class': U(2)},
  {'id': 17, 'title': U(9), 'url': U(10), '$class': U(8)},
  {'$classname': 'PromoMessage', '$classes': ['PromoMessage', 'IAMessage', 'NSObject']},
  'Sale', 'https://shop.example/'])");
    auto info = UlmarDataObjects::loadMtxUserInfo();
    ASSERT_TRUE(info);
    const auto messages = info->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].mID, host::foundation::PlistObject(17));
    EXPECT_EQ(messages[0].mTitle, "Sale");
    EXPECT_EQ(messages[0].mURL, "https://shop.example/");
    EXPECT_EQ(messages[0].mMessage, std::nullopt);
    // The archived list itself keeps the element that is no message.
    EXPECT_EQ(info->m_Messages.As<host::foundation::PlistArray>()->size(), 2u);
}

// Games and messages archive their fields; the other records archive nothing, so they come back
// with every field empty (not with their defaults).
TEST_F(LegacyRecords, ArchivingRoundTrips)
{
    auto decode = [](const host::foundation::KeyedArchiver& archiver) {
        const auto bytes = archiver.Finish();
        auto coder = std::make_unique<host::foundation::KeyedUnarchiver>();
        EXPECT_TRUE(coder->Open(bytes.data(), bytes.size()));
        return coder;
    };
    GameInfo game{-5, 1234, 8, "b.id", "com.example.game", "Title", "i", "g", "s", true};
    host::foundation::KeyedArchiver gameArchive;
    game.encodeWithCoder(gameArchive);
    EXPECT_EQ(GameInfo::initWithCoder(UlmarFields(*decode(gameArchive))), game);

    IAMessage message;
    message.mID = 3.5;
    message.mBut2Title = "Later";
    host::foundation::KeyedArchiver messageArchive;
    message.encodeWithCoder(messageArchive);
    const auto back = IAMessage::initWithCoder(UlmarFields(*decode(messageArchive)));
    EXPECT_EQ(back.mID, host::foundation::PlistObject(3.5));
    EXPECT_EQ(back.mBut2Title, "Later");
    EXPECT_EQ(back.mTitle, std::nullopt);

    SocialUser user;
    user.displayname = "x";
    user.score = 9;
    host::foundation::KeyedArchiver userArchive;
    user.encodeWithCoder(userArchive);
    const auto emptyUser = SocialUser::initWithCoder(UlmarFields(*decode(userArchive)));
    EXPECT_EQ(emptyUser.displayname, std::nullopt);
    EXPECT_EQ(emptyUser.ostrelId, std::nullopt);
    EXPECT_EQ(emptyUser.gender, 0);
    EXPECT_EQ(emptyUser.score, 0);
    EXPECT_FALSE(emptyUser.avatar);
}

} // namespace
