#pragma once

// The class data a room window reads, as values. The class managers hand
// their sinks wire records; a room window passes each record it receives to
// room::Read and works on what comes back, so the packet layout stays inside
// the room service and the signalling library. Text arrives as QString,
// ids as unsigned 64-bit numbers; nothing is checked or dropped here (the
// class-rule table and the windows decide what to obey).

#include "imora/ClassRecordsFwd.h"
#include "room/QZRoomExport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct SubClassGetOnlineUserCount_S2C;

namespace room {

// One entry of the class's consistent storage and the member who wrote it
// (0 where the record names none).
struct StorageEntry
{
    QString key;
    QString value;
    quint64 writer = 0;
};

struct StorageNotice
{
    quint64 classId = 0;
    quint8 operate = 0;
    QList<StorageEntry> entries;
};

// Data one member sends the class under a one-byte type.
struct UserData
{
    quint64 classId = 0;
    quint64 sender = 0;
    quint8 type = 0;
    QString text;
};

// Transfer data and playback notices: one key and value from a sender.
struct TransferData
{
    quint16 sourceType = 0;
    quint64 sourceSubClassId = 0;
    quint64 sender = 0;
    quint8 broadcastType = 0;
    quint64 classId = 0;
    quint64 subClassId = 0;
    QString key;
    QString value;
};

// A general notice: the reply to one's own (result set, sender 0) or one
// sent by another member (result 0).
struct GeneralNotice
{
    quint64 classId = 0;
    qint32 result = 0;
    quint64 sender = 0;
    QString text;
};

// A member who entered or left the class, with the server's time.
struct MemberPresence
{
    quint64 classId = 0;
    quint64 uid = 0;
    QString name;
    quint64 timeSec = 0;
};

// Every entry and leave of the class so far, per member.
struct PresenceHistory
{
    struct Mark
    {
        qint64 timeSec = 0; // since 1 January 1970
        bool leave = false;
    };
    struct Member
    {
        quint64 uid = 0;
        QString name;
        QList<Mark> marks;
    };
    quint64 classId = 0;
    QList<Member> members;
};

// A student's pen colour (0xRRGGBB) for a class.
struct PenColor
{
    quint64 classId = 0;
    qint32 color = 0;
};

// The class's answer to an entry request.
struct ClassEntered
{
    qint32 result = 0; // 0: in the class
    quint64 classId = 0;
};

// The book page the class turned to.
struct BookPage
{
    quint64 classId = 0;
    qint16 page = 0;
};

// Online members of the class (scope 1) or of its groups (scope 0), for the
// request tagged requesterTag.
struct OnlineCount
{
    struct Group
    {
        quint64 subClassKey = 0;
        qint32 online = 0;
    };
    qint32 result = 0; // 0: counted
    qint32 requesterTag = 0;
    qint8 scope = 0;
    quint64 classKey = 0;
    qint32 classOnline = 0;
    QList<Group> groups;
};

QZROOM_API StorageNotice Read(const ConsistentStorageNotify_S2C& record);
// The entries one's own write stored (writer 0) and the keys one's own
// removal took away.
QZROOM_API QList<StorageEntry> Read(const AddConsistentStorage_S2C& record);
QZROOM_API QStringList Read(const DelConsistentStorage_S2C& record);
QZROOM_API UserData Read(const ClassUserDefineData_S2C& record);
QZROOM_API TransferData Read(const ClassTransferDataNotify& record);
QZROOM_API TransferData Read(const ClassCommPlayBackNotice& record);
QZROOM_API GeneralNotice Read(const GeneralNotice_S2C& record);
QZROOM_API GeneralNotice Read(const GeneralNoticeNotify_S2C& record);
QZROOM_API MemberPresence Read(const ClassEnterNotify& record);
QZROOM_API MemberPresence Read(const ClassLeaveNotify& record);
QZROOM_API PresenceHistory Read(const EnterClassroomHistoryNotify_S2C& record);
QZROOM_API PenColor Read(const GetPenColor_S2C& record);
QZROOM_API ClassEntered Read(const ClassEnter_S2C& record);
QZROOM_API BookPage Read(const SetBookCurrentPageNotify_S2C& record);
QZROOM_API OnlineCount Read(const SubClassGetOnlineUserCount_S2C& record);

} // namespace room
