#pragma once

#include "common/QZExport.h"

#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QtGlobal>

// What the bus needs of the room service's callback types: ids, the
// enumerations its callbacks carry, the speed record and the member and
// device interfaces. The room service owns them; it may move them to its own
// headers and extend the interfaces, keeping these names and representations.
// Every enumeration keeps int as its underlying type.

typedef quint64 USERID;
typedef quint64 EndpointID;
typedef quint64 COURSEID;
typedef quint64 DEVICEID;
typedef quint64 ULONGLONG;
typedef quint32 DWORD;

// Audio-video engine type.
enum EAVSDKType : int
{
    SDK_NONE = 0,
    SDK_STRELL8 = 8,
    SDK_AGORA = 12,
};

// Mode of an engine switch.
enum ESDKSwitchMode : int
{
    SDK_SWITCH_PLAIN = 0,
    SDK_SWITCH_ENTRY = 1,
    SDK_SWITCH_IN_CLASS = 2,
};

// Why a member was removed from a room; the values are the room service's.
enum ERoomKickedType : int
{
};

enum ESDKIntelliSenseType : int
{
    SDK_IS_AUTO_RECONNECT = 0,
    SDK_IS_AUTO_SWITCH = 1,
};

enum ESDKAutoResType : int
{
    SDK_AUTO_RES_SUCCEEDED = 0,
    SDK_AUTO_RES_FAILED = 1,
};

// 1 while the device-test room is in test mode, 0 when it left it.
enum ERoomType : int
{
    ROOM_TYPE_NORMAL = 0,
    ROOM_TYPE_DEVICE_TEST = 1,
};

// Kind of a whiteboard scroll position; the boards pass it on unread.
enum EWBScrollType : int
{
};

// Intelligent-sensing sub-state (open state or permission of a device).
enum EISSUBSTATE : int
{
    IS_SUB_PERMITTED = 0,
    IS_SUB_NOT_PERMITTED = 1,
    IS_SUB_OPEN = 2,
    IS_SUB_CLOSED = 3,
    IS_SUB_OPEN_LOW_VOLUME = 4,
    IS_SUB_UNKNOWN = 100,
};

// 0 the local member, any other value a remote member.
enum EISLocationState : int
{
    IS_LOCATION_LOCAL = 0,
    IS_LOCATION_REMOTE = 1,
};

// Camera and microphone state of intelligent sensing.
enum EISSTATE : int
{
    IS_STATE_NORMAL = 0,
    IS_STATE_ABNORMAL = 1,
    IS_STATE_POOR = 2,
    IS_STATE_BAD = 3,
    IS_STATE_LOW_VOLUME = 4,
    IS_STATE_UNKNOWN = 100,
};

// Face detection tip and report kinds of the local video input.
enum EFACEDETECTTYPE : int
{
};
enum EFACEDETECTREPORT : int
{
};

// Whiteboard callback kinds carried by OnWBCallBackNotify.
enum WBCallbackType : int
{
    WB_CALLBACK_RESTART_H5_BOOK = 2,
    WB_CALLBACK_VIDEO_UP = 3,
    WB_CALLBACK_VIDEO_DOWN = 4,
    WB_CALLBACK_VIDEO_OPEN = 5,
    WB_CALLBACK_VIDEO_CLOSE = 6,
};

// Audio device direction.
enum EDeviceDirect : int
{
    EDD_Input = 0,  // microphone
    EDD_Output = 1, // speaker
};

enum EDeviceType : int
{
    EDT_Camera = 1,
    EDT_Audio = 2,
};

enum ESDKReconnectState : int
{
    SDK_RECONNECTING = 0,
    SDK_RECONNECTED = 1,
    SDK_RECONNECT_FAILED = 2,
};

// One speed-monitor sample of the engine: thirteen 32-bit values in the
// engine's order (1st upstream rate, 2nd downstream rate, 5th quality, 10th
// and 13th delays in ms).
struct QZ_API SpeedMonitorEventArgsRoom
{
    qint32 values[13] = {};
};

// A member's hand state in the group rooms.
enum EHandState : int
{
    HAND_STATE_DOWN = 0,
    HAND_STATE_RAISED = 1, // waiting in the microphone queue
    HAND_STATE_ON_MIC = 2,
};

// A member's role in a course; any 32-bit value may occur.
enum EUserRole : int
{
    USER_ROLE_UNSET = -1,
};

class QZRemoteUser;

