#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/RoomDelegate.h"
#include "widgets/ImageColorButton.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>

class IQZGroup;
class RoomMembers;

// A teacher role (1, 4, 6, 7, 126) in a uid's top byte, or the course's
// teacher: the writers whose class data on microphones counts.

// The student's own microphone. A click switches it (the class entry
// "micDisabledByMeFlag_<uid>", the audio input, the button's picture and
// tip, the class right 1 while closed); the teacher's lock
// "micDisabledByTeaFlag_<uid>" closes it and turns clicks into a notice,
// its release "0" opens it. Only a lock written by a teacher counts. The
// microphone starts closed and locked until the teacher's release comes.
//
// Threads: GUI thread.
class ModelMicStudentMe1VMv : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelMicStudentMe1VMv(const RoomContext* context) : RoomModelDelegate(context) {}

    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;
};

class ViewMicStudentMe1VMv : public RoomViewDelegate
{
    Q_OBJECT
public:
    // The room service's special levels of the microphone input.
    static constexpr int kInputOn = 0x7EFFFFFF;
    static constexpr int kInputOff = 0x7EFFFFFE;
    static constexpr int kUnmute = 0x7FFFFFFE;
    static constexpr int kMute = 0x7FFFFFFF;
    static constexpr int kNoticeMs = 3000;

    explicit ViewMicStudentMe1VMv(const RoomContext* context);

    void InitView() override;

    void EnableMicrophone(bool enable);
    void SetMicDisabledByTeacher(bool locked);
    bool IsMicrophoneOpen() const { return m_open; }
    bool IsLockedByTeacher() const { return m_locked; }
    ImageColorButton* Button() const { return m_button; }

signals:
    void EnableMicrophoneIFunction(USERID uid, bool enable);

public slots:
    void OnBtnMicrophone();
    void slotOperateUserMic(qulonglong uid, bool b_open);

private:
    QPointer<ImageColorButton> m_button;
    bool m_open = false;
    RoomMembers* m_members = nullptr;
    bool m_locked = true;
};

// The teacher's mute-all: every group muted ("groupMuteFlag_<gid>" = "1"),
// every group member and every student ever in the room locked
// ("micDisabledByTeaFlag_<uid>" = "1", once each, in ascending uid order),
// a toast, then "classMuteFlag" = "0".
class ModelMuteAll1VMv : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelMuteAll1VMv(const RoomContext* context) : RoomModelDelegate(context) {}
};

class ViewMuteAll1VMv : public RoomViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kToastMs = 3000;

    explicit ViewMuteAll1VMv(const RoomContext* context);

    void InitView() override;
    // The course's groups, or its virtual group when it has none; false
    // without a course.
    bool GetRoomGroupMembers(QList<QSharedPointer<IQZGroup>>& groups) const;
    ImageColorButton* Button() const { return m_button; }

signals:
    void EnableGroupMicrophoneIFunction(USERID id_group, bool enable);
    void EnableMicrophoneIFunction(USERID uid, bool enable);

public slots:
    void OnBtnAllMicMute();

private:
    QPointer<ImageColorButton> m_button;
    RoomMembers* m_members = nullptr;
};
