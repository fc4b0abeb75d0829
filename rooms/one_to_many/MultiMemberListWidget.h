#pragma once

#include "MultiMemberListItemWidget.h"
#include "bus/ServiceTypes.h"

#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>
#include <map>
#include <vector>

class IQZCourse;
class IQZGroup;
class IQZRemoteUser;
class IQZUser;
class QListWidget;
class RoomContext;

// The class by groups: one row per group of the course (or one row of its
// virtual group when it has none), and an ungrouped row at the end for
// students who enter without a tile. It hears entries, leaves and
// microphone volumes on the bus; states for a uid without a tile wait
// until its tile comes.
//
// Threads: GUI thread.
class MultiMemberListWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int rowCount READ RowCount)
    Q_PROPERTY(QStringList shownRows READ ShownRows)
public:
    static constexpr qulonglong kUngroupedId = ~0ULL;
    static constexpr int kDefaultWidth = 276;

    struct MemberRow
    {
        qulonglong gid = 0;
        MultiMemberListItemWidget* row = nullptr;
    };
    struct PendingMemberState
    {
        bool mic_open = false;
        bool on_video_wall = false;
        bool hand_up = false;
        QString head_icon;
        int star_count = 0;
        QRgb pen_color = 0;
    };

    explicit MultiMemberListWidget(QWidget* parent = nullptr);
    ~MultiMemberListWidget() override;

    void InitMemberList(const RoomContext* context);
    void SetUserMicState(qulonglong uid, bool open);
    void SetMicDisabledByTeacher(qulonglong uid, bool closed);
    void SetGroupMicState(qulonglong gid, bool open);
    void SetUserPenColor(qulonglong uid, QRgb colour);
    void SetUserVideoWallState(qulonglong uid, bool onWall);
    void SetHandUpState(qulonglong uid, bool up);
    void SetUserHeadIcon(qulonglong uid, const QString& path);
    void SetUserStarCount(qulonglong uid, int count);
    void GetUserStarRect(qulonglong uid, QRect& rect) const;
    void GetGroupStarRect(qulonglong gid, QRect& rect) const;
    bool IsUserInGroup(qulonglong uid, qulonglong gid) const;
    void SetStarCounts(const QList<QPair<qulonglong, int>>& groups,
                       const QList<QPair<qulonglong, int>>& members);
    void GetPersonWidthAndItemHeight(int mode, int count, int& width, int& height) const;

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // "<gid> <name>: <uid>+ <uid>-" per row, + for a member in class
    // (tests and the harness).
    QStringList ShownRows() const;
    const std::vector<MemberRow>& Rows() const { return m_rows; }
    MultiMemberListItemWidget* RowOf(qulonglong gid) const;
    MultiMemberListItemWidget* RowShowing(qulonglong uid) const;
    // Null until the first row.
    QListWidget* List() const { return m_list; }
    const std::map<qulonglong, PendingMemberState>& Pending() const { return m_pending; }

public slots:
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    void OnAudioData(USERID uid, int volume, int nActive);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void InitUI();
    QListWidget* MakeList();
    void ConnectBroadcastSignals(bool connect);
    QList<MemberPersonInfo> CollectGroupMembers(const QSharedPointer<IQZGroup>& group) const;
    void AddGroupRow(qulonglong gid, const QString& name, bool micOpen, int starCount,
                     const QList<MemberPersonInfo>& records, int columns, int width, int height);
    void AddVirtualGroupRow(qulonglong gid, const QList<MemberPersonInfo>& records, int columns, int width,
                            int height);
    MultiMemberListItemWidget* AppendRow(int showHeader, qulonglong gid, const QString& name, bool micOpen,
                                         int starCount, int columns, int width, int height);
    void HandleUserEnterMsg(const QSharedPointer<IQZRemoteUser>& user);
    void AddEnteredUser(qulonglong uid, const QString& name);
    void HandleUserLeaveMsg(const QSharedPointer<IQZRemoteUser>& user);
    void RemoveLeftUser(qulonglong uid);
    void ScheduleUngroupedFit(bool exact);
    void FitUngroupedRow();
    void SetUserAudioVolume(qulonglong uid, int volume);
    static bool IsUngrouped(qulonglong gid);
    qulonglong LocalUid() const;

    QListWidget* m_list = nullptr;
    const RoomContext* m_context = nullptr;
    const IQZUser* m_user = nullptr;
    const IQZCourse* m_course = nullptr;
    bool m_teacherView = false;
    std::vector<MemberRow> m_rows;
    std::map<qulonglong, PendingMemberState> m_pending;
    std::map<qulonglong, bool> m_teacherClosed;
    bool m_fitQueued = false;
    bool m_fitExact = false; // a leave: the height follows the count down too
};
