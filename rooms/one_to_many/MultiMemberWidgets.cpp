/*
 * Builds the two parts of a member row: the group header with its toggles and star button, and the
 * painted tile of one student. Both reach the rest of the room through RoomBridge: their own
 * signals are relayed to it in the constructors, and its broadcasts come back to be filtered by
 * gid or uid. SetGroupInfo and SetPersonInfo supply those ids, so they have to run before a
 * broadcast can match. A tile keeps its state in m_member, the setters change it, and paintEvent
 * draws from it. Painting also records the head, star and name rectangles in design coordinates,
 * which the mouse, tooltip and star-position code later map to the screen.
 */
#include "MultiMemberWidgets.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "room_ui/RoomBridge.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"
#include "widgets/Toast.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>
#include <map>

namespace {

// The context is fixed, so the tile's strings would be looked up under the header's name too. When
// no translation is loaded, translate() hands back the key itself.
QString Tr(const char* key)
{
    return QCoreApplication::translate("MultiMemberGroupHeaderWidget", key);
}

QString MemberListFolder()
{
    return IniManager::GetImageResFolderPath() + QStringLiteral("/room/1VMv/memberlist");
}

// The tile's text font at a pixel size, made once per kind (GUI thread):
// a font made per paint was looked up among the system's fonts again.
const QFont& TileFont(int pixelSize, bool bold)
{
    // The callers get a reference into this map. That holds because std::map never moves its
    // elements on insert; a container that rehashes or reallocates would leave DrawName with a
    // dangling font.
    static std::map<std::pair<int, bool>, QFont> fonts;
    auto found = fonts.find({pixelSize, bold});
    if (found == fonts.end()) {
        QFont font(QStringLiteral("Microsoft Yahei"));
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        found = fonts.emplace(std::make_pair(pixelSize, bold), font).first;
    }
    return found->second;
}

// A tile's pictures, read once per path and shared by every tile (GUI
// thread): a read per tile cost four file lookups per entering member.
QPixmap SharedPicture(const QString& path)
{
    static QHash<QString, QPixmap> pictures;
    auto found = pictures.find(path);
    if (found == pictures.end()) {
        QPixmap picture;
        picture.load(path);
        // The result is stored even when load() failed, so a missing file becomes a null pixmap
        // that is not read again until the program restarts. DrawPixmapInRect skips such pictures.
        found = pictures.insert(path, picture);
    }
    return found.value();
}

} // namespace

// ------------------------------------------------------------ the header

MultiMemberGroupHeaderWidget::MultiMemberGroupHeaderWidget(QWidget* parent) : QWidget(parent)
{
    // Signals connected to signals: whoever listens on the bridge hears every header without
    // knowing it. Qt drops these connections when the header is destroyed, so there is no matching
    // disconnect.
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalAddGroupStar, this,
            &MultiMemberGroupHeaderWidget::slotAddGroupStarCount);
    connect(this, &MultiMemberGroupHeaderWidget::signalGroupVideoWall, bridge,
            &RoomBridge::signalGroupVideoWall);
    connect(this, &MultiMemberGroupHeaderWidget::signalEnableGroupMic, bridge,
            &RoomBridge::signalOperateGroupMic);
    connect(this, &MultiMemberGroupHeaderWidget::signalSengGroupStar, bridge,
            &RoomBridge::signalSendGroupStar);
    InitUI();
}

