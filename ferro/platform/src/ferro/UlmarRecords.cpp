#include "ferro/UlmarRecords.h"

#include "ferro/FerroLog.h"
#include "foundation/Environment.h"
#include "foundation/Folders.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <unistd.h>

namespace Quarro::Ferro {

namespace {

const char* kTitle = "UlmarDataObjects";
constexpr size_t kMaxLegacyBytes = 16u << 20;

const std::vector<std::string> kRecordClasses{
    "CoreUserInfo", "IAMessage",           "UlmarCacheEntry",       "GameInfo",
    "SocialUser",   "IdentityUserProfile", "IdentityAvatarGallery", "IdentityAvatar"};

OptionalText text(const UlmarFields& coder, const char* key)
{
    auto value = coder.get(key);
    const std::string* s = value ? value->As<std::string>() : nullptr;
    return s ? OptionalText(*s) : std::nullopt;
}

// A number of any stored kind, truncated toward zero; 0 where it has no 64-bit value.
int64_t wide(const UlmarFields& coder, const char* key)
{
    auto value = coder.get(key);
    if (!value) {
        return 0;
    }
    if (const int64_t* i = value->As<int64_t>()) {
        return *i;
    }
    if (const double* d = value->As<double>(); d && std::isfinite(*d) && std::fabs(*d) < 9223372036854775808.0) {
        return static_cast<int64_t>(*d);
    }
    if (const bool* b = value->As<bool>()) {
        return *b ? 1 : 0;
    }
    return 0;
}

int32_t integer(const UlmarFields& coder, const char* key)
{
    return static_cast<int32_t>(wide(coder, key));
}

bool boolean(const UlmarFields& coder, const char* key)
{
    return wide(coder, key) != 0;
}

std::optional<PlistDate> date(const UlmarFields& coder, const char* key)
{
    auto value = coder.get(key);
    const auto* d = value ? value->As<PlistDate>() : nullptr;
    return d ? std::optional<PlistDate>(*d) : std::nullopt;
}

PlistObject object(const UlmarFields& coder, const char* key)
{
    auto value = coder.get(key);
    return value ? std::move(*value) : PlistObject();
}

// A decoded record of the given class (or one derived from it); null otherwise.
bool isRecord(const PlistObject& value, const char* recordClass)
{
    const PlistObject* matched = value.Find("$record");
    return matched && matched->As<std::string>() && *matched->As<std::string>() == recordClass;
}

template <typename Record>
std::optional<Record> record(const UlmarFields& coder, const char* key, const char* recordClass)
{
    auto value = coder.get(key);
    if (!value || !isRecord(*value, recordClass)) {
        return std::nullopt;
    }
    return Record::initWithCoder(UlmarFields(*value));
}

template <typename Record>
std::vector<Record> records(const PlistObject& array, const char* recordClass)
{
    std::vector<Record> out;
    if (const auto* elements = array.As<host::foundation::PlistArray>()) {
        for (const PlistObject& element : *elements) {
            if (isRecord(element, recordClass)) {
                out.push_back(Record::initWithCoder(UlmarFields(element)));
            }
        }
    }
    return out;
}

void encodeText(host::foundation::KeyedArchiver& coder, const char* key, const OptionalText& value)
{
    if (value) {
        coder.EncodeObject(key, *value);
    }
}

// The platform's "%@" of the values a legacy record holds.
std::string describe(const PlistObject& value)
{
    if (value.IsNull()) {
        return "(null)";
    }
    if (const auto* s = value.As<std::string>()) {
        return *s;
    }
    if (const auto* i = value.As<int64_t>()) {
        return std::to_string(*i);
    }
    if (const auto* b = value.As<bool>()) {
        return *b ? "1" : "0";
    }
    if (const auto* d = value.As<double>()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", *d);
        return buffer;
    }
    if (const auto* d = value.As<PlistDate>()) {
        // Seconds from 2001-01-01 to the Unix epoch's origin.
        const double unixSeconds = d->seconds + 978307200.0;
        if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 1e15) {
            return "(invalid date)";
        }
        const std::time_t t = static_cast<std::time_t>(std::floor(unixSeconds));
        std::tm utc{};
        gmtime_r(&t, &utc);
        char buffer[40];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &utc);
        return buffer;
    }
    if (isRecord(value, "GameInfo")) {
        return GameInfo::initWithCoder(UlmarFields(value)).description();
    }
    if (const PlistObject* name = value.Find("$classname"); name && name->As<std::string>()) {
        return "<" + *name->As<std::string>() + ">";
    }
    return "(object)";
}

