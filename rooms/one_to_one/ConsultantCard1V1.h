#pragma once

#include <QPointer>
#include <QWidget>

class ControlStatusComboBox;
class QLabel;
class QPushButton;
class RoomContext;

// The consultant's card in the middle area ("room_middle_container_cc"):
// the member's name and role and, on the consultant's own client, the
// state drop-down. Its object name is "CC1V1Widget", by which the room
// dialog closes the drop-down when it changes its page.
class CC1V1Widget : public QWidget
{
    Q_OBJECT
public:
    CC1V1Widget(const RoomContext* context, QWidget* parent);

    // The member the card shows (its name and role from the room's list).
    void SetCCUser(quint64 uid, bool online);
    quint64 ShownUid() const { return m_uid; }
    void SetControlStatus(int state);
    void SetControlMode(int mode);
    ControlStatusComboBox* Combo() const { return m_combo; }
    QString NickName() const;
    QString RoleText() const;
    Q_INVOKABLE void HideDropList();

signals:
    void signalChangeRoomStatus(int nStatus);
    void SignalUpdateCCControlVisible(bool visible);

private:
    const RoomContext* m_context = nullptr;
    QLabel* m_nick = nullptr;
    QLabel* m_role = nullptr;
    QLabel* m_status = nullptr;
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

private:
    QPushButton* m_close = nullptr;
    QLabel* m_tip = nullptr;
};