void MultiMemberGroupHeaderWidget::InitUI()
{
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);

    m_nameLabel = new QLabel(this);
    m_nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_nameLabel->setObjectName(QStringLiteral("label_group_name_"));
    m_nameLabel->setStyleSheet(
        QStringLiteral("#label_group_name_{font-size:13px;font-family:\"微软雅黑\";color:rgb(51,51,51);}"));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Group names come from the back end: never markup.
    m_nameLabel->setTextFormat(Qt::PlainText);
    row->addWidget(m_nameLabel, 0);

    const QString folder = MemberListFolder();
    m_wallToggle = new ImageCheckBox(this);
    m_wallToggle->setObjectName(QStringLiteral("group_wall_toggle"));
    m_wallToggle->setFixedSize(16, 16);
    m_wallToggle->SetNormalImage(folder + QStringLiteral("/groupwall3.png"), QRect(0, 0, 16, 16), true,
                                 QRect(16, 0, 16, 16), false, QRect(), false, QRect());
    m_wallToggle->SetCheckedImage(folder + QStringLiteral("/groupwall4.png"), QRect(0, 0, 16, 16), true,
                                  QRect(16, 0, 16, 16), false, QRect(), false, QRect());
    m_wallToggle->setToolTip(Tr("#TIP_GROUP_ON_WALLL"));
    // stateChanged fires for setChecked() calls from code as well as for clicks, so changing a
    // toggle in code runs the slot and sends its signal to the bridge.
    connect(m_wallToggle, &QCheckBox::stateChanged, this,
            &MultiMemberGroupHeaderWidget::slotGroupVideoWallStateChanged);
    row->addWidget(m_wallToggle);

    m_micToggle = new ImageCheckBox(this);
    m_micToggle->setObjectName(QStringLiteral("group_mic_toggle"));
    m_micToggle->setFixedSize(15, 16);
    m_micToggle->SetNormalImage(folder + QStringLiteral("/mic_close.png"), QRect(0, 0, 15, 16), true,
                                QRect(0, 0, 15, 16), false, QRect(), false, QRect());
    m_micToggle->SetCheckedImage(folder + QStringLiteral("/mic_open.png"), QRect(0, 0, 15, 16), true,
                                 QRect(0, 0, 15, 16), false, QRect(), false, QRect());
    m_micToggle->setToolTip(Tr("#TIP_GROUP_OPENMIC"));
    connect(m_micToggle, &QCheckBox::stateChanged, this,
            &MultiMemberGroupHeaderWidget::slotGroupMicStateChanged);
    row->addWidget(m_micToggle);

    auto* starRow = new QHBoxLayout();
    starRow->setContentsMargins(0, 0, 0, 0);
    starRow->setSpacing(0);
    row->addLayout(starRow, 0);
    m_starButton = new ImageColorButton(this);
    m_starButton->setObjectName(QStringLiteral("group_star_button"));
    m_starButton->setFixedSize(24, 24);
    m_starButton->SetButtomImage(folder + QStringLiteral("/star1.png"), QRectF(0, 0, 24, 24), true,
                                 QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24), true,
                                 QRectF(72, 0, 24, 24));
    m_starButton->setToolTip(Tr("#TIP_GROUP_SENDSTAR"));
    connect(m_starButton, &QPushButton::clicked, this, &MultiMemberGroupHeaderWidget::slotSendGroupStar);
    starRow->addWidget(m_starButton);
    m_starLabel = new QLabel(this);
    m_starLabel->setObjectName(QStringLiteral("label_group_star_"));
    m_starLabel->setFixedWidth(14);
    m_starLabel->setAlignment(Qt::AlignCenter);
    m_starLabel->setStyleSheet(QStringLiteral(
        "#label_group_star_{font-size:13px;font-family:\"微软雅黑\";color:rgb(145,145,145);}"));
    m_starLabel->setText(QStringLiteral("0"));
    starRow->addWidget(m_starLabel);
}

// The displayed title is built from m_groupName each time, so the label can be cut short again and
// again without losing the full text.
QString MultiMemberGroupHeaderWidget::Title() const
{
    return QStringLiteral("%1's group").arg(m_groupName);
}

// Fills the header for one group and can be called again for another. The ids and names are stored
// first because Title() and UpdateMicToolTip() read them. Without the teacher view the wall toggle
// is hidden, while the microphone toggle and star button stay visible but disabled.
void MultiMemberGroupHeaderWidget::SetGroupInfo(bool teacherView, qulonglong gid, const QString& groupName,
                                                bool groupMicOpen, int starCount)
{
    m_teacherView = teacherView;
    m_gid = gid;
    m_groupName = groupName;
    m_groupMicOpen = groupMicOpen;
    // The toggles carry their group for the tests' and the harness's
    // finding.
    setObjectName(QStringLiteral("member_group_%1").arg(gid));
    m_wallToggle->setObjectName(QStringLiteral("group_wall_%1").arg(gid));
    m_micToggle->setObjectName(QStringLiteral("group_mic_%1").arg(gid));
    m_starButton->setObjectName(QStringLiteral("group_star_%1").arg(gid));
    SetGroupName(Title());
    UpdateMicToolTip();
    SetGroupStarCount(starCount);
    m_wallToggle->setVisible(teacherView);
    m_micToggle->setEnabled(teacherView);
    m_starButton->setEnabled(teacherView);
}

