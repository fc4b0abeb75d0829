#pragma once

// Class storage, transfer data and reports: general notices, the general and
// the consistent key-value stores, transfer data and playback requests with
// their broadcast addressing, wall statistics, RBI data, stars and user
// names. Conventions: ClassRecordsFwd.h. Only the transfer-data and playback
// records carry context (both ways); every other request goes out with header
// context 0 and every other event keeps 0.

#include "imora/ClassRecordsFwd.h"
#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/SvcData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imora {
// Broadcast addressing of transfer data and playback requests.
enum class BroadcastType : int8_t
{
    Class = 1, // target lists empty
    User = 3,  // one target user id
};
} // namespace imora

#define IMORA_CONTEXT(T) imora::Header(&T::context, imora::HeaderField::Context, imora::HeaderFlow::Both)

// ---------------------------------------------------------- general notice

struct IMORA_API GeneralNotice_C2S : CSvcDataBase
{
    int64_t classId = 0;
    std::wstring text;
    std::vector<int64_t> targetUserIds; // empty: the whole class
};
IMORA_RECORD(GeneralNotice_C2S, "CGeneralNotice_C2S", imora::kCmdGeneralNotice, &GeneralNotice_C2S::classId,
             &GeneralNotice_C2S::text, imora::Count<uint16_t>(), &GeneralNotice_C2S::targetUserIds);

struct IMORA_API GeneralNotice_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t cid_ = 0;
    std::wstring text;
    std::vector<int64_t> targetUserIds;
};
IMORA_RECORD(GeneralNotice_S2C, "CGeneralNotice_S2C", imora::kCmdGeneralNotice, &GeneralNotice_S2C::result,
             &GeneralNotice_S2C::cid_, &GeneralNotice_S2C::text, imora::Count<uint16_t>(),
             &GeneralNotice_S2C::targetUserIds);

struct IMORA_API GeneralNoticeNotify_S2C : CSvcDataBase
{
    int64_t cid_ = 0;
    int64_t ownerId = 0; // the member who sent the notice
    std::wstring text;
};
IMORA_RECORD(GeneralNoticeNotify_S2C, "CGeneralNoticeNotify_S2C", imora::kCmdGeneralNoticeNotify,
             &GeneralNoticeNotify_S2C::cid_, &GeneralNoticeNotify_S2C::ownerId,
             &GeneralNoticeNotify_S2C::text);

// ------------------------------------------------------------ key and value

struct IMORA_API KeyValue
{
    std::wstring key;
    std::wstring value;
};
IMORA_RECORD(KeyValue, "KeyValue", 0, &KeyValue::key, &KeyValue::value);

// An entry with the member who wrote it. The general store's get reply sends
// entries without the owner: there they travel as KeyValue and keep owner 0.
struct IMORA_API KeyValueEx : KeyValue
{
    int64_t ownerId = 0;
};
IMORA_RECORD(KeyValueEx, "KeyValueEx", 0, &KeyValueEx::key, &KeyValueEx::value, &KeyValueEx::ownerId);

// ----------------------------------------------------------- general store

struct IMORA_API AddGeneralStorage_C2S : CSvcDataBase
{
    int64_t classId = 0;
    std::vector<KeyValue> items;
};
IMORA_RECORD(AddGeneralStorage_C2S, "CAddGeneralStorage_C2S", imora::kCmdAddGeneralStorage,
             &AddGeneralStorage_C2S::classId, imora::Count<uint16_t>(), &AddGeneralStorage_C2S::items);

struct IMORA_API AddGeneralStorage_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    std::vector<KeyValue> items;
};
IMORA_RECORD(AddGeneralStorage_S2C, "CAddGeneralStorage_S2C", imora::kCmdAddGeneralStorage,
             &AddGeneralStorage_S2C::result, &AddGeneralStorage_S2C::classId, imora::Count<uint16_t>(),
             &AddGeneralStorage_S2C::items);

