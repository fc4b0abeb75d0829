#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/ConnectMgr.h"
#include "imora/IClassMgr.h"
#include "imora/IClassMgrLC.h"
#include "imora/SessionRecords.h"
#include "imora/SubClassRecords.h"
#include "log/LogManager.h"
#include "svc/SVCManager.h"

#include <string>

namespace {

std::wstring Wide(const QString& text)
{
    return text.toStdWString();
}

std::wstring Wide(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

int64_t Id(quint64 id)
{
    return static_cast<int64_t>(id);
}

// Fills the fields that the transfer and the playback records share.
template <class Record>
void FillTransfer(Record& record, quint64 classId, quint64 targetId, const wchar_t* key, const wchar_t* value)
{
    record.classId = Id(classId);
    record.srcSubClassId = 0;
    record.broadcastType = targetId != 0 ? 3 : 1;
    record.targetSubClassCount = 0;
    if (targetId != 0) {
        record.targetUserCount = 1;
        record.targetUserIds.push_back(Id(targetId));
    }
    record.transferTypeCount = 1;
    record.transferTypes.push_back(0);
    record.key = Wide(key);
    record.value = Wide(value);
}

// A request that names keys of the class's consistent storage.
template <class Record> Record KeysOf(quint64 classId, const QStringList& keys)
{
    Record data;
    data.classId = Id(classId);
    for (const QString& key : keys) {
        data.keys.push_back(Wide(key));
    }
    return data;
}

} // namespace

void SVCManager::AddConsistentStorage(quint64 classId, const QString& key, const QString& value)
{
    AddConsistentStorage_C2S data;
    data.classId = Id(classId);
    data.items.push_back(KeyValue{Wide(key), Wide(value)});
    AddConsistentStorage(data);
}

void SVCManager::AddConsistentStorage(quint64 classId, const QList<QPair<QString, QString>>& entries)
{
    AddConsistentStorage_C2S data;
    data.classId = Id(classId);
    for (const auto& [key, value] : entries) {
        data.items.push_back(KeyValue{Wide(key), Wide(value)});
    }
    AddConsistentStorage(data);
}

void SVCManager::AddConsistentStorage(const AddConsistentStorage_C2S& data)
{
    if (IClassMgr* mgr = GetClassMgr()) {
        mgr->AddConsistentStorage(&data);
    }
}

void SVCManager::RemoveConsistentStorage(quint64 classId, const QString& key)
{
    DelConsistentStorage_C2S data;
    data.classId = Id(classId);
    data.keys.push_back(Wide(key));
    RemoveConsistentStorage(data);
}

void SVCManager::RemoveConsistentStorage(quint64 classId, const QStringList& keys)
{
    RemoveConsistentStorage(KeysOf<DelConsistentStorage_C2S>(classId, keys));
}

void SVCManager::RemoveConsistentStorage(const DelConsistentStorage_C2S& data)
{
    if (IClassMgr* mgr = GetClassMgr()) {
        mgr->DelConsistentStorage(&data);
    }
}

void SVCManager::GetConsistentStorage(quint64 classId, const QStringList& keys)
{
    GetConsistentStorage(KeysOf<GetConsistentStorage_C2S>(classId, keys));
}

void SVCManager::RequestPenColor(quint64 classId)
{
    GetPenColor_C2S data;
    data.classId = Id(classId);
    if (IClassMgr* mgr = GetClassMgr()) {
        mgr->RequestPenColor(&data);
    }
}

int SVCManager::ForceUserLeaveRoom(quint64 uid, quint64 classId)
{
    IConnectMgr* connect = GetConnectMgr();
    if (connect == nullptr) {
        return -1;
    }
    ClassKickOff_C2S request;
    request.userId = Id(uid);
    request.id = Id(classId);
    request.value = 0;
    return connect->ForceUserLeaveRoom(&request);
}

void SVCManager::GetConsistentStorage(const GetConsistentStorage_C2S& data)
{
    if (IClassMgr* mgr = GetClassMgr()) {
        mgr->GetConsistentStorage(&data);
    }
}

void SVCManager::SendUserDefineData(quint64 classId, quint16 dataType, const QString& text)
{
    if (classId == 0) {
        return;
    }
    // The record carries one byte; a wider type would arrive as another one.
    if (dataType > 0xFF) {
        QZ_LOG(LogLevel::Error, QStringLiteral("data type %1 out of range, not sent").arg(dataType));
        return;
    }
    ClassUserDefineData_C2S data;
    data.classId = Id(classId);
    data.key = static_cast<uint8_t>(dataType);
    data.value = Wide(text);
    if (IClassMgr* mgr = GetClassMgr()) {
        mgr->SendUserDefineData(&data);
    }
}

void SVCManager::SendGeneralNotice(quint64 classId, const QString& text)
{
    GeneralNotice_C2S data;
    data.classId = Id(classId);
    data.text = Wide(text);
    if (IClassMgr* mgr = GetClassMgr()) {
        mgr->GeneralNotice(&data);
    }
}

void SVCManager::RequestEnterClassroomHistory(quint64 classId)
{
    EnterClassroomHistoryNotify_C2S data;
    data.classId = Id(classId);
    if (IClassMgr* mgr = GetClassMgr()) {
        mgr->RequestEnterClassroomHistory(&data);
    }
}

void SVCManager::ReportWallStatData(quint64 classId, quint64 userId, const QString& text, bool flag)
{
    ClassReportWallStat_C2S data;
    data.classId = Id(classId);
    data.count = 1;
    data.items.push_back(WallStat{Id(userId), Wide(text), static_cast<int8_t>(flag ? 1 : 0)});
    ReportWallStatData(data);
}

void SVCManager::ReportWallStatData(quint64 classId, const QList<QPair<quint64, QString>>& onWall)
{
    ClassReportWallStat_C2S data;
    data.classId = Id(classId);
    data.count = static_cast<uint16_t>(onWall.size());
    for (const auto& [uid, name] : onWall) {
        data.items.push_back(WallStat{Id(uid), Wide(name), int8_t(1)});
    }
    ReportWallStatData(data);
}

void SVCManager::ReportWallStatData(const ClassReportWallStat_C2S& data)
{
    if (IClassMgr* mgr = GetClassMgr()) {
        mgr->ReportWallStatData(&data);
    }
}

void SVCManager::SendUserDeviceStatusChange(quint64 userId, const QString& status)
{
    UserDeviceStatusChange_C2S data;
    data.classId = Id(userId);
    data.status = Wide(status);
    if (IClassMgr* mgr = GetClassMgr()) {
        mgr->UserDeviceStatusChange(&data);
    }
}

void SVCManager::SubClassGetOnlineUserCount(int scope, quint64 id, quint32 count,
                                            const std::vector<quint64>& ids, quint32 value)
{
    SubClassGetOnlineUserCount_C2S data;
    data.scope = static_cast<int8_t>(scope);
    data.classKey = id;
    data.subClassCount = count;
    data.subClassKeys.assign(ids.begin(), ids.end());
    data.requesterTag = value;
    GetSubClassGetOnlineUserCount(data);
}

void SVCManager::GetSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_C2S& data)
{
    if (IClassMgrLC* mgr = GetClassMgrLC()) {
        mgr->SubClassGetOnlineUserCount(data);
    }
}