// Cuts the text to the label's current width and keeps the whole of it in the tooltip. The cut is
// valid for that width alone, which is why resizeEvent calls this again.
void MultiMemberGroupHeaderWidget::SetGroupName(const QString& text)
{
    const QFontMetrics metrics(m_nameLabel->font());
    m_nameLabel->setText(metrics.elidedText(text, Qt::ElideRight, m_nameLabel->width()));
    // A tooltip guesses whether its text is rich text. Converting first makes a name such as
    // <b>A</b> appear with its brackets instead of as a bold A.
    m_nameLabel->setToolTip(Qt::convertFromPlainText(text));
}

void MultiMemberGroupHeaderWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Starts from the full title, not from the label's text, which may already end in an ellipsis
    // and could not grow back when the header widens.
    SetGroupName(Title());
}

void MultiMemberGroupHeaderWidget::SetGroupStarCount(int count)
{
    m_starCount = count;
    // Three digits need more than the initial 14 pixels. The label keeps the wider size once it
    // has been set.
    if (count >= 100) {
        m_starLabel->setFixedWidth(24);
    }
    m_starLabel->setText(QString::number(count));
}

// Changes the stored flag and the tip, not the checkbox. No stateChanged follows, so nothing is
// sent to the bridge from here.
void MultiMemberGroupHeaderWidget::SetGroupMicOpen(bool open)
{
    m_groupMicOpen = open;
    UpdateMicToolTip();
}

void MultiMemberGroupHeaderWidget::UpdateMicToolTip()
{
    // The tip offers the opposite of the current state: an open group microphone shows the closing
    // text, a closed one the opening text.
    m_micToggle->setToolTip(Tr(m_groupMicOpen ? "#TIP_GROUP_CLOSEMIC" : "#TIP_GROUP_OPENMIC"));
}

void MultiMemberGroupHeaderWidget::GetGroupStarRect(QRect& rect) const
{
    // The position is in global screen coordinates, so the caller can use it without knowing where
    // the header sits in the list.
    rect.moveTopLeft(m_starButton->mapToGlobal(QPoint(0, 0)));
    rect.setSize(m_starButton->size());
}

void MultiMemberGroupHeaderWidget::ShowRefusal(QWidget* anchor)
{
    NoticeTipWidget::ShowNoticeTip(QPoint(0, 0), Tr("#TIP_MULTIVIDEO_GROUP_CANT"), kNoticeMs, anchor);
    // Takes the last direct child of the anchor, which is the tip added latest if an earlier one
    // is still showing. The name lets it be found from outside; with no such child there is
    // nothing to name.
    const auto tips = anchor->findChildren<NoticeTipWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!tips.isEmpty()) {
        tips.last()->setObjectName(QStringLiteral("group_notice_tip"));
    }
}

void MultiMemberGroupHeaderWidget::slotGroupVideoWallStateChanged(int state)
{
    if (m_wallToggle == nullptr) {
        return;
    }
    if (state != Qt::Checked) {
        emit signalGroupVideoWall(m_gid, false);
        m_wallToggle->setToolTip(Tr("#TIP_GROUP_ON_WALLL"));
        return;
    }
    bool anyone = false;
    // A question asked by signal: the receiver writes its answer into the reference before emit
    // returns, which needs a direct connection. With no receiver the value stays false and the
    // request is refused.
    emit signalIsHaveUserInClass(anyone);
    if (anyone) {
        emit signalGroupVideoWall(m_gid, true);
        m_wallToggle->setToolTip(Tr("#TIP_GROUP_OFF_WALLL"));
        return;
    }
    // Unchecking fires stateChanged again, so this slot runs nested with the unchecked state and
    // sends signalGroupVideoWall with false before the next line is reached.
    m_wallToggle->setChecked(false);
    m_wallToggle->setToolTip(Tr("#TIP_GROUP_ON_WALLL"));
    ShowRefusal(m_wallToggle);
}

