#pragma once

#include "MultiMemberListWidget.h"
#include "PersonControlPanelWnd.h"
#include "imora/IClassMgr.h"
#include "room_ui/RoomDelegate.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>

class IQZGroup;
class ViewMultiMember1VMv;

// The member list's class data: the teacher's group and member
// microphones ("groupMuteFlag_<gid>", "micDisabledByTeaFlag_<uid>", with
// the class right 1), and what every client reads back into its list: the
// locks, the students' own microphones, raised hands and pen colours. Each
// entry counts only from its writer: the locks from a teacher, a student's
// own entries from that student. The pen colour the class service gives
// the signed-in user goes out as its "penColor_<uid>".
//
// Threads: GUI thread.
class ModelMultiMember1VMv : public RoomModelDelegate, public IClassSink
{
    Q_OBJECT
public:
    // How a member's microphone was switched (the event log's action).
    enum class MicTrigger
    {
        OneMember,
        WholeGroup,
    };

    explicit ModelMultiMember1VMv(const RoomContext* context);

    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterConsistentStorageHandle() override;
    int OnGetPenColorNotify(const GetPenColor_S2C* record) override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;

    void InitUserRight(bool skipMic, bool skipVideo);
    bool GetRoomGroupMembers(QList<QSharedPointer<IQZGroup>>& groups, bool& virtualGroup) const;
    void InitGroupMembersRight(const QSharedPointer<IQZGroup>& group, bool skipMic, bool skipVideo);
    void EnableGroupMic(quint64 gid, bool enable);
    void EnableGroupMembersMic(const QSharedPointer<IQZGroup>& group, bool enable);
    void EnableUserMic(quint64 uid, bool enable, MicTrigger trigger);
    ViewMultiMember1VMv* GetMultiMemberView() const;

signals:
    void signalUpdateMicState(qulonglong uid, bool b_enable);
    void signalUserHandup(qulonglong uid, bool b_enable);

public slots:
    void slotEnableMic(qulonglong uid, bool b_enable);
    void slotUpdateMicState(qulonglong uid, bool b_enable);
    void slotUpdateGroupMicState(qulonglong gid, bool b_enable);

private:
    void OnCSHandUp(const QString& key, const QString& value);
    void OnCSGroupMuteFlag(const QString& key, const QString& value);
    void OnCSDisableMicByTea(const QString& key, const QString& value);
    void OnCSDisableMicByMe(const QString& key, const QString& value);
    void OnCSPenColor(const QString& key, const QString& value);
};

// Finds the member list in the room dialog, fills it, and passes the
// model's states on to it. It owns the person panel the teacher opens on a
// tile: one at a time, beside the tile (to its left near the room's right
// edge), gone when the mouse leaves the tile for anywhere but the panel.
class ViewMultiMember1VMv : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewMultiMember1VMv(const RoomContext* context);
    ~ViewMultiMember1VMv() override;

    void InitView() override;
    void DestroyAllWnd() override;
    PersonControlPanelWnd* Panel() const { return m_panel; }

    void SetGroupMicState(quint64 gid, bool open);
    void SetUserMicState(quint64 uid, bool open);
    void SetUserPenColor(quint64 uid, QRgb colour);
    void SetMicDisabledByTeacher(quint64 uid, bool closed);
    MultiMemberListWidget* MemberList() const { return m_list; }

signals:
    void signalGetWallVideoStarPos(qulonglong uid, QRect& rect_star);

public slots:
    void slotEnableGroupMic(qulonglong gid, bool b_enable);
    void slotGetUserListStarPos(qulonglong uid, QRect& rect_star);
    void slotGetGroupStarPos(qulonglong gid, QRect& rect_star);
    void slotUpdateUserWallVideoState(qulonglong uid, bool b_on_wall);
    void slotUpdateHandUpState(qulonglong uid, bool b_handup);
    void slotShowPersonControlPanel(int window_height, QPoint topLeft, qulonglong uid, bool b_open_mic);
    void slotDestroyControlPanel();
    void slotCloseControlPanel();

private:
    MultiMemberListWidget* FindMemberList() const;
    void PlaceControlPanel(int width, QPoint& topLeft, QString& picture, int& side) const;
    void DestroyControlPanel();

    QPointer<MultiMemberListWidget> m_list;
    QPointer<PersonControlPanelWnd> m_panel;
};
