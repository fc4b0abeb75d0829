#pragma once

#include "MultiMemberWidgets.h"

#include <QList>
#include <QWidget>
#include <map>
#include <vector>

class QGridLayout;
class QSpacerItem;

// One row of the member list: a group's header, a separator and its tiles,
// or only tiles for the members without a group. Tiles fill a grid of a
// fixed column count row by row without gaps; a filler takes the rest of a
// partly filled last grid row.
//
// Threads: GUI thread.
class MultiMemberListItemWidget : public QWidget
{
    Q_OBJECT
public:
    MultiMemberListItemWidget(int showHeader, int columns, int personWidth, int personAreaHeight,
                              QWidget* parent = nullptr);

    void SetGroupInfo(bool teacherView, qulonglong gid, const QString& groupName, bool groupMicOpen,
                      int starCount);
    void SetPersonList(qulonglong localUid, const QList<MemberPersonInfo>& members);
    void AddPerson(qulonglong localUid, const MemberPersonInfo& member);
    void RemoveUser(qulonglong uid);
    bool HasUser(qulonglong uid) const;
    int GetUserCount() const;
    void SetUserOnline(qulonglong uid);
    void SetUserOffline(qulonglong uid);
    void SetUserMicState(qulonglong uid, bool open);
    void SetUserPenColor(qulonglong uid, QRgb colour);
    void SetUserStarCount(qulonglong uid, int count);
    void SetUserAudioVolume(qulonglong uid, int volume);
    bool GetUserStarRect(qulonglong uid, QRect& rect) const;
    void SetUserVideoWallState(qulonglong uid, bool onWall);
    void SetHandUpState(qulonglong uid, bool up);
    void SetUserHeadIcon(qulonglong uid, const QString& path);
    void SetGroupMicState(bool open);
    void SetGroupStarCount(int count);
    void GetGroupStarRect(QRect& rect) const;
    void SetPersonAreaHeight(int height);

    qulonglong GroupId() const { return m_gid; }
    const QString& GroupName() const { return m_groupName; }
    MultiMemberGroupHeaderWidget* Header() const { return m_header; }
    MultiMemberListItemPersonWidget* Tile(qulonglong uid) const;
    // Tiles in grid order; the filler's grid position (-1 without one).
    const std::vector<MultiMemberListItemPersonWidget*>& Tiles() const { return m_ordered; }
    int FillerIndex() const { return m_fillerIndex; }
    QGridLayout* Grid() const { return m_grid; }
    QSpacerItem* Filler() const { return m_filler; }
    int PersonAreaHeight() const { return m_personAreaHeight; }

public slots:
    void slotIsHaveUserInClass(bool& b_have_user_in_class);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void InitUI();
    bool BaseVerify() const;
    void RemoveLayoutItemAt(int index);
    void AddTile(MultiMemberListItemPersonWidget* tile, int row, int column);
    void PlaceFiller(int position);
    MultiMemberListItemPersonWidget* MakeTile(qulonglong localUid, const MemberPersonInfo& member);

    MultiMemberGroupHeaderWidget* m_header = nullptr;
    QWidget* m_container = nullptr;
    QGridLayout* m_grid = nullptr;
    QSpacerItem* m_filler = nullptr;
    int m_fillerIndex = -1;
    int m_showHeader = 0;
    bool m_teacherView = false;
    qulonglong m_gid = 0;
    QString m_groupName;
    bool m_groupMicOpen = false;
    std::map<qulonglong, MultiMemberListItemPersonWidget*> m_byUid;
    std::vector<MultiMemberListItemPersonWidget*> m_ordered;
    int m_personWidth = 0;
    int m_personAreaHeight = 0;
    int m_columns = 1;
};