void MultiMemberGroupHeaderWidget::slotGroupMicStateChanged(int state)
{
    // The flag is taken from the checkbox before the tip is rebuilt, since UpdateMicToolTip()
    // reads the flag and not the checkbox.
    m_groupMicOpen = state == Qt::Checked;
    emit signalEnableGroupMic(m_gid, m_groupMicOpen);
    UpdateMicToolTip();
}

void MultiMemberGroupHeaderWidget::slotSendGroupStar()
{
    if (m_starButton == nullptr) {
        return;
    }
    bool anyone = false;
    emit signalIsHaveUserInClass(anyone);
    if (anyone) {
        // The count is not raised here. It moves when signalAddGroupStar arrives with this gid, so
        // the label follows the broadcast and not the click.
        emit signalSengGroupStar(m_gid);
        return;
    }
    ShowRefusal(m_starButton);
}

void MultiMemberGroupHeaderWidget::slotAddGroupStarCount(qulonglong gid, int add_count)
{
    // Every header hears every group's stars, so the gid decides. The value is an increment: a
    // count of 3 and an add_count of 2 show 5.
    if (gid != m_gid) {
        return;
    }
    SetGroupStarCount(m_starCount + add_count);
}

// -------------------------------------------------------------- the tile

MultiMemberListItemPersonWidget::MultiMemberListItemPersonWidget(int displayWidth, QWidget* parent)
    : QWidget(parent),
      m_displayWidth(displayWidth <= 0 || displayWidth > kDesignWidth ? kDesignWidth : displayWidth)
      // Known before the first paint, so a click on a tile not yet painted is
      // no drag.
      ,
      m_displayHeight(m_displayWidth * kDesignHeight / kDesignWidth), m_headRect(7, 10, 60, 60)
{
    // The widget itself keeps the design size whatever the display width is. The scaling happens
    // in paintEvent and MapToGlobalScaled, and the two must stay in step.
    setFixedSize(kDesignWidth, kDesignHeight);
    InitUI();
    m_handUpTimer = new QTimer(this);
    connect(m_handUpTimer, &QTimer::timeout, this, &MultiMemberListItemPersonWidget::slotHandupTimeout);
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(this, &MultiMemberListItemPersonWidget::signalBackVideo, bridge, &RoomBridge::signalBackVideo);
    connect(this, &MultiMemberListItemPersonWidget::signalShowPersonControlPanel, bridge,
            &RoomBridge::signalShowPersonControlPanel);
    connect(this, &MultiMemberListItemPersonWidget::signalDestroyPanel, bridge,
            &RoomBridge::signalDestroyPanel);
    connect(this, &MultiMemberListItemPersonWidget::signalLeftButtonDownOnMemberPersonItem, bridge,
            &RoomBridge::signalLeftButtonDownOnMemberPersonItem);
    connect(this, &MultiMemberListItemPersonWidget::signalMouseMove, bridge, &RoomBridge::signalMouseMove);
    connect(this, &MultiMemberListItemPersonWidget::signalLeftButtonUp, bridge,
            &RoomBridge::signalLeftButtonUp);
    connect(bridge, &RoomBridge::signalAddPersonStar, this,
            &MultiMemberListItemPersonWidget::slotAddPersonStar);
    connect(bridge, &RoomBridge::signalUserHandUp, this,
            &MultiMemberListItemPersonWidget::slotSetHandUpState);
    connect(bridge, &RoomBridge::signalGetUserStarNum, this,
            &MultiMemberListItemPersonWidget::slotGetUserStarNum);
    connect(bridge, &RoomBridge::signalUpdateUserMicState, this,
            &MultiMemberListItemPersonWidget::slotUpdateMicState);
    connect(bridge, &RoomBridge::signalUpdateUserWallState, this,
            &MultiMemberListItemPersonWidget::slotUpdateWallState);
    connect(bridge, &RoomBridge::signalIsUserInClass, this,
            &MultiMemberListItemPersonWidget::slotIsUserInClass);
    // The tile filters its own events, so eventFilter sees a tooltip request before
    // QWidget::event() would show the tip.
    installEventFilter(this);
}

QString MultiMemberListItemPersonWidget::Folder()
{
    return MemberListFolder();
}