std::string describe(const OptionalText& value)
{
    return value ? *value : "(null)";
}

} // namespace

std::optional<PlistObject> UlmarFields::get(const std::string& key) const
{
    if (m_record) {
        const PlistObject* value = m_record->Find(key);
        return value ? std::optional<PlistObject>(*value) : std::nullopt;
    }
    if (auto i = m_coder->DecodeInt(key)) {
        return PlistObject(*i);
    }
    if (auto b = m_coder->DecodeBool(key)) {
        return PlistObject(*b);
    }
    return m_coder->DecodeObject(key);
}

const std::vector<std::string>& ulmarRecordClasses()
{
    return kRecordClasses;
}

std::optional<PlistObject> unarchiveUlmarObject(const host::foundation::PlistBytes& bytes, std::string* error)
{
    return host::foundation::UnarchiveRootObject(bytes, error, kRecordClasses);
}

UlmarCacheEntry UlmarCacheEntry::initWithCoder(const UlmarFields& coder)
{
    return {date(coder, "updateTimeStamp"), object(coder, "data")};
}

std::string UlmarCacheEntry::description() const
{
    return "TimeStamp(" + describe(mUpdateTimeStamp ? PlistObject(*mUpdateTimeStamp) : PlistObject()) + ") Data(" +
           describe(mData) + ")";
}

IdentityUserProfile IdentityUserProfile::initWithCoder(const UlmarFields& coder)
{
    IdentityUserProfile p;
    p.quarromobileUserId = text(coder, "quarromobileUserId");
    p.ostrelId = text(coder, "ostrelId");
    p.first_name = text(coder, "firstname");
    p.last_name = text(coder, "lastname");
    p.gender = integer(coder, "gender");
    p.mobileNumber = text(coder, "mobileNumber");
    p.useRealnameAsDisplayname = integer(coder, "useRealnameAsDisplayname");
    return p;
}

IdentityAvatar IdentityAvatar::initWithCoder(const UlmarFields& coder)
{
    IdentityAvatar a;
    a.avatarId = integer(coder, "avatarId");
    a.order = integer(coder, "order");
    a.imageUrl = text(coder, "imageUrl");
    a.imageUrlMedium = text(coder, "imageUrlMedium");
    a.imageUrlLarge = text(coder, "imageUrlLarge");
    a.isRecent = boolean(coder, "isRecent");
    a.statusName = text(coder, "statusName");
    a.statusId = integer(coder, "statusId");
    a.typeName = text(coder, "typeName");
    a.typeId = integer(coder, "typeId");
    a.galleryId = integer(coder, "galleryId");
    a.galleryName = text(coder, "galleryName");
    return a;
}

IdentityAvatarGallery IdentityAvatarGallery::initWithCoder(const UlmarFields& coder)
{
    IdentityAvatarGallery g;
    g.galleryId = integer(coder, "galleryId");
    g.galleryName = text(coder, "galleryName");
    g.galleryText = text(coder, "galleryText");
    g.statusName = text(coder, "statusName");
    g.statusId = integer(coder, "statusId");
    g.lastUpdateTime = date(coder, "lastUpdateTime");
    g.avatars = records<IdentityAvatar>(object(coder, "avatars"), "IdentityAvatar");
    return g;
}