int SVCManager::ClassTransferDataToQZ(quint64 classId, quint64 targetId, const wchar_t* key,
                                      const wchar_t* value)
{
    ClassTransferData_C2S data;
    FillTransfer(data, classId, targetId, key, value);
    return ClassTransferDataToQZ(data);
}

int SVCManager::ClassTransferDataToQZ(const ClassTransferRequest& request)
{
    ClassTransferData_C2S data;
    data.classId = Id(request.classId);
    data.srcSubClassId = Id(request.sourceSubClassId);
    data.broadcastType = static_cast<int8_t>(request.broadcastType);
    data.targetSubClassCount = request.targetSubClassCount;
    for (quint64 id : request.targetSubClassIds) {
        data.targetSubClassIds.push_back(Id(id));
    }
    data.targetUserCount = request.targetUserCount;
    for (quint64 id : request.targetUserIds) {
        data.targetUserIds.push_back(Id(id));
    }
    data.transferTypeCount = request.transferTypeCount;
    data.transferTypes.assign(request.transferTypes.begin(), request.transferTypes.end());
    data.key = Wide(request.key);
    data.value = Wide(request.value);
    return ClassTransferDataToQZ(data);
}

int SVCManager::ClassTransferDataToQZ(const ClassTransferData_C2S& data)
{
    IClassMgr* mgr = GetClassMgr();
    return mgr ? mgr->ClassTransferData(&data) : 0;
}

int SVCManager::ClassTransferDataPlayBackToQZ(quint64 classId, quint64 targetId, const wchar_t* key,
                                              const wchar_t* value)
{
    ClassCommPlayBackReq_C2S data;
    data.playBackFlag = 1;
    FillTransfer(data, classId, targetId, key, value);
    IClassMgr* mgr = GetClassMgr();
    return mgr ? mgr->ClassCommPlayBackReq(&data) : 0;
}
