#pragma once

#include "VideoWall1VMv.h"

#include <QPointer>
#include <vector>

class ImageColorButton;
class QPushButton;

// The teacher's side: a group on or off the wall from its header, one user
// back from the member list, everybody off with the control bar's button;
// a user on the wall gets the microphone ("micDisabledByTeaFlag_<uid>" "0"
// and the class right cleared) and loses it on leaving the wall.
class ModelVideoWallTeacher1VMv : public ModelVideoWall1VMv
{
    Q_OBJECT
public:
    explicit ModelVideoWallTeacher1VMv(const RoomContext* context);

    void InitModel() override;
    void UnInitModel() override;
    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}
    void FinishedOnWall(IMediaManager* manager) override;
    void FinishedOffWall(IMediaManager* manager) override;

    void EnableUserMic(quint64 uid, bool enable);
    bool GetMembersByGroup(quint64 gid, std::vector<quint64>& uids) const;
    void FilterMembersInRoom(std::vector<quint64>& uids) const;
    void NotifyWallVideoChanged();

public slots:
    void slotOperateUserMic(quint64 uid, bool b_open) override;
    void OnGroupVideoWall(quint64 gid, bool b_on_wall);
    void OnBtnBackVideo(quint64 uid);
    void OnBtnAllWallVideoOffWall();
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user) override;

private:
    QPointer<ImageColorButton> m_allOffButton;
    IMediaManager* m_teacherTile = nullptr;
};

// Drags a member of the member list, or the teacher's tile, onto the wall.
class ViewVideoWallTeacher1VMv : public ViewVideoWall1VMv
{
    Q_OBJECT
public:
    explicit ViewVideoWallTeacher1VMv(const RoomContext* context);

    void RegisterNotify() override;
    void InitView() override;

public slots:
    void slotAutoBeautifyOn();
    void slotAutoBeautifyOff();
    void slotLeftButtonDownOnMemberPersonItem(quint64 uid, quintptr wid, QRect rc, QPoint globalPoint);
    void slotMouseMoveMemberPerson(QPoint globalPoint);
    void slotLeftButtonUpMemberPerson();
    void slotShowPersonControlPanel(int, QPoint, quint64, bool);
    void slotLeftButtonDown(QPoint globalPoint);
    void slotMouseMove(QPoint globalPoint);
    void slotLeftButtonUp();
    void slotVideoMoveOver(qulonglong, QPoint) {}

private:
    ModelVideoWall1VMv* WallModel() const;

    QPointer<QPushButton> m_beautifyOn;
    QPointer<QPushButton> m_beautifyOff;
};