GameInfo GameInfo::initWithCoder(const UlmarFields& coder)
{
    GameInfo g;
    g.m_sellId = integer(coder, "m_sellId");
    g.m_catalogueGameId = integer(coder, "m_catalogueGameId");
    g.m_productId = integer(coder, "m_productId");
    g.m_bundleId = text(coder, "m_bundleId");
    g.m_bundleIdentifier = text(coder, "m_bundleIdentifier");
    g.m_title = text(coder, "m_title");
    g.m_imageUrl = text(coder, "m_imageUrl");
    g.m_gameUrl = text(coder, "m_gameUrl");
    g.m_storeUrl = text(coder, "m_storeUrl");
    g.m_isChallengeable = boolean(coder, "m_isChallengeable");
    return g;
}

void GameInfo::encodeWithCoder(host::foundation::KeyedArchiver& coder) const
{
    coder.EncodeInt("m_sellId", m_sellId);
    coder.EncodeInt("m_catalogueGameId", m_catalogueGameId);
    coder.EncodeInt("m_productId", m_productId);
    encodeText(coder, "m_bundleId", m_bundleId);
    encodeText(coder, "m_bundleIdentifier", m_bundleIdentifier);
    encodeText(coder, "m_title", m_title);
    encodeText(coder, "m_imageUrl", m_imageUrl);
    encodeText(coder, "m_gameUrl", m_gameUrl);
    encodeText(coder, "m_storeUrl", m_storeUrl);
    coder.EncodeBool("m_isChallengeable", m_isChallengeable);
}

std::string GameInfo::description() const
{
    return "GameInfo sellId(" + std::to_string(m_sellId) + ") bundleId(" + describe(m_bundleId) + ") title(" +
           describe(m_title) + ")";
}

SocialUser SocialUser::initWithCoder(const UlmarFields& coder)
{
    SocialUser u;
    u.displayname = text(coder, "displayname");
    u.username = text(coder, "username");
    u.first_name = text(coder, "first_name");
    u.last_name = text(coder, "last_name");
    u.quarromobileUserId = text(coder, "quarromobileUserId");
    u.ostrelId = text(coder, "ostrelId");
    u.lastHardwareId = text(coder, "lastHardwareId");
    u.facebookId = text(coder, "facebookId");
    u.rowdelApplicationUserId = text(coder, "rowdelApplicationUserId");
    u.rowdelUserId = text(coder, "rowdelUserId");
    u.email = text(coder, "email");
    u.mobileNumber = text(coder, "mobileNumber");
    u.gender = integer(coder, "gender");
    u.avatar = record<IdentityAvatar>(coder, "avatar", "IdentityAvatar");
    u.profile = record<IdentityUserProfile>(coder, "profile", "IdentityUserProfile");
    u.is_app_user = integer(coder, "is_app_user");
    u.is_friend = integer(coder, "is_friend");
    u.gamesOwned = records<GameInfo>(object(coder, "gamesOwned"), "GameInfo");
    u.lastLogin = date(coder, "lastLogin");
    u.personaId = text(coder, "personaId");
    u.score = wide(coder, "score");
    u.rank = integer(coder, "rank");
    u.metaData = text(coder, "metaData");
    return u;
}

IAMessage IAMessage::initWithCoder(const UlmarFields& coder)
{
    IAMessage m;
    m.mID = object(coder, "id");
    m.mTitle = text(coder, "title");
    m.mMessage = text(coder, "message");
    m.mURL = text(coder, "url");
    m.mBut1Title = text(coder, "but1");
    m.mBut2Title = text(coder, "but2");
    m.mBut3Title = text(coder, "but3");
    return m;
}

void IAMessage::encodeWithCoder(host::foundation::KeyedArchiver& coder) const
{
    if (!mID.IsNull()) {
        coder.EncodeObject("id", mID);
    }
    encodeText(coder, "title", mTitle);
    encodeText(coder, "message", mMessage);
    encodeText(coder, "url", mURL);
    encodeText(coder, "but1", mBut1Title);
    encodeText(coder, "but2", mBut2Title);
    encodeText(coder, "but3", mBut3Title);
}

