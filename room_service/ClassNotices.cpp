#include "room/ClassNotices.h"

#include "imora/ClassBoardRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/SubClassRecords.h"

namespace room {
namespace {

QString Text(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

quint64 Id(int64_t id)
{
    return static_cast<quint64>(id);
}

template <typename Record> TransferData ReadTransfer(const Record& record)
{
    TransferData data;
    data.sourceType = static_cast<quint16>(record.sourcetype_);
    data.sourceSubClassId = Id(record.srcSubClassId);
    data.sender = Id(record.srcUserId);
    data.broadcastType = static_cast<quint8>(record.broadcastType);
    data.classId = Id(record.classId);
    data.subClassId = Id(record.subClassId);
    data.key = Text(record.key);
    data.value = Text(record.value);
    return data;
}

} // namespace

StorageNotice Read(const ConsistentStorageNotify_S2C& record)
{
    StorageNotice notice;
    notice.classId = Id(record.classId);
    notice.operate = static_cast<quint8>(record.operate);
    for (const KeyValueEx& item : record.items) {
        notice.entries.append(StorageEntry{Text(item.key), Text(item.value), Id(item.ownerId)});
    }
    return notice;
}

QList<StorageEntry> Read(const AddConsistentStorage_S2C& record)
{
    QList<StorageEntry> entries;
    for (const KeyValue& item : record.items) {
        entries.append(StorageEntry{Text(item.key), Text(item.value), 0});
    }
    return entries;
}

QStringList Read(const DelConsistentStorage_S2C& record)
{
    QStringList keys;
    for (const std::wstring& key : record.keys) {
        keys.append(Text(key));
    }
    return keys;
}

UserData Read(const ClassUserDefineData_S2C& record)
{
    return UserData{Id(record.classId), Id(record.uid), record.key, Text(record.value)};
}

TransferData Read(const ClassTransferDataNotify& record)
{
    return ReadTransfer(record);
}

TransferData Read(const ClassCommPlayBackNotice& record)
{
    return ReadTransfer(record);
}

GeneralNotice Read(const GeneralNotice_S2C& record)
{
    return GeneralNotice{Id(record.cid_), record.result, 0, Text(record.text)};
}

GeneralNotice Read(const GeneralNoticeNotify_S2C& record)
{
    return GeneralNotice{Id(record.cid_), 0, Id(record.ownerId), Text(record.text)};
}

MemberPresence Read(const ClassEnterNotify& record)
{
    return MemberPresence{record.classId, record.uid, Text(record.name), record.value2};
}

MemberPresence Read(const ClassLeaveNotify& record)
{
    return MemberPresence{record.classId, record.uid, Text(record.text), record.value2};
}

PresenceHistory Read(const EnterClassroomHistoryNotify_S2C& record)
{
    PresenceHistory history;
    history.classId = Id(record.classId);
    for (const auto& member : record.members) {
        PresenceHistory::Member read{Id(member.userId), Text(member.name), {}};
        for (const auto& item : member.items) {
            read.marks.append(PresenceHistory::Mark{item.timeSec, item.kind != 0});
        }
        history.members.append(read);
    }
    return history;
}

PenColor Read(const GetPenColor_S2C& record)
{
    // The reply names its class in its 64-bit value.
    return PenColor{Id(record.value), record.color};
}

ClassEntered Read(const ClassEnter_S2C& record)
{
    return ClassEntered{record.result, Id(record.classId)};
}

BookPage Read(const SetBookCurrentPageNotify_S2C& record)
{
    return BookPage{Id(record.classId), record.cur_page_};
}

OnlineCount Read(const SubClassGetOnlineUserCount_S2C& record)
{
    OnlineCount count;
    count.result = record.result;
    count.requesterTag = record.requesterTag;
    count.scope = record.scope;
    count.classKey = Id(record.classKey);
    count.classOnline = record.classOnlineCount;
    for (const auto& group : record.groups) {
        count.groups.append(OnlineCount::Group{Id(group.subClassKey), group.onlineCount});
    }
    return count;
}

} // namespace room
