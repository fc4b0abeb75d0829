#pragma once

#include "bus/ServiceTypes.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <string>

class ImageCheckBox;
class ImageColorButton;
class QLabel;
class QTimer;

// One member as the member list shows it; copied into each tile.
struct MemberPersonInfo
{
    USERID uid = 0;
    std::string name;      // UTF-8
    std::string head_icon; // local file path, UTF-8
    bool in_class = false;
    int star_count = 0;
    bool mic_open = false;
    bool on_video_wall = false;
};

// The bar above a group's tiles: the title, the whole group's wall and
// microphone toggles, its star button and star count. It talks only
// through RoomBridge; only the teacher's view offers the controls.
//
// Threads: GUI thread.
class MultiMemberGroupHeaderWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int starCount READ StarCount)
    Q_PROPERTY(bool groupMicOpen READ IsGroupMicOpen)
public:
    static constexpr int kHeight = 24;
    static constexpr int kNoticeMs = 2000;

    explicit MultiMemberGroupHeaderWidget(QWidget* parent = nullptr);

    void SetGroupInfo(bool teacherView, qulonglong gid, const QString& groupName, bool groupMicOpen,
                      int starCount);
    void SetGroupMicOpen(bool open);
    void GetGroupStarRect(QRect& rect) const;
    void SetGroupStarCount(int count);

    int StarCount() const { return m_starCount; }
    bool IsGroupMicOpen() const { return m_groupMicOpen; }
    qulonglong GroupId() const { return m_gid; }
    QLabel* NameLabel() const { return m_nameLabel; }
    QLabel* StarCountLabel() const { return m_starLabel; }
    ImageCheckBox* WallToggle() const { return m_wallToggle; }
    ImageCheckBox* MicToggle() const { return m_micToggle; }
    ImageColorButton* StarButton() const { return m_starButton; }

signals:
    void signalEnableGroupMic(qulonglong gid, bool b_enable);
    void signalGroupVideoWall(qulonglong gid, bool b_on_wall);
    void signalIsHaveUserInClass(bool& b_have_user_in_clss);
    void signalSengGroupStar(qulonglong gid);

protected slots:
    void slotGroupVideoWallStateChanged(int state);
    void slotGroupMicStateChanged(int state);
    void slotSendGroupStar();
    void slotAddGroupStarCount(qulonglong gid, int add_count);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void InitUI();
    void SetGroupName(const QString& text);
    QString Title() const;
    void UpdateMicToolTip();
    void ShowRefusal(QWidget* anchor);

    QLabel* m_nameLabel = nullptr;
    ImageCheckBox* m_wallToggle = nullptr;
    ImageCheckBox* m_micToggle = nullptr;
    ImageColorButton* m_starButton = nullptr;
    QLabel* m_starLabel = nullptr;
    bool m_teacherView = false;
    qulonglong m_gid = 0;
    QString m_groupName;
    int m_starCount = 0;
    bool m_groupMicOpen = false;
};

// The tile of one member, drawn in a 74 x 96 design space scaled to its
// display width: head (picture, initial on a disc or the offline head),
// name, star badge, hand-up mark, microphone pulse and, for the teacher,
// the back-video mark of a member on the wall. The teacher presses to drag
// onto the wall, clicks to open the person panel, and releases over a
// wall member to take it off.
//
// Threads: GUI thread.
class MultiMemberListItemPersonWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qulonglong member READ Uid)
    Q_PROPERTY(bool inClass READ IsInClass)
    Q_PROPERTY(bool micOpen READ IsMicOpen)
    Q_PROPERTY(bool onWall READ IsOnWall)
    Q_PROPERTY(bool handUp READ IsHandUp)
    Q_PROPERTY(int starCount READ StarCount)
public:
    static constexpr int kDesignWidth = 74;
    static constexpr int kDesignHeight = 96;
    static constexpr int kHandUpMs = 5000;
    static constexpr QRgb kDefaultPen = 0xFE8114;

    explicit MultiMemberListItemPersonWidget(int displayWidth, QWidget* parent = nullptr);

    void SetPersonInfo(bool teacherView, qulonglong localUid, const MemberPersonInfo& member);
    void SetPersonHeadIcon(const QString& path);
    void SetMicState(bool open);
    void SetPenColor(QRgb colour);
    bool GetStarRect(QRect& rect) const;
    void SetStarCount(int count);
    void SetVideoWallState(bool onWall);
    void SetHandUpState(bool up);
    void SetOnline();
    void SetOffline();
    void SetAudioVolume(int volume);

    qulonglong Uid() const { return m_member.uid; }
    bool IsInClass() const { return m_member.in_class; }
    bool IsMicOpen() const { return m_member.mic_open; }
    bool IsOnWall() const { return m_member.on_video_wall; }
    bool IsHandUp() const { return m_handUp; }
    int StarCount() const { return m_member.star_count; }
    int PulseFrame() const { return m_pulseFrame; }
    int DisplayWidth() const { return m_displayWidth; }
    QRgb PenColor() const { return m_penColor; }
    bool HasHeadPicture() const { return !m_head.isNull(); }
    bool IsHandUpTimerActive() const;
    const MemberPersonInfo& Member() const { return m_member; }

signals:
    void signalLeftButtonDownOnMemberPersonItem(USERID uid, quintptr wid, QRect rc, QPoint globalPoint);
    void signalMouseMove(QPoint globalPoint);
    void signalLeftButtonUp(QPoint globalPoint);
    void signalBackVideo(qulonglong uid);
    void signalShowPersonControlPanel(int window_height, QPoint topLeft, qulonglong uid, bool b_open_mic);
    void signalDestroyPanel();

protected slots:
    void slotHandupTimeout();
    void slotAddPersonStar(qulonglong uid, int add_count);
    void slotSetHandUpState(qulonglong uid, bool b_hand_up);
    void slotGetUserStarNum(qulonglong uid, int& i_star_num);
    void slotUpdateMicState(qulonglong uid, bool b_open);
    void slotUpdateWallState(qulonglong uid, bool b_on_wall);
    void slotIsUserInClass(qulonglong uid, bool& b_enter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void InitUI();
    QPoint MapToGlobalScaled(const QPoint& design) const;
    void DrawHead(QPainter& painter);
    void DrawBackVideo(QPainter& painter);
    void DrawHandUp(QPainter& painter);
    void DrawAudioPulse(QPainter& painter);
    void DrawStar(QPainter& painter);
    void DrawName(QPainter& painter);
    static void DrawPixmapInRect(QPainter& painter, const QRectF& target, const QPixmap& picture,
                                 const QRectF& part);
    static QString Folder();

    bool m_teacherView = false;
    int m_displayWidth = kDesignWidth;
    int m_displayHeight = 0;
    bool m_hovered = false;
    QPixmap m_hoverBackground;
    bool m_localUser = false;
    QPixmap m_head;
    QRect m_headRect;
    QPixmap m_offlineHead;
    QPixmap m_headFrame;
    QPixmap m_localRing;
    bool m_handUp = false;
    QTimer* m_handUpTimer = nullptr;
    int m_pulseFrame = 0;
    int m_pulseFrameCount = 5;
    QRect m_starRect;
    QRect m_nameRect;
    MemberPersonInfo m_member;
    qulonglong m_localUid = 0;
    QRgb m_penColor = kDefaultPen;
};