CoreUserInfo CoreUserInfo::initWithCoder(const UlmarFields& record)
{
    CoreUserInfo info;
    info.m_UserName = text(record, "username");
    info.m_Email = text(record, "email");
    info.m_Password = text(record, "passcode");
    info.m_DOB = text(record, "dob");
    info.m_LangCode = text(record, "langCode");
    info.m_AppVersion = text(record, "appVersion");
    info.m_DeviceToken = text(record, "devToken");
    info.m_ListLastUpdatedTime = date(record, "listUpdatedTime");
    info.m_ItemsLastUpdatedTime = date(record, "itemsUpdatedTime");
    info.m_TrackingData = object(record, "trackingData");
    info.m_EventsCounter = object(record, "eventsCounter");
    info.m_Country = text(record, "country");
    info.m_BundleId = text(record, "bundle_Id");
    info.m_QuarroUID = text(record, "quarrouid");
    info.m_iHWID = 0;
    info.m_iCatalogueDivisionId = integer(record, "divisionId");
    info.m_iAppProdId = integer(record, "appProdId");
    info.m_iAppSellId = integer(record, "appSellId");
    info.m_bMarketOpt = boolean(record, "marketOpt");
    info.m_bUserRegistered = boolean(record, "registered");
    info.m_bUserLoggingDisabled = boolean(record, "userLoggingDisabled");
    info.m_bAppLoggingDisabled = boolean(record, "appLoggingDisabled");
    info.m_DisabledEvents = object(record, "disabledEvents");
    info.m_Messages = object(record, "messages");
    info.m_ExcludedMessageIds = object(record, "excludedMessages");
    info.m_RowdelGameCode = text(record, "rowdelGamecode");
    info.m_FacebookAppId = text(record, "facebookAppId");
    info.m_DeviceId = text(record, "deviceId");
    info.m_QuarroUIDAtNoUdidUpdate = text(record, "quarrouidAtNoUdidUpdate");
    info.m_AgeGateDateOfBirthYearMonth = text(record, "ageGateDateOfBirthYearMonth");
    return info;
}

std::vector<IAMessage> CoreUserInfo::messages() const
{
    return records<IAMessage>(m_Messages, "IAMessage");
}

std::optional<CoreUserInfo> UlmarDataObjects::decodeMtxUserInfo(const host::foundation::PlistBytes& bytes)
{
    FerroLog* log = FerroLog::getComponent();
    std::string error;
    auto root = unarchiveUlmarObject(bytes, &error);
    if (!root) {
        log->write(500, kTitle, "Loaded Ulmar mtxprods, but could not unarchive!");
    }
    const auto* array = root ? root->As<host::foundation::PlistArray>() : nullptr;
    if (!array || array->empty()) {
        log->write(500, kTitle, "Loaded Ulmar mtxprods and unarchived but contents empty.");
        return std::nullopt;
    }
    const PlistObject& first = array->front();
    const PlistObject* record = first.Find("$record");
    if (!record || !record->As<std::string>() || *record->As<std::string>() != "CoreUserInfo") {
        return std::nullopt;
    }
    return CoreUserInfo::fromRecord(first);
}

std::optional<CoreUserInfo> UlmarDataObjects::loadMtxUserInfo()
{
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    if (!environment) {
        return std::nullopt;
    }
    const std::string path = environment->GetFolders().GetDocumentsPath() + "/mtxprods";
    std::string bytes, error;
    if (::access(path.c_str(), F_OK) != 0 || !host::foundation::ReadFile(path, &bytes, &error, kMaxLegacyBytes)) {
        FerroLog::getComponent()->write(200, "", "No Ulmar data loaded: \"mtxprods\", from path: " + path + ".");
        return std::nullopt;
    }
    FerroLog::getComponent()->write(200, "",
                                    "Loaded Ulmar data: \"mtxprods\", size: " + std::to_string(bytes.size()) +
                                        ", from path: " + path + ".");
    return decodeMtxUserInfo(host::foundation::PlistBytes(bytes.begin(), bytes.end()));
}

} // namespace Quarro::Ferro