void MultiMemberListItemPersonWidget::InitUI()
{
    const QString folder = Folder();
    // Shared copies from the cache, so a further tile costs no file reads for these four pictures.
    m_hoverBackground = SharedPicture(folder + QStringLiteral("/person_hover_bg.png"));
    m_offlineHead = SharedPicture(folder + QStringLiteral("/offline_default_head.png"));
    m_headFrame = SharedPicture(folder + QStringLiteral("/head_mask.png"));
    m_localRing = SharedPicture(folder + QStringLiteral("/head_mask_me.png"));
}

bool MultiMemberListItemPersonWidget::IsHandUpTimerActive() const
{
    return m_handUpTimer != nullptr && m_handUpTimer->isActive();
}

void MultiMemberListItemPersonWidget::SetPersonInfo(bool teacherView, qulonglong localUid,
                                                    const MemberPersonInfo& member)
{
    m_teacherView = teacherView;
    m_localUid = localUid;
    m_member = member;
    setObjectName(QStringLiteral("member_person_%1").arg(member.uid));
    SetPersonHeadIcon(QString::fromStdString(member.head_icon));
    if (localUid == member.uid) {
        m_localUser = true;
    }
    // Names come from the network: shown as the text they are.
    setToolTip(Qt::convertFromPlainText(QString::fromStdString(member.name)));
    update();
}

void MultiMemberListItemPersonWidget::SetPersonHeadIcon(const QString& path)
{
    // An empty path, a missing file and a failed load all end in a null m_head. DrawHead then
    // falls back to the coloured disc with the initial.
    if (!path.isEmpty() && QFile::exists(path)) {
        QString local = QString::fromLocal8Bit(path.toLocal8Bit());
        local.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!m_head.load(local)) {
            m_head = QPixmap();
            QZ_LOG_FN(QStringLiteral("MultiMemberListItemPersonWidget::SetPersonHeadIcon"), LogLevel::Plain,
                      QStringLiteral("head icon load failed(%1)").arg(path));
        }
    } else {
        m_head = QPixmap();
    }
    update();
}

void MultiMemberListItemPersonWidget::SetMicState(bool open)
{
    // A member on the video wall is never shown with an open microphone here: open=true while on
    // the wall is stored as false.
    m_member.mic_open = open && !m_member.on_video_wall;
    update();
}

void MultiMemberListItemPersonWidget::SetPenColor(QRgb colour)
{
    m_penColor = colour;
    update();
}

// Gives the screen place of the star icon, or of the head when the member has no star yet. Only
// the corner is scaled, the size stays in design pixels. m_starRect is filled by DrawStar, so it
// reflects the last paint that showed a star.
bool MultiMemberListItemPersonWidget::GetStarRect(QRect& rect) const
{
    const QRect& source = m_member.star_count >= 1 ? m_starRect : m_headRect;
    rect = source;
    rect.moveTopLeft(MapToGlobalScaled(source.topLeft()));
    return true;
}

void MultiMemberListItemPersonWidget::SetStarCount(int count)
{
    m_member.star_count = count;
    update();
}

void MultiMemberListItemPersonWidget::SetVideoWallState(bool onWall)
{
    m_member.on_video_wall = onWall;
    // The wall mark is drawn in the teacher view only, so other views have nothing to repaint for
    // this change.
    if (m_teacherView) {
        update();
    }
}

// Raises or lowers the hand; a raise is dropped while the member is on the wall. Starting a
// running timer restarts it, so a second raise gets the full kHandUpMs again. Lowering leaves the
// timer running, and its timeout merely clears the flag once more.
void MultiMemberListItemPersonWidget::SetHandUpState(bool up)
{
    m_handUp = up;
    if (up) {
        if (m_member.on_video_wall) {
            m_handUp = false;
        } else {
            m_handUpTimer->start(kHandUpMs);
        }
    }
    update();
}

void MultiMemberListItemPersonWidget::slotHandupTimeout()
{
    // QTimer repeats by default, so it is stopped here to act once per raise.
    m_handUpTimer->stop();
    m_handUp = false;
    update();
}

void MultiMemberListItemPersonWidget::SetOnline()
{
    m_member.in_class = true;
    // Reloads the picture from the path stored in m_member, and that call also schedules the
    // repaint.
    SetPersonHeadIcon(QString::fromStdString(m_member.head_icon));
}