struct IMORA_API DelGeneralStorage_C2S : CSvcDataBase
{
    int64_t classId = 0;
    std::vector<std::wstring> keys;
};
IMORA_RECORD(DelGeneralStorage_C2S, "CDelGeneralStorage_C2S", imora::kCmdDelGeneralStorage,
             &DelGeneralStorage_C2S::classId, imora::Count<uint16_t>(), &DelGeneralStorage_C2S::keys);

struct IMORA_API DelGeneralStorage_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    std::vector<std::wstring> keys;
};
IMORA_RECORD(DelGeneralStorage_S2C, "CDelGeneralStorage_S2C", imora::kCmdDelGeneralStorage,
             &DelGeneralStorage_S2C::result, &DelGeneralStorage_S2C::classId, imora::Count<uint16_t>(),
             &DelGeneralStorage_S2C::keys);

struct IMORA_API GetGeneralStorage_C2S : CSvcDataBase
{
    int64_t classId = 0;
    std::vector<std::wstring> keys;
};
IMORA_RECORD(GetGeneralStorage_C2S, "CGetGeneralStorage_C2S", imora::kCmdGetGeneralStorage,
             &GetGeneralStorage_C2S::classId, imora::Count<uint16_t>(), &GetGeneralStorage_C2S::keys);

struct IMORA_API GetGeneralStorage_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    std::vector<KeyValueEx> items; // ownerId stays 0
};
IMORA_RECORD(GetGeneralStorage_S2C, "CGetGeneralStorage_S2C", imora::kCmdGetGeneralStorage,
             &GetGeneralStorage_S2C::result, &GetGeneralStorage_S2C::classId, imora::Count<uint16_t>(),
             imora::Field(&GetGeneralStorage_S2C::items).ElementsAs<KeyValue>());

// -------------------------------------------------------- consistent store

// The class's shared state: changes are announced to the class, and the get
// is answered in this form too.
struct IMORA_API ConsistentStorageNotify_S2C : CSvcDataBase
{
    int64_t classId = 0;
    int8_t operate = 0; // passed on as received
    std::vector<KeyValueEx> items;
};
IMORA_RECORD(ConsistentStorageNotify_S2C, "CConsistentStorageNotify_S2C", imora::kCmdConsistentStorageNotify,
             &ConsistentStorageNotify_S2C::classId, &ConsistentStorageNotify_S2C::operate,
             imora::Count<uint16_t>(), &ConsistentStorageNotify_S2C::items);

struct IMORA_API AddConsistentStorage_C2S : CSvcDataBase
{
    int64_t classId = 0;
    std::vector<KeyValue> items;
};
IMORA_RECORD(AddConsistentStorage_C2S, "CAddConsistentStorage_C2S", imora::kCmdAddConsistentStorage,
             &AddConsistentStorage_C2S::classId, imora::Count<uint16_t>(), &AddConsistentStorage_C2S::items);

struct IMORA_API AddConsistentStorage_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    std::vector<KeyValue> items;
};
IMORA_RECORD(AddConsistentStorage_S2C, "CAddConsistentStorage_S2C", imora::kCmdAddConsistentStorage,
             &AddConsistentStorage_S2C::result, &AddConsistentStorage_S2C::classId, imora::Count<uint16_t>(),
             &AddConsistentStorage_S2C::items);

struct IMORA_API DelConsistentStorage_C2S : CSvcDataBase
{
    int64_t classId = 0;
    std::vector<std::wstring> keys;
};
IMORA_RECORD(DelConsistentStorage_C2S, "CDelConsistentStorage_C2S", imora::kCmdDelConsistentStorage,
             &DelConsistentStorage_C2S::classId, imora::Count<uint16_t>(), &DelConsistentStorage_C2S::keys);

struct IMORA_API DelConsistentStorage_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    std::vector<std::wstring> keys;
};
IMORA_RECORD(DelConsistentStorage_S2C, "CDelConsistentStorage_S2C", imora::kCmdDelConsistentStorage,
             &DelConsistentStorage_S2C::result, &DelConsistentStorage_S2C::classId, imora::Count<uint16_t>(),
             &DelConsistentStorage_S2C::keys);

