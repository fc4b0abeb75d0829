#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

// One class member's device and network state as its device-status text
// reports it, with the derived abnormal flag, and the ordered list of these
// records that the intellisense state manager keeps.
//
// Threads: plain data; used on the GUI thread.

// 100 in any state field means "not reported".
constexpr qint32 kIntelliSenseUnknown = 100;

struct IntelliSenseMic
{
    qint32 right = kIntelliSenseUnknown;
    qint32 isOpen = kIntelliSenseUnknown;
    qint32 dataState = kIntelliSenseUnknown;
    qint32 reserved = kIntelliSenseUnknown;
};

struct IntelliSenseCamera
{
    qint32 right = kIntelliSenseUnknown;
    qint32 isOpen = kIntelliSenseUnknown;
    qint32 dataState = kIntelliSenseUnknown;
};

struct IntelliSenseSpeaker
{
    qint32 isOpen = kIntelliSenseUnknown;
    qint32 dataState = kIntelliSenseUnknown;
};

struct IntelliSenseHardware
{
    qint32 cpu = kIntelliSenseUnknown;
    qint32 memory = kIntelliSenseUnknown;
};

struct IntelliSenseNet
{
    qint32 uplinkPacketLoss = kIntelliSenseUnknown;
    qint32 downlinkPacketLoss = kIntelliSenseUnknown;
    qint32 remoteCameraState = kIntelliSenseUnknown;
    qint32 remoteMicState = kIntelliSenseUnknown;
    qint32 audioDelay = kIntelliSenseUnknown;
    qint32 netDataState = kIntelliSenseUnknown;
    qint32 reserved[3] = {kIntelliSenseUnknown, kIntelliSenseUnknown, kIntelliSenseUnknown};
};

class QZUIROOM_API QZIntelliSense
{
public:
    // Fills the record from one member's JSON text. False for an empty or
    // unreadable text, a missing "uid", or a missing group ("mic",
    // "camera", "hardware", "net", "speaker"); values are read only when all
    // five groups are there. The abnormal flag is derived whenever the uid
    // was read, so a record missing a group counts as abnormal through its
    // unreported values.
    bool Parse(const QString& text, bool isSelf, bool isTeacher, int classStyle);

    quint64 GetUid() const { return m_uid; }
    int GetAbnormal() const { return m_abnormal; }
    const IntelliSenseMic& GetMic() const { return m_mic; }
    const IntelliSenseCamera& GetCamera() const { return m_camera; }
    const IntelliSenseSpeaker& GetSpeaker() const { return m_speaker; }
    const IntelliSenseHardware& GetHardware() const { return m_hardware; }
    const IntelliSenseNet& GetNet() const { return m_net; }

private:
    bool DeviceAbnormal() const;
    bool FullAbnormal() const;

    IntelliSenseMic m_mic;
    IntelliSenseCamera m_camera;
    IntelliSenseSpeaker m_speaker;
    IntelliSenseHardware m_hardware;
    IntelliSenseNet m_net;
    quint64 m_uid = 0;
    int m_abnormal = 0;
    bool m_isSelf = false;
    bool m_isTeacher = false;
    int m_classStyle = -1;
};

class QZUIROOM_API IntelliSenseList
{
public:
    int Count() const { return static_cast<int>(m_records.size()); }
    void At(int index, std::shared_ptr<QZIntelliSense>* out) const;
    // Appends for -1 or an index at or past the end.
    bool Insert(const std::shared_ptr<QZIntelliSense>& record, int index);
    // The last record with that id.
    void Find(quint64 uid, std::shared_ptr<QZIntelliSense>* out) const;
    // Drops the first record with that id.
    void Remove(quint64 uid);
    void Clear() { m_records.clear(); }

    void SetOwnId(quint64 uid) { m_ownId = uid; }
    void SetTeacherId(quint64 uid) { m_teacherId = uid; }
    void SetOwnRole(int role) { m_ownRole = role; }
    void SetClassStyle(int style) { m_classStyle = style; }
    quint64 GetOwnId() const { return m_ownId; }
    quint64 GetTeacherId() const { return m_teacherId; }

    // Whether the current user must be warned: in the small-group and
    // lecture styles only the own and the teacher's records count (course
    // consultants and observers are never warned); elsewhere any record.
    bool AnyAbnormal() const;

private:
    std::vector<std::shared_ptr<QZIntelliSense>> m_records;
    quint64 m_ownId = 0;
    quint64 m_teacherId = 0;
    int m_ownRole = 3;
    int m_classStyle = -1;
};