void MultiMemberListItemPersonWidget::SetOffline()
{
    // Leaving clears the microphone, wall and hand states, so a member who comes back does not
    // start with old marks. Name, stars and pen colour stay.
    m_member.in_class = false;
    m_member.mic_open = false;
    m_member.on_video_wall = false;
    m_handUp = false;
    update();
}

// Turns a volume into a pulse frame and repaints only when the frame changes, as volumes can
// arrive often. Ignored while the microphone is shown closed.
void MultiMemberListItemPersonWidget::SetAudioVolume(int volume)
{
    if (!m_member.mic_open) {
        return;
    }
    if (m_member.on_video_wall) {
        m_member.mic_open = false;
        return;
    }
    // Needs at least two frames, because the divisor is the count less one. With five frames the
    // step is 25: volume 0 gives frame 0, volume 30 passes 0 and 25 and stops at 50, frame 2.
    // Anything above the last step keeps the last frame.
    const int step = 100 / (m_pulseFrameCount - 1);
    int frame = m_pulseFrameCount - 1;
    for (int i = 0; i < m_pulseFrameCount; ++i) {
        if (volume <= i * step) {
            frame = i;
            break;
        }
    }
    if (frame != m_pulseFrame) {
        m_pulseFrame = frame;
        update();
    }
}

// Maps a design point to the screen with the same scale as the painter. Both axes use the width
// ratio because the display height is derived from it. At half the design width, (7, 10) becomes
// (3, 5), as integer division drops the fraction.
QPoint MultiMemberListItemPersonWidget::MapToGlobalScaled(const QPoint& design) const
{
    return mapToGlobal(
        QPoint(design.x() * m_displayWidth / kDesignWidth, design.y() * m_displayWidth / kDesignWidth));
}

// ------------------------------------------------------------- painting

void MultiMemberListItemPersonWidget::DrawPixmapInRect(QPainter& painter, const QRectF& target,
                                                       const QPixmap& picture, const QRectF& part)
{
    if (picture.isNull()) {
        return;
    }
    // A part with zero width, such as a default QRectF(), stands for the whole picture.
    painter.drawPixmap(target, picture, qAbs(part.width()) < 1e-6 ? QRectF(picture.rect()) : part);
}

void MultiMemberListItemPersonWidget::paintEvent(QPaintEvent*)
{
    if (m_displayHeight < 1) {
        m_displayHeight = m_displayWidth * kDesignHeight / kDesignWidth;
    }
    QPainter painter(this);
    // The window is the full design-size rect and the viewport the display size, so the Draw
    // methods use fixed design coordinates and Qt scales them. Drawing outside this mapping would
    // no longer match the mouse areas.
    painter.setViewport(0, 0, m_displayWidth, m_displayHeight);
    painter.setWindow(rect());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_hovered) {
        DrawPixmapInRect(painter, QRectF(4, 4, 66, 87), m_hoverBackground, QRectF());
    }
    // The order is the stacking order: the wall mark, hand and pulse cover the head, and the star
    // badge lies over them.
    DrawHead(painter);
    DrawBackVideo(painter);
    DrawHandUp(painter);
    DrawAudioPulse(painter);
    DrawStar(painter);
    DrawName(painter);
}

void MultiMemberListItemPersonWidget::DrawHead(QPainter& painter)
{
    const QRect head(7, 10, 60, 60);
    DrawPixmapInRect(painter, head, m_headFrame, QRectF());
    m_headRect = head;
    // The first match wins: offline picture, then the member's own picture, then a disc in the pen
    // colour with the first letter of the name. A pen colour of 0 counts as not set, which leaves
    // just the frame.
    if (!m_member.in_class) {
        DrawPixmapInRect(painter, head, m_offlineHead, QRectF());
    } else if (!m_head.isNull()) {
        DrawPixmapInRect(painter, head, m_head, QRectF());
    } else if (m_penColor != 0) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(m_penColor));
        painter.drawEllipse(head);
        painter.setFont(TileFont(16, true));
        painter.setPen(QColor(0xFFFFFF));
        painter.drawText(head, Qt::AlignCenter, QString::fromStdString(m_member.name).left(1).toUpper());
        painter.restore();
    }
    if (m_localUser) {
        DrawPixmapInRect(painter, QRectF(4, 6, 66, 64), m_localRing, QRectF());
    }
}

