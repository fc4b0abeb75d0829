#pragma once

#include "bus/ServiceTypes.h"
#include "classrules/ClassRules.h"

#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

class ControlStatusComboBox;
class QLabel;
class QPushButton;
class RoomContext;
class VolumePulse;

// The head picture of the consultant's card with its online or offline
// flag over the lower right corner.
class HeadStatusWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int headStatus READ Status)
public:
    explicit HeadStatusWidget(QWidget* parent);
    // 0 online, 1 offline; any other value changes nothing.
    void SetStatus(int status);
    int Status() const { return m_status; }

private:
    QLabel* m_head = nullptr;
    QLabel* m_flag = nullptr;
    int m_status = -1;
};

// The consultant's card in the middle area ("room_middle_container_cc"):
// the shown member's head, name, role and voice level and, on the
// consultant's own client, the state drop-down. Students, teachers and
// members of course role 192 see a consultant (course role 64 or 65) only
// while it is not hidden (right bit 8); the consultant sees its own card,
// offline while hidden. Its object name is "CC1V1Widget", by which the
// room dialog closes the drop-down when it changes its page.
class CC1V1Widget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(quint64 shownUid READ ShownUid)
    Q_PROPERTY(QString nickName READ NickName)
    Q_PROPERTY(QString roleText READ RoleText)
    Q_PROPERTY(int headStatus READ HeadStatus)
    Q_PROPERTY(int volumeLevel READ VolumeLevel)
public:
    static constexpr quint32 kHiddenRight = 8;

    CC1V1Widget(const RoomContext* context, QWidget* parent);

    // The member the card shows (its name and role from the room's list);
    // uid 0 shows nobody.
    void SetCCUser(quint64 uid, bool online);
    quint64 ShownUid() const { return m_uid; }
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user);
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> user);
    void OnUserRightChanged(QSharedPointer<IQZRemoteUser> user);
    void SetVolumePulse(quint64 uid, int volume);
    void SetVolumePulseVisible(bool visible);
    void SetControlStatus(int state);
    void SetControlMode(int mode);
    ControlStatusComboBox* Combo() const { return m_combo; }
    VolumePulse* Pulse() const { return m_pulse; }
    QString NickName() const;
    QString RoleText() const;
    int HeadStatus() const;
    int VolumeLevel() const;
    Q_INVOKABLE void HideDropList();

signals:
    void signalChangeRoomStatus(int nStatus);
    void SignalUpdateCCControlVisible(bool visible);

private:
    bool SeesConsultants() const;
    static bool IsConsultantRole(int role) { return roles::IsConsultantRole(role); }
    static bool IsHidden(const QSharedPointer<IQZRemoteUser>& user);

    const RoomContext* m_context = nullptr;
    HeadStatusWidget* m_head = nullptr;
    QLabel* m_nick = nullptr;
    QLabel* m_role = nullptr;
    VolumePulse* m_pulse = nullptr;
    ControlStatusComboBox* m_combo = nullptr;
    quint64 m_uid = 0;
};

// The bubble that tells the controller the class may now be taken over.
class BubbleTipWnd : public QWidget
{
    Q_OBJECT
public:
    explicit BubbleTipWnd(QWidget* parent);
    QString TipText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_close = nullptr;
    QLabel* m_tip = nullptr;
};
