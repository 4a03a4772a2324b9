// The store user data an older generation of the SDK left behind ("mtxprods" in the documents
// folder, a keyed archive of records), read once for migration.
#pragma once

#include "foundation/KeyedArchive.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Quarro::Ferro {

struct CoreUserInfo
{
    int32_t m_iHWID = 0; // never taken from the archive
    int32_t m_iAppProdId = 0;
    int32_t m_iAppSellId = 0;
    int32_t m_iCatalogueDivisionId = 0; // archived as "divisionId"
    bool m_bMarketOpt = false;
    bool m_bUserRegistered = false;
    std::optional<std::string> m_QuarroUID, m_BundleId, m_Email, m_Password, m_DOB, m_LangCode, m_AppVersion,
        m_DeviceToken, m_UserName, m_Country, m_RowdelGameCode, m_FacebookAppId, m_DeviceId, m_QuarroUIDAtNoUdidUpdate,
        m_AgeGateDateOfBirthYearMonth;
    std::optional<host::foundation::PlistDate> m_ItemsLastUpdatedTime, m_ListLastUpdatedTime;
    bool m_bAppLoggingDisabled = false;
    bool m_bUserLoggingDisabled = false;
    // Kept as archived: the migration reads none of them.
    host::foundation::PlistObject m_TrackingData, m_EventsCounter, m_DisabledEvents, m_Messages, m_ExcludedMessageIds;

    // Fields by key from a decoded record; absent keys stay empty, values of another kind too.
    static CoreUserInfo fromRecord(const host::foundation::PlistObject& record);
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