void MultiMemberListItemPersonWidget::DrawBackVideo(QPainter& painter)
{
    if (!m_teacherView || !m_member.on_video_wall) {
        return;
    }
    const QPixmap mark(Folder() + QStringLiteral("/backvideo.png"));
    // The picture holds two 60-pixel cells side by side; the right one is used while the mouse is
    // over the tile.
    DrawPixmapInRect(painter, QRectF(7, 10, 60, 60), mark,
                     m_hovered ? QRectF(60, 0, 60, 60) : QRectF(0, 0, 60, 60));
}

void MultiMemberListItemPersonWidget::DrawHandUp(QPainter& painter)
{
    if (!m_handUp) {
        return;
    }
    DrawPixmapInRect(painter, QRectF(7, 10, 60, 60),
                     SharedPicture(Folder() + QStringLiteral("/head_mask2.png")), QRectF());
    DrawPixmapInRect(painter, QRectF(25, 20, 23, 25), SharedPicture(Folder() + QStringLiteral("/handup.png")),
                     QRectF());
}

void MultiMemberListItemPersonWidget::DrawAudioPulse(QPainter& painter)
{
    if (!m_member.mic_open) {
        return;
    }
    DrawPixmapInRect(painter, QRectF(7, 10, 60, 60),
                     SharedPicture(Folder() + QStringLiteral("/head_mask2.png")), QRectF());
    const QPixmap pulse(Folder() + QStringLiteral("/audioPulse.png"));
    if (pulse.isNull()) {
        return;
    }
    // The picture is five equal strips in a row. If it were 90 pixels wide, a strip would be 18
    // and frame 2 would start at 36. A frame outside 0 to 3 uses the last strip.
    const int frameWidth = pulse.width() / 5;
    const int frame = m_pulseFrame >= 0 && m_pulseFrame <= 3 ? m_pulseFrame : 4;
    DrawPixmapInRect(painter, QRectF(28, 30, 18, 8), pulse,
                     QRectF(frame * frameWidth, 0, frameWidth, pulse.height()));
}

void MultiMemberListItemPersonWidget::DrawStar(QPainter& painter)
{
    if (m_member.star_count < 1) {
        return;
    }
    DrawPixmapInRect(painter, QRectF(16, 53, 42, 17),
                     SharedPicture(Folder() + QStringLiteral("/star_bg.png")), QRectF());
    // Kept for GetStarRect, in design coordinates.
    m_starRect = QRect(23, 56, 11, 11);
    DrawPixmapInRect(painter, m_starRect, SharedPicture(Folder() + QStringLiteral("/star_icon.png")),
                     QRectF());
    painter.save();
    painter.setFont(TileFont(12, false));
    painter.setPen(QColor(255, 183, 0));
    painter.drawText(QRect(34, 53, 24, 16), Qt::AlignCenter, QString::number(m_member.star_count));
    painter.restore();
}

void MultiMemberListItemPersonWidget::DrawName(QPainter& painter)
{
    const QPen previous = painter.pen();
    const QFont& font = TileFont(12, false);
    painter.setFont(font);
    // The pen colour marks members who are in class and have one; otherwise the name is grey.
    painter.setPen(QColor(m_member.in_class && m_penColor != 0 ? m_penColor : QRgb(0x9A9A9C)));
    const QFontMetrics metrics(font);
    // Kept for eventFilter, which shows the tooltip over this area alone.
    m_nameRect = QRect(7, 70, 60, 16);
    painter.drawText(m_nameRect, Qt::AlignCenter,
                     metrics.elidedText(QString::fromStdString(m_member.name), Qt::ElideRight, 60));
    painter.setPen(previous);
}

// ------------------------------------------------------- mouse and tips

