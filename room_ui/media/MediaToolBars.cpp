#include "room_ui/MediaToolBars.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/MicVolumeBtn.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomWidgets.h"
#include "room_ui/VideoWindow.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageColorButton.h"
#include "widgets/Toast.h"

#include <QJsonObject>
#include <QLabel>

namespace {

constexpr int kSmallButton = 20;
constexpr int kFrame = 24;
constexpr int kAiDenoiseAction = 7;
constexpr int kMicrophoneAction = 9;
constexpr int kNoSwitchTipMs = 2000;
const QString kAiDenoiseKey = QStringLiteral("/ai_denoise/is_open");

void UploadSwitchAction(int action, bool before, bool after)
{
    QJsonObject data;
    data.insert(QStringLiteral("before"), before ? 1 : 0);
    data.insert(QStringLiteral("after"), after ? 1 : 0);
    DataProvider::GetInstance()->UploadAiTrainActionData(action, data);
}

QPushButton* MakeStyledButton(QWidget* parent, const QString& name, const QString& picture)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setToolTip(MediaToolBarBase::ButtonTip(name));
    button->setFixedSize(kSmallButton, kSmallButton);
    if (!picture.isEmpty()) {
        button->setStyleSheet(QStringLiteral("QPushButton#%1{border-image: url(:/media/res/image/media/%2);}")
                                  .arg(name, picture));
    }
    button->hide();
    return button;
}

} // namespace

// ---------------------------------------------------------------- one-to-one

MediaToolBar1V1::MediaToolBar1V1(IMediaManager* owner, quint64 uid, const QString& nickName, QWidget* parent)
    : MediaToolBarBase(owner, uid, nickName, parent)
{
    setWindowTitle(QStringLiteral("MediaToolBar1V1"));
}

QPushButton* MediaToolBar1V1::MicOpenButton() const
{
    return m_micLevelButton;
}

