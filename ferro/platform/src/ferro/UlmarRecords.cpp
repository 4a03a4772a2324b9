#include "ferro/UlmarRecords.h"

#include "ferro/FerroLog.h"
#include "foundation/Environment.h"
#include "foundation/Folders.h"

#include <cmath>
#include <limits>
#include <unistd.h>

namespace Quarro::Ferro {

namespace {

using host::foundation::PlistObject;

const char* kTitle = "UlmarDataObjects";
constexpr size_t kMaxLegacyBytes = 16u << 20;

// The legacy classes an "mtxprods" archive may name: decoded as field dictionaries.
const std::vector<std::string> kRecordClasses{"CoreUserInfo", "IAMessage", "UlmarCacheEntry", "GameInfo"};

std::optional<std::string> text(const PlistObject& record, const char* key)
{
    const PlistObject* value = record.Find(key);
    const std::string* s = value ? value->As<std::string>() : nullptr;
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

int32_t integer(const PlistObject& record, const char* key)
{
    const PlistObject* value = record.Find(key);
    if (!value) {
        return 0;
    }
    if (const int64_t* i = value->As<int64_t>()) {
        return static_cast<int32_t>(*i);
    }
    if (const double* d = value->As<double>(); d && std::isfinite(*d) && std::fabs(*d) < 2147483648.0) {
        return static_cast<int32_t>(*d);
    }
    if (const bool* b = value->As<bool>()) {
        return *b ? 1 : 0;
    }
    return 0;
}

std::optional<host::foundation::PlistDate> date(const PlistObject& record, const char* key)
{
    const PlistObject* value = record.Find(key);
    const auto* d = value ? value->As<host::foundation::PlistDate>() : nullptr;
    return d ? std::optional<host::foundation::PlistDate>(*d) : std::nullopt;
}

PlistObject object(const PlistObject& record, const char* key)
{
    const PlistObject* value = record.Find(key);
    return value ? *value : PlistObject();
}

} // namespace

CoreUserInfo CoreUserInfo::fromRecord(const PlistObject& record)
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
    info.m_bMarketOpt = integer(record, "marketOpt") != 0;
    info.m_bUserRegistered = integer(record, "registered") != 0;
    info.m_bUserLoggingDisabled = integer(record, "userLoggingDisabled") != 0;
    info.m_bAppLoggingDisabled = integer(record, "appLoggingDisabled") != 0;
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

std::optional<CoreUserInfo> UlmarDataObjects::decodeMtxUserInfo(const host::foundation::PlistBytes& bytes)
{
    FerroLog* log = FerroLog::getComponent();
    std::string error;
    auto root = host::foundation::UnarchiveRootObject(bytes, &error, kRecordClasses);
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