struct IMORA_API GetConsistentStorage_C2S : CSvcDataBase
{
    int64_t classId = 0;
    std::vector<std::wstring> keys;
};
IMORA_RECORD(GetConsistentStorage_C2S, "CGetConsistentStorage_C2S", imora::kCmdGetConsistentStorage,
             &GetConsistentStorage_C2S::classId, imora::Count<uint16_t>(), &GetConsistentStorage_C2S::keys);

// ------------------------------------------------- transfer data, playback
// The count members are the caller's; the wire always carries each list's
// size.

struct IMORA_API ClassTransferData_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int64_t srcSubClassId = 0;
    int8_t broadcastType = 0; // imora::BroadcastType
    int32_t targetSubClassCount = 0;
    std::vector<int64_t> targetSubClassIds;
    int32_t targetUserCount = 0;
    std::vector<int64_t> targetUserIds;
    int32_t transferTypeCount = 0;
    std::vector<int16_t> transferTypes;
    std::wstring key;
    std::wstring value;
};
IMORA_RECORD(ClassTransferData_C2S, "CClassTransferData_C2S", imora::kCmdClassTransferData,
             &ClassTransferData_C2S::classId, &ClassTransferData_C2S::srcSubClassId,
             &ClassTransferData_C2S::broadcastType, &ClassTransferData_C2S::targetSubClassCount,
             &ClassTransferData_C2S::targetSubClassIds, &ClassTransferData_C2S::targetUserCount,
             &ClassTransferData_C2S::targetUserIds, &ClassTransferData_C2S::transferTypeCount,
             &ClassTransferData_C2S::transferTypes, &ClassTransferData_C2S::key,
             &ClassTransferData_C2S::value, IMORA_CONTEXT(ClassTransferData_C2S));

struct IMORA_API ClassTransferData_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(ClassTransferData_S2C, "CClassTransferData_S2C", imora::kCmdClassTransferData,
             &ClassTransferData_S2C::result, IMORA_CONTEXT(ClassTransferData_S2C));

struct IMORA_API ClassTransferDataNotify : CSvcDataBase
{
    int16_t sourcetype_ = 0;
    int64_t srcSubClassId = 0;
    int64_t srcUserId = 0; // the sender
    int8_t broadcastType = 0;
    int64_t classId = 0;
    int64_t subClassId = 0;
    std::wstring key;
    std::wstring value;
};
IMORA_RECORD(ClassTransferDataNotify, "CClassTransferDataNotify", imora::kCmdClassTransferDataNotify,
             &ClassTransferDataNotify::sourcetype_, &ClassTransferDataNotify::srcSubClassId,
             &ClassTransferDataNotify::srcUserId, &ClassTransferDataNotify::broadcastType,
             &ClassTransferDataNotify::classId, &ClassTransferDataNotify::subClassId,
             &ClassTransferDataNotify::key, &ClassTransferDataNotify::value,
             IMORA_CONTEXT(ClassTransferDataNotify));

struct IMORA_API ClassCommPlayBackReq_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int64_t srcSubClassId = 0;
    int8_t playBackFlag = 0; // the façade sends 1
    int8_t broadcastType = 0;
    int32_t targetSubClassCount = 0;
    std::vector<int64_t> targetSubClassIds;
    int32_t targetUserCount = 0;
    std::vector<int64_t> targetUserIds;
    int32_t transferTypeCount = 0;
    std::vector<int16_t> transferTypes;
    std::wstring key;
    std::wstring value;
};
IMORA_RECORD(ClassCommPlayBackReq_C2S, "CClassCommPlayBackReq_C2S", imora::kCmdClassCommPlayBackReq,
             &ClassCommPlayBackReq_C2S::classId, &ClassCommPlayBackReq_C2S::srcSubClassId,
             &ClassCommPlayBackReq_C2S::playBackFlag, &ClassCommPlayBackReq_C2S::broadcastType,
             &ClassCommPlayBackReq_C2S::targetSubClassCount, &ClassCommPlayBackReq_C2S::targetSubClassIds,
             &ClassCommPlayBackReq_C2S::targetUserCount, &ClassCommPlayBackReq_C2S::targetUserIds,
             &ClassCommPlayBackReq_C2S::transferTypeCount, &ClassCommPlayBackReq_C2S::transferTypes,
             &ClassCommPlayBackReq_C2S::key, &ClassCommPlayBackReq_C2S::value,
             IMORA_CONTEXT(ClassCommPlayBackReq_C2S));

