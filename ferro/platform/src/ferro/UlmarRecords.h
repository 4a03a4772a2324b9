// The store user data an older generation of the SDK left behind ("mtxprods" in the documents
// folder, a keyed archive of records), read once for migration.
#pragma once

#include "foundation/KeyedArchive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quarro::Ferro {

using host::foundation::PlistDate;
using host::foundation::PlistObject;
using OptionalText = std::optional<std::string>;

// Where a record's fields come from: a record decoded inside an archive (a dictionary of its keyed
// fields), or the top level of a keyed archive, the form a record archives itself into.
class UlmarFields
{
public:
    explicit UlmarFields(const PlistObject& record) : m_record(&record) {}
    explicit UlmarFields(const host::foundation::KeyedUnarchiver& coder) : m_coder(&coder) {}
    std::optional<PlistObject> get(const std::string& key) const;

private:
    const PlistObject* m_record = nullptr;
    const host::foundation::KeyedUnarchiver* m_coder = nullptr;
};

// The class names a legacy archive may hold, each decoded as a record dictionary.
const std::vector<std::string>& ulmarRecordClasses();
// The root object of a legacy archive, its records as dictionaries ("$record" names the class).
std::optional<PlistObject> unarchiveUlmarObject(const host::foundation::PlistBytes& bytes,
                                                std::string* error = nullptr);

struct UlmarCacheEntry
{
    std::optional<PlistDate> mUpdateTimeStamp;
    PlistObject mData; // any value or record, as decoded

    static UlmarCacheEntry initWithCoder(const UlmarFields& coder);
    std::string description() const;
};

struct IdentityUserProfile
{
    OptionalText quarromobileUserId, ostrelId;
    int32_t gender = 2;
    OptionalText first_name, last_name, mobileNumber;
    int32_t useRealnameAsDisplayname = 0;

    static IdentityUserProfile initWithCoder(const UlmarFields& coder);
    void encodeWithCoder(host::foundation::KeyedArchiver&) const {} // archives nothing
};

struct IdentityAvatar
{
    int32_t avatarId = 0, order = 0;
    OptionalText imageUrl, imageUrlMedium, imageUrlLarge;
    bool isRecent = false;
    OptionalText statusName;
    int32_t statusId = 0;
    OptionalText typeName;
    int32_t typeId = 0, galleryId = 0;
    OptionalText galleryName;

    static IdentityAvatar initWithCoder(const UlmarFields& coder);
    void encodeWithCoder(host::foundation::KeyedArchiver&) const {} // archives nothing
};

struct IdentityAvatarGallery
{
    int32_t galleryId = 0;
    OptionalText galleryName, galleryText, statusName;
    int32_t statusId = 0;
    std::optional<PlistDate> lastUpdateTime;
    std::vector<IdentityAvatar> avatars;

    static IdentityAvatarGallery initWithCoder(const UlmarFields& coder);
};

struct GameInfo
{
    int32_t m_sellId = 0;
    int32_t m_catalogueGameId = 0; // archived as "m_catalogueGameId"
    int32_t m_productId = 0;
    OptionalText m_bundleId, m_bundleIdentifier, m_title, m_imageUrl, m_gameUrl, m_storeUrl;
    bool m_isChallengeable = false;

    static GameInfo initWithCoder(const UlmarFields& coder);
    void encodeWithCoder(host::foundation::KeyedArchiver& coder) const;
    std::string description() const;
    bool operator==(const GameInfo&) const = default;
};

struct SocialUser
{
    OptionalText displayname, username, first_name, last_name, quarromobileUserId;
    OptionalText ostrelId = std::string();
    OptionalText lastHardwareId, facebookId, rowdelApplicationUserId, rowdelUserId, email, mobileNumber;
    int32_t gender = 2;
    std::optional<IdentityAvatar> avatar;
    std::optional<IdentityUserProfile> profile;
    std::vector<GameInfo> gamesOwned;
    int32_t is_app_user = 0, is_friend = 0;
    std::optional<PlistDate> lastLogin;
    int64_t score = 0;
    int32_t rank = 0;
    OptionalText metaData, personaId;

    static SocialUser initWithCoder(const UlmarFields& coder);
    void encodeWithCoder(host::foundation::KeyedArchiver&) const {} // archives nothing
};

struct IAMessage
{
    PlistObject mID; // a number as archived
    OptionalText mTitle, mMessage, mURL, mBut1Title, mBut2Title, mBut3Title;

    static IAMessage initWithCoder(const UlmarFields& coder);
    void encodeWithCoder(host::foundation::KeyedArchiver& coder) const;
};

struct CoreUserInfo
{
    int32_t m_iHWID = 0; // never taken from the archive
    int32_t m_iAppProdId = 0;
    int32_t m_iAppSellId = 0;
    int32_t m_iCatalogueDivisionId = 0; // archived as "divisionId"
    bool m_bMarketOpt = false;
    bool m_bUserRegistered = false;
    OptionalText m_QuarroUID, m_BundleId, m_Email, m_Password, m_DOB, m_LangCode, m_AppVersion, m_DeviceToken,
        m_UserName, m_Country, m_RowdelGameCode, m_FacebookAppId, m_DeviceId, m_QuarroUIDAtNoUdidUpdate,
        m_AgeGateDateOfBirthYearMonth;
    std::optional<PlistDate> m_ItemsLastUpdatedTime, m_ListLastUpdatedTime;
    bool m_bAppLoggingDisabled = false;
    bool m_bUserLoggingDisabled = false;
    // Kept as archived: the migration reads none of them.
    PlistObject m_TrackingData, m_EventsCounter, m_DisabledEvents, m_Messages, m_ExcludedMessageIds;

    // The elements of m_Messages that are message records (of the class or one derived from it).
    std::vector<IAMessage> messages() const;

    static CoreUserInfo initWithCoder(const UlmarFields& coder);
    static CoreUserInfo fromRecord(const PlistObject& record) { return initWithCoder(UlmarFields(record)); }
    void encodeWithCoder(host::foundation::KeyedArchiver&) const {} // archives nothing
};

class UlmarDataObjects
{
public:
    // The record, when "mtxprods" holds an array whose first element is one (or derives from one).
    static std::optional<CoreUserInfo> loadMtxUserInfo();
    // The same from the archive's bytes.
    static std::optional<CoreUserInfo> decodeMtxUserInfo(const host::foundation::PlistBytes& bytes);
};

} // namespace Quarro::Ferro