void MediaToolBar1V1::InitToolBar()
{
    RowShape aboveShape;
    aboveShape.look = RowLook::Gradient;
    aboveShape.top = QColor(26, 26, 26, 160);
    aboveShape.bottom = QColor(26, 26, 26, 0);
    RowShape bottomShape;
    bottomShape.look = RowLook::Gradient;
    bottomShape.top = QColor(0, 0, 0, 0);
    bottomShape.bottom = QColor(0, 0, 0, 160);
    QWidget* above = MakeRow(QStringLiteral("toolbar_above"), aboveShape);
    QWidget* bottom = MakeRow(QStringLiteral("mediaToolbar_%1").arg(GetMemberUid()), bottomShape);

    m_nameLabel = MakeNameLabel(above);
    m_recordBadge = MakeRecordBadge(above, QSize(75, 22));
    m_beautifyDisableMark = MakeBeautifyDisableMark(bottom);
    m_beautifyButton =
        MakeStyledButton(bottom, QStringLiteral("video_beautify_btn"), QStringLiteral("video_beautify.png"));
    m_virtualBkButton =
        MakeStyledButton(bottom, QStringLiteral("virtual_btn"), QStringLiteral("virtal_bk.png"));
    m_clearBeautifyButton =
        MakeButton(bottom, "clearBeautifyButton", QStringLiteral("bk_beautify_clear1v1.png"), Picture::Single,
                   kSmallButton);
    m_aiDenoiseButton = MakeStyledButton(bottom, QStringLiteral("ai_nenoise_btn"), QString());
    m_cameraOnButton = MakeButton(bottom, "cameraOnButton", QStringLiteral("bk_video_open1v1.png"),
                                  Picture::Single, kSmallButton);
    m_cameraOffButton = MakeButton(bottom, "cameraOffButton", QStringLiteral("bk_video_close1v1.png"),
                                   Picture::Single, kSmallButton);
    m_micLevelButton = new MicVolumeBtn(bottom);
    m_micLevelButton->setObjectName(QStringLiteral("micLevelButton"));
    m_micLevelButton->setToolTip(ButtonTip(m_micLevelButton->objectName()));
    m_micLevelButton->setFixedSize(kSmallButton, kSmallButton);
    m_micLevelButton->hide();
    m_micOffButton = MakeButton(bottom, "micOffButton", QStringLiteral("bk_mic_close1v1.png"),
                                Picture::Single, kSmallButton);
    m_zoomInButton = MakeButton(bottom, "zoomInButton", QStringLiteral("video_zoom_in1v1.png"),
                                Picture::Single, kSmallButton);
    m_zoomOutButton = MakeButton(bottom, "zoomOutButton", QStringLiteral("video_zoom_out1v1.png"),
                                 Picture::Single, kSmallButton);
    m_starButton =
        MakeButton(bottom, "starButton", QStringLiteral("staricon_24.png"), Picture::Single, kFrame);
    m_starCountLabel = MakeStarCountLabel(bottom);

    Row top;
    top.widget = above;
    top.margins = QMargins(8, 0, 8, 0);
    top.start = {m_nameLabel};
    top.end = {m_recordBadge};
    top.stretchWidth = 40;
    Row row;
    row.widget = bottom;
    row.margins = QMargins(8, 4, 8, 4);
    row.spacing = 6;
    row.start = {m_beautifyDisableMark, m_beautifyButton, m_virtualBkButton, m_clearBeautifyButton};
    row.end = {m_aiDenoiseButton, m_cameraOnButton, m_cameraOffButton, m_micLevelButton, m_micOffButton,
               m_zoomInButton,    m_zoomOutButton,  m_starButton,      m_starCountLabel};
    BuildTree(QMargins(0, 0, 0, 0), {top, row});

    QString stored;
    IniManager::GetSubConfigIniValue(kAiDenoiseKey, QStringLiteral("0"), stored);
    m_aiDenoiseOpen = stored == QStringLiteral("1");
    ApplyAiDenoiseStyle();

    ConnectButtons();
    if (IMediaManager* owner = Owner()) {
        connect(m_beautifyButton, &QPushButton::clicked, owner,
                [owner] { owner->Devices().OnShowVideoBeautify(); });
        connect(m_virtualBkButton, &QPushButton::clicked, owner,
                [owner] { owner->Devices().OnVirtualBkBtnClicked(); });
    }
    connect(m_aiDenoiseButton, &QPushButton::clicked, this, &MediaToolBar1V1::OnAiNoiseButtonClicked);
    RunRefreshes();
}

void MediaToolBar1V1::ApplyAiDenoiseStyle()
{
    if (!m_aiDenoiseButton) {
        return;
    }
    m_aiDenoiseButton->setStyleSheet(
        QStringLiteral("QPushButton#ai_nenoise_btn{border-image: url(:/media/res/image/media/%1);}")
            .arg(m_aiDenoiseOpen ? QStringLiteral("open_ai_denoise.png")
                                 : QStringLiteral("close_ai_denoise.png")));
}

void MediaToolBar1V1::OnAiNoiseButtonClicked()
{
    const bool before = m_aiDenoiseOpen;
    m_aiDenoiseOpen = !m_aiDenoiseOpen;
    IniManager::SetSubConfigIniValue(kAiDenoiseKey,
                                     m_aiDenoiseOpen ? QStringLiteral("1") : QStringLiteral("0"));
    ApplyAiDenoiseStyle();
    if (IMediaManager* owner = Owner()) {
        const RoomContext* context = owner->Member().GetRoomContext();
        const IQZCourse* course = context ? context->GetCourse() : nullptr;
        if (!course || !course->IsDemoClassRoom()) {
            owner->Devices().SetAiDenoiseOpen(m_aiDenoiseOpen);
        }
    }
    UploadSwitchAction(kAiDenoiseAction, before, m_aiDenoiseOpen);
}

void MediaToolBar1V1::slotCloseMicphone()
{
    MediaToolBarBase::slotCloseMicphone();
    UploadSwitchAction(kMicrophoneAction, true, false);
}

void MediaToolBar1V1::slotOpenMicphone()
{
    MediaToolBarBase::slotOpenMicphone();
    UploadSwitchAction(kMicrophoneAction, false, true);
}