struct IMORA_API ClassCommPlayBackReq_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(ClassCommPlayBackReq_S2C, "CClassCommPlayBackReq_S2C", imora::kCmdClassCommPlayBackReq,
             &ClassCommPlayBackReq_S2C::result, IMORA_CONTEXT(ClassCommPlayBackReq_S2C));

struct IMORA_API ClassCommPlayBackNotice : CSvcDataBase
{
    int16_t sourcetype_ = 0;
    int64_t srcSubClassId = 0;
    int64_t srcUserId = 0;
    int8_t broadcastType = 0;
    int64_t classId = 0;
    int64_t subClassId = 0;
    std::wstring key;
    std::wstring value;
};
IMORA_RECORD(ClassCommPlayBackNotice, "CClassCommPlayBackNotice", imora::kCmdClassCommPlayBackNotice,
             &ClassCommPlayBackNotice::sourcetype_, &ClassCommPlayBackNotice::srcSubClassId,
             &ClassCommPlayBackNotice::srcUserId, &ClassCommPlayBackNotice::broadcastType,
             &ClassCommPlayBackNotice::classId, &ClassCommPlayBackNotice::subClassId,
             &ClassCommPlayBackNotice::key, &ClassCommPlayBackNotice::value,
             IMORA_CONTEXT(ClassCommPlayBackNotice));

// ------------------------------------------------------ reports, user data

struct IMORA_API WallStat
{
    int64_t userId = 0;
    std::wstring text;
    int8_t onWall = 0; // 1 put on the wall, 0 taken off
};
IMORA_RECORD(WallStat, "WallStat", 0, &WallStat::userId, &WallStat::text, &WallStat::onWall);

struct IMORA_API ClassReportWallStat_C2S : CSvcDataBase
{
    int64_t classId = 0;
    uint16_t count = 0; // the caller's; the wire carries the list's size
    std::vector<WallStat> items;
};
IMORA_RECORD(ClassReportWallStat_C2S, "CClassReportWallStat_C2S", imora::kCmdClassReportWallStat,
             &ClassReportWallStat_C2S::classId, &ClassReportWallStat_C2S::count,
             &ClassReportWallStat_C2S::items);

struct IMORA_API ClassReportWallStat_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
};
IMORA_RECORD(ClassReportWallStat_S2C, "CClassReportWallStat_S2C", imora::kCmdClassReportWallStat,
             &ClassReportWallStat_S2C::result, &ClassReportWallStat_S2C::classId);

struct IMORA_API Accumulate
{
    int16_t kind = 0;
    int64_t id = 0;
    uint32_t value = 0;
};
IMORA_RECORD(Accumulate, "Accumulate", 0, &Accumulate::kind, &Accumulate::id,
             imora::As<int32_t>(&Accumulate::value));

struct IMORA_API Assignment
{
    int16_t kind = 0;
    int64_t id = 0;
    uint32_t value = 0;
};
IMORA_RECORD(Assignment, "Assignment", 0, &Assignment::kind, &Assignment::id,
             imora::As<int32_t>(&Assignment::value));