void MultiMemberListItemPersonWidget::enterEvent(QEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void MultiMemberListItemPersonWidget::leaveEvent(QEvent* event)
{
    // Sent on every leave, whether or not a click on this tile had asked for a panel.
    emit signalDestroyPanel();
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void MultiMemberListItemPersonWidget::mousePressEvent(QMouseEvent* event)
{
    // buttons() is the set of buttons held, so the comparison fails when a second button is down
    // as well. The head's screen area and the cursor position go along with the uid.
    if (m_teacherView && event->buttons() == Qt::LeftButton && m_member.in_class) {
        const QRect area(MapToGlobalScaled(m_headRect.topLeft()),
                         MapToGlobalScaled(m_headRect.bottomRight()));
        emit signalLeftButtonDownOnMemberPersonItem(m_member.uid, 0, area, event->globalPos());
    }
}

void MultiMemberListItemPersonWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A move event has no button of its own, so the held buttons are tested to tell a drag from
    // plain movement.
    if (event->buttons() == Qt::LeftButton && m_member.in_class) {
        emit signalMouseMove(event->globalPos());
    }
}

void MultiMemberListItemPersonWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Tested before the left-button check, so releasing any button over a member on the wall sends
    // signalBackVideo and neither a panel request nor a drop follows.
    if (m_teacherView && m_member.on_video_wall) {
        emit signalBackVideo(m_member.uid);
        return;
    }
    if (event->button() != Qt::LeftButton || !m_teacherView || !m_member.in_class) {
        return;
    }
    // Tells a click from a drag by where the button comes up. The area is the displayed size, not
    // the larger design size of the widget. Inside it the control panel is requested at the top
    // middle of the head; outside it signalLeftButtonUp reports the end of the drag.
    const QRect tile(mapToGlobal(QPoint(0, 0)), mapToGlobal(QPoint(m_displayWidth, m_displayHeight)));
    if (tile.contains(event->globalPos())) {
        const int height = m_headRect.height() * m_displayWidth / kDesignWidth;
        emit signalShowPersonControlPanel(
            height, MapToGlobalScaled(QPoint(m_headRect.center().x(), m_headRect.top())), m_member.uid,
            m_member.mic_open);
    } else {
        emit signalLeftButtonUp(event->globalPos());
    }
}

bool MultiMemberListItemPersonWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::ToolTip) {
        const QRect name(MapToGlobalScaled(m_nameRect.topLeft()),
                         MapToGlobalScaled(m_nameRect.bottomRight()));
        const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
        // Before the first paint m_nameRect is null and no tip is shown. Returning true ends the
        // event here; otherwise QWidget would show the tip anywhere on the tile.
        if (m_nameRect.isNull() || !name.contains(at)) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ----------------------------------------------------------- broadcasts

void MultiMemberListItemPersonWidget::slotAddPersonStar(qulonglong uid, int add_count)
{
    if (uid == m_member.uid) {
        m_member.star_count += add_count;
        update();
    }
}

void MultiMemberListItemPersonWidget::slotSetHandUpState(qulonglong uid, bool b_hand_up)
{
    // While the member is on the wall, both raising and lowering from the bus are ignored.
    if (uid == m_member.uid && !m_member.on_video_wall) {
        SetHandUpState(b_hand_up);
    }
}

void MultiMemberListItemPersonWidget::slotGetUserStarNum(qulonglong uid, int& i_star_num)
{
    // Only the tile with this uid writes the answer. If none matches, the asker's initial value
    // stands, so it should be set before the signal is emitted.
    if (uid == m_member.uid) {
        i_star_num = m_member.star_count;
    }
}

void MultiMemberListItemPersonWidget::slotUpdateMicState(qulonglong uid, bool b_open)
{
    if (uid == m_member.uid) {
        SetMicState(b_open);
    }
}

void MultiMemberListItemPersonWidget::slotUpdateWallState(qulonglong uid, bool b_on_wall)
{
    if (uid != m_member.uid) {
        return;
    }
    // The wall state is stored first, then the microphone is closed. SetMicState also repaints,
    // which covers the views where SetVideoWallState does not. Leaving the wall does not reopen
    // the microphone; that takes a separate microphone update.
    SetVideoWallState(b_on_wall);
    if (b_on_wall) {
        SetMicState(false);
    }
}

void MultiMemberListItemPersonWidget::slotIsUserInClass(qulonglong uid, bool& b_enter)
{
    // Answers through the reference like the star query: a uid without a tile leaves b_enter as
    // the asker set it.
    if (uid == m_member.uid) {
        b_enter = m_member.in_class;
    }
}