void MediaToolBar1V1::SetVolume(int level)
{
    if (KeptForLater("volume", [this, level] { SetVolume(level); })) {
        return;
    }
    if (m_micLevelButton) {
        m_micLevelButton->SetVolume(level);
    }
}

void MediaToolBar1V1::HideVirtualBkButton()
{
    if (KeptForLater("virtualBkHidden", [this] { HideVirtualBkButton(); })) {
        return;
    }
    if (m_virtualBkButton) {
        m_virtualBkButton->hide();
    }
}

void MediaToolBar1V1::SetAiDenoiseButtonVisible(const bool& visible)
{
    if (KeptForLater("aiDenoiseVisible", [this, visible] { SetAiDenoiseButtonVisible(visible); })) {
        return;
    }
    if (m_aiDenoiseButton) {
        m_aiDenoiseButton->setVisible(visible);
    }
}

void MediaToolBar1V1::SetBeautifyButtonsVisible(const bool& visible)
{
    if (KeptForLater("beautifyVisible", [this, visible] { SetBeautifyButtonsVisible(visible); })) {
        return;
    }
    const DataProvider* data = DataProvider::GetInstance();
    if (m_beautifyButton) {
        m_beautifyButton->setVisible(visible && data->GetAccessRuleStickerAllowed());
    }
    if (m_virtualBkButton) {
        m_virtualBkButton->setVisible(visible && data->IsVisibleVirtualBtn() &&
                                      data->GetAccessRuleVirtualBackgroundAllowed());
    }
}

// --------------------------------------------------------------- one-to-four

MediaToolBar1V4::MediaToolBar1V4(IMediaManager* owner, quint64 uid, const QString& nickName, QWidget* parent)
    : MediaToolBarBase(owner, uid, nickName, parent)
{
    setWindowTitle(QStringLiteral("MediaToolBar1V4"));
}

void MediaToolBar1V4::InitToolBar()
{
    RowShape bottomShape;
    bottomShape.look = RowLook::Picture;
    bottomShape.picture = QStringLiteral("toolbar_bk_1V4.png");
    RowShape hoverShape;
    hoverShape.height = 26;
    QWidget* above = MakeRow(QStringLiteral("toolbar_above"), RowShape());
    m_hoverRow = MakeRow(QStringLiteral("hoverRow"), hoverShape);
    m_hoverRow->hide();
    QWidget* bottom = MakeRow(QStringLiteral("mediaToolbar_%1").arg(GetMemberUid()), bottomShape);

    const Row top = BadgeRow(above);
    MakeSwitchButtons(m_hoverRow);
    m_starButton =
        MakeButton(m_hoverRow, "starButton", QStringLiteral("bk_addstar.png"), Picture::Single, kFrame);

    auto* name = new ElideColorLabel(bottom);
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setMinimumWidth(0);
    name->setMaximumWidth(80);
    name->setFixedHeight(kFrame);
    name->SetTextColor(Qt::AlignLeft | Qt::AlignVCenter, QColor(255, 255, 255, 255));
    name->setText(GetNickName());
    name->adjustSize();
    m_nameLabel = name;
    m_levelWidget = new VolumePulse(bottom);
    m_levelWidget->setObjectName(QStringLiteral("levelWidget"));
    m_levelWidget->setFixedSize(kFrame, kFrame);
    m_starIcon = new BackgroundImageFrame(QStringLiteral(":/media/res/image/media/staricon.png"), bottom);
    m_starIcon->setObjectName(QStringLiteral("starIcon"));
    m_starIcon->setFixedSize(18, 18);
    auto* count = new ElideColorLabel(bottom);
    count->setObjectName(QStringLiteral("starCountLabel"));
    count->setFixedSize(20, kFrame);
    count->SetTextColor(Qt::AlignLeft | Qt::AlignVCenter, QColor(255, 255, 255, 255));
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(12);
    count->setFont(font);
    count->setText(QStringLiteral("0"));
    m_starCountLabel = count;

    Row middle;
    middle.widget = m_hoverRow;
    middle.margins = QMargins(8, 0, 8, 0);
    middle.start = {m_micOnButton,     m_micOffButton,        m_cameraOnButton,
                    m_cameraOffButton, m_clearBeautifyButton, m_starButton};
    middle.stretch = false;
    Row row;
    row.widget = bottom;
    row.margins = QMargins(8, 8, 8, 0);
    row.start = {m_nameLabel, m_levelWidget};
    row.end = {m_starIcon, m_starCountLabel};
    BuildTree(QMargins(0, 8, 0, 0), {top, middle, row});
    if (auto* pictureRow = qobject_cast<PictureRow*>(bottom)) {
        pictureRow->DrawLeaves(row.start + row.end);
    }

    ConnectButtons();
    // The star icon and count stay shown until the owner hides them.
    UpdateMicButtons();
    UpdateCameraButtons();
    UpdateZoomButtons();
    UpdateClearBeautifyButton();
    UpdateBeautifyDisableMark();
    UpdateWallState();
    UpdateRecordBadge();
}