struct IMORA_API PointInTime
{
    int16_t kind = 0;
    int64_t id = 0;
    int64_t time = 0;
};
IMORA_RECORD(PointInTime, "PointInTime", 0, &PointInTime::kind, &PointInTime::id, &PointInTime::time);

struct IMORA_API ClassReportRBIData_C2S : CSvcDataBase
{
    int64_t classId = 0;
    uint8_t accumulateCount = 0; // the counts are the caller's; the wire carries each list's size
    std::vector<Accumulate> accumulates;
    uint8_t assignmentCount = 0;
    std::vector<Assignment> assignments;
    uint8_t pointInTimeCount = 0;
    std::vector<PointInTime> pointsInTime;
};
IMORA_RECORD(ClassReportRBIData_C2S, "CClassReportRBIData_C2S", imora::kCmdClassReportRBIData,
             &ClassReportRBIData_C2S::classId, &ClassReportRBIData_C2S::accumulateCount,
             &ClassReportRBIData_C2S::accumulates, &ClassReportRBIData_C2S::assignmentCount,
             &ClassReportRBIData_C2S::assignments, &ClassReportRBIData_C2S::pointInTimeCount,
             &ClassReportRBIData_C2S::pointsInTime);

struct IMORA_API ClassReportRBIData_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(ClassReportRBIData_S2C, "CClassReportRBIData_S2C", imora::kCmdClassReportRBIData,
             &ClassReportRBIData_S2C::result);

struct IMORA_API UserStar
{
    int64_t userId = 0;
    uint32_t stars = 0;
};
IMORA_RECORD(UserStar, "UserStar", 0, &UserStar::userId, imora::As<int32_t>(&UserStar::stars));

struct IMORA_API ClassGetUserStar_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int64_t secondId = 0;
};
IMORA_RECORD(ClassGetUserStar_C2S, "CClassGetUserStar_C2S", imora::kCmdClassGetUserStar,
             &ClassGetUserStar_C2S::classId, &ClassGetUserStar_C2S::secondId);

struct IMORA_API ClassGetUserStar_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    uint16_t count = 0; // the number of items
    std::vector<UserStar> items;
};
IMORA_RECORD(ClassGetUserStar_S2C, "CClassGetUserStar_S2C", imora::kCmdClassGetUserStar,
             &ClassGetUserStar_S2C::result, &ClassGetUserStar_S2C::classId,
             imora::Count(&ClassGetUserStar_S2C::count), &ClassGetUserStar_S2C::items);

struct IMORA_API ClassModifyUserName_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int64_t userId = 0;
    std::wstring name;
};
IMORA_RECORD(ClassModifyUserName_C2S, "CClassModifyUserName_C2S", imora::kCmdClassModifyUserName,
             &ClassModifyUserName_C2S::classId, &ClassModifyUserName_C2S::userId,
             &ClassModifyUserName_C2S::name);

struct IMORA_API ClassModifyUserName_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int64_t userId = 0;
    std::wstring name;
};
IMORA_RECORD(ClassModifyUserName_S2C, "CClassModifyUserName_S2C", imora::kCmdClassModifyUserName,
             &ClassModifyUserName_S2C::result, &ClassModifyUserName_S2C::classId,
             &ClassModifyUserName_S2C::userId, &ClassModifyUserName_S2C::name);

struct IMORA_API ClassModifyUserNameNotify : CSvcDataBase
{
    int64_t classId = 0;
    int64_t userId = 0;
    std::wstring name;
};
IMORA_RECORD(ClassModifyUserNameNotify, "CClassModifyUserNameNotify", imora::kCmdClassModifyUserNameNotify,
             &ClassModifyUserNameNotify::classId, &ClassModifyUserNameNotify::userId,
             &ClassModifyUserNameNotify::name);

#undef IMORA_CONTEXT

namespace imora {
// The consistent storage is answered in the shape of its change notice.
IMORA_SECOND_ID(ConsistentStorageNotify_S2C, kGetConsistentStorageReply, kCmdGetConsistentStorage);
} // namespace imora