// A room member. The record part is filled once before the member is
// published; right and hand state change on the sink's thread while other
// threads read them.
class QZ_API IQZRemoteUser
{
public:
    virtual ~IQZRemoteUser() = default;
    // Copies every field of the record (null: the default record); the live
    // state stays.
    virtual void SetUserInfo(const QZRemoteUser* record) = 0;
    virtual USERID GetUID() = 0;
    virtual int GetRole() = 0;
    virtual EUserRole GetCourseRole() = 0;
    virtual int GetSex() = 0;
    virtual QString GetNickName() = 0;
    virtual QString GetRealName() = 0;
    virtual QString GetSmallImage() = 0;
    virtual int GetDeviceType() = 0;
    virtual quint64 GetClientVersion() = 0;
    virtual quint32 GetRight() = 0;
    virtual EHandState GetHandState() = 0;
    // 0 the user data as sent; 1 the user data with a "dynamic" object of
    // the live state; anything else an empty text.
    virtual QString GetUserJson(int kind) = 0;
    virtual quint64 GetRelID() = 0;
    virtual bool HasFeature(const QString& name) = 0;
    virtual bool HasFeatureEx(const QString& name) = 0;
    // A bit named in both ends set.
    virtual void ChangeRight(quint32 setBits, quint32 clearBits) = 0;
    virtual void SetHandState(EHandState state) = 0;
    virtual void SetLocalImage(const QString& path) = 0;
    virtual bool HasRaisedHand() = 0;
    virtual int GetHandUpCount() = 0;
};

// A thread-safe list of room members; positions follow the order in which
// the members were first added.
class QZ_API IQZRemoteUserList
{
public:
    virtual ~IQZRemoteUserList() = default;
    virtual bool AddUser(QSharedPointer<IQZRemoteUser> user) = 0;
    virtual bool RemoveUser(USERID uid) = 0;
    virtual void GetCount(qint32* count) = 0;
    virtual bool GetUserAt(quint32 position, QSharedPointer<IQZRemoteUser>& user) = 0;
    virtual bool FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user) = 0;
    virtual void Clear() = 0;
    virtual void Reserved(quint32, quint32, quint32) = 0;
    virtual bool UpdateUser(USERID uid, QSharedPointer<IQZRemoteUser> user) = 0;
};

// One camera, microphone or speaker of a device list; immutable once made.
class QZ_API IQZDevice
{
public:
    virtual ~IQZDevice() = default;
    // 0 microphones and cameras, 1 speakers.
    virtual int GetDirection() = 0;
    // 1 camera, 2 audio device; 0 until initialised.
    virtual int GetKind() = 0;
    virtual DEVICEID GetDeviceId() = 0;
    virtual QString GetName() = 0;
    // Copies the 16-byte device GUID; nothing for a null pointer.
    virtual void GetGuid(void* guid) = 0;
    virtual QString GetOriginDesc() = 0;
    virtual QString GetOnlyId() = 0;
    virtual quint64 GetEngineDeviceId() = 0;
    virtual quint64 GetDevHid() = 0;
    virtual bool GetDefaultFlag2() = 0;
    virtual bool IsDefault() = 0;
    virtual quint64 GetDefaultMicId() = 0;
    virtual quint64 GetDefaultSpeakerId() = 0;
};

Q_DECLARE_METATYPE(EAVSDKType)
Q_DECLARE_METATYPE(ESDKSwitchMode)
Q_DECLARE_METATYPE(ERoomKickedType)
Q_DECLARE_METATYPE(ESDKIntelliSenseType)
Q_DECLARE_METATYPE(ESDKAutoResType)
Q_DECLARE_METATYPE(ERoomType)
Q_DECLARE_METATYPE(EWBScrollType)
Q_DECLARE_METATYPE(EISSUBSTATE)
Q_DECLARE_METATYPE(EISLocationState)
Q_DECLARE_METATYPE(EISSTATE)
Q_DECLARE_METATYPE(EFACEDETECTTYPE)
Q_DECLARE_METATYPE(EFACEDETECTREPORT)
Q_DECLARE_METATYPE(WBCallbackType)
Q_DECLARE_METATYPE(EDeviceDirect)
Q_DECLARE_METATYPE(EDeviceType)
Q_DECLARE_METATYPE(ESDKReconnectState)
Q_DECLARE_METATYPE(EHandState)
Q_DECLARE_METATYPE(SpeedMonitorEventArgsRoom)
Q_DECLARE_METATYPE(QSharedPointer<IQZRemoteUser>)
Q_DECLARE_METATYPE(QSharedPointer<IQZRemoteUserList>)
Q_DECLARE_METATYPE(QSharedPointer<IQZDevice>)
Q_DECLARE_METATYPE(QList<QSharedPointer<IQZDevice>>)
Q_DECLARE_METATYPE(QVector<EAVSDKType>)
