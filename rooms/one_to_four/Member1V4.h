#pragma once

#include "bus/ServiceTypes.h"
#include "classrules/ClassRules.h"
#include "room_ui/RoomDelegate.h"

#include <QList>
#include <QPointer>
#include <QSet>

class IMediaManager;
#include "widgets/ImageColorButton.h"

// The student tiles of the strip: the model starts each student's media in
// the tile "student_<uid>" once, and after a successful engine switch takes
// it again (the own video reopened, another's subscribed; the teacher's
// controls back on every student tile).
//
// Threads: GUI thread.
class ModelMember1V4 : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelMember1V4(const RoomContext* context) : RoomModelDelegate(context) {}

    void InitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }

    const QList<QPointer<IMediaManager>>& Tiles() const { return m_tiles; }

public slots:
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long result);

protected:
    void RestoreMemberMedia(IMediaManager* manager);

    QList<QPointer<IMediaManager>> m_tiles;
};

class ViewMember1V4 : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewMember1V4(const RoomContext* context) : RoomViewDelegate(context) {}
};

// The teacher's: the microphone and camera buttons of a student's tile
// become the class flags "micDisabledByTeaFlag_<uid>" and
// "videoDisabledFlag_<uid>" ("1" closed, "0" opened), all students at once
// with the mute-all button; every key written is removed when the teacher
// leaves.
class ModelMemberTeacher1V4 : public ModelMember1V4
{
    Q_OBJECT
public:
    explicit ModelMemberTeacher1V4(const RoomContext* context) : ModelMember1V4(context) {}

    void InitModel() override;
    void UnInitModel() override;

    void OpenAllMicrophone();
    void CloseAllMicrophone();
    const QSet<QString>& WrittenKeys() const { return m_written; }

public slots:
    void SlotOpenUserMicrophone(quint64 uid);
    void SlotCloseUserMicrophone(quint64 uid);
    void SlotOpenUserVideo(quint64 uid);
    void SlotCloseUserVideo(quint64 uid);

private:
    void WriteFlag(classrules::ClassKey flag, quint64 uid, bool closed);

    QSet<QString> m_written;
};

class ViewMemberTeacher1V4 : public ViewMember1V4
{
    Q_OBJECT
public:
    explicit ViewMemberTeacher1V4(const RoomContext* context) : ViewMember1V4(context) {}

    void InitView() override;
    void UpdateMuteAllButtonUI();
    bool IsAllMuted() const { return m_allMuted; }

public slots:
    void OnBtnAllMicrophone();

private:
    QPointer<ImageColorButton> m_muteAll;
    bool m_allMuted = false;
};