void MediaToolBar1V4::OnVideoEnter()
{
    if (KeptForLater("hover", [this] { OnVideoEnter(); })) {
        return;
    }
    if (m_hoverRow) {
        m_hoverRow->show();
    }
}

void MediaToolBar1V4::OnVideoLeave()
{
    if (KeptForLater("hover", [this] { OnVideoLeave(); })) {
        return;
    }
    if (m_hoverRow) {
        m_hoverRow->hide();
    }
}

void MediaToolBar1V4::enterEvent(QEvent* event)
{
    OnVideoEnter();
    MediaToolBarBase::enterEvent(event);
}

void MediaToolBar1V4::leaveEvent(QEvent* event)
{
    OnVideoLeave();
    MediaToolBarBase::leaveEvent(event);
}

void MediaToolBar1V4::SetAddStarVisible(bool on)
{
    if (KeptForLater("addStarVisible", [this, on] { SetAddStarVisible(on); })) {
        return;
    }
    if (m_starButton) {
        m_starButton->setVisible(on);
    }
}

void MediaToolBar1V4::SetStarCountVisible(bool on)
{
    if (KeptForLater("starCountVisible", [this, on] { SetStarCountVisible(on); })) {
        return;
    }
    if (m_starIcon) {
        m_starIcon->setVisible(on);
    }
    if (m_starCountLabel) {
        m_starCountLabel->setVisible(on);
    }
}

void MediaToolBar1V4::GetStarButtonRect(QRect& rect)
{
    if (!m_starIcon) {
        return;
    }
    rect = InRoomWidget(m_starIcon);
}

void MediaToolBar1V4::slotVideoOffWall()
{
    emit RoomBridge::GetInstance()->signalBackVideo(GetMemberUid());
}

// ---------------------------------------------------------- one-to-many video

MediaToolBar1VMv::MediaToolBar1VMv(IMediaManager* owner, quint64 uid, const QString& nickName,
                                   QWidget* parent)
    : MediaToolBarBase(owner, uid, nickName, parent), m_memberUid(uid)
{
    setWindowTitle(QStringLiteral("MediaToolBar1VMv"));
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(this, &MediaToolBar1VMv::signalOperateUserMic, bridge, &RoomBridge::signalOperateUserMic);
    connect(this, &MediaToolBar1VMv::signalBackVideo, bridge, &RoomBridge::signalBackVideo);
}

void MediaToolBar1VMv::ApplyMicEnabled(bool enabled)
{
    m_micSwitchAllowed = enabled;
}

void MediaToolBar1VMv::slotCloseMicphone()
{
    emit signalOperateUserMic(m_memberUid, false);
}

void MediaToolBar1VMv::slotOpenMicphone()
{
    auto* button = qobject_cast<ImageColorButton*>(sender());
    if (m_micSwitchAllowed || !button) {
        emit signalOperateUserMic(m_memberUid, true);
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("microphone of %1 is the teacher's to switch").arg(m_memberUid));
    NoticeTipWidget::ShowNoticeTip(QPoint(0, 0), tr("NON_SWITCH_MICROPHONE"), kNoSwitchTipMs, button);
}

void MediaToolBar1VMv::slotVideoOffWall()
{
    emit signalBackVideo(m_memberUid);
}
