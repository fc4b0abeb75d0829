/*
 * Lays the buttons, name, level mark, stars and recording badge over one member's video tile.
 * Setters mostly store a flag and call the matching Update method, which chooses what to show from
 * that flag and from what the owner reports. The widgets are built by InitToolBar, at once or on
 * the first show; until then, calls that need a widget are queued by KeptForLater and replayed by
 * BuildIfLeft. Presses travel the other way, to the owner's signals and device calls. The owner
 * may be gone and a button may not exist, so code here has to cope with null for both.
 */
#include "room_ui/MediaToolBarBase.h"

#include "common/MainCommonBridge.h"
#include "frame/ChildrenMask.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomWidgets.h"
#include "room_ui/VideoWindow.h"
#include "widgets/ImageColorButton.h"
#include "widgets/KeptText.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace {

// Both the side of a button and the width of one frame in a strip picture, so changing it moves
// the source rectangles in MakeButton as well as the layout.
constexpr int kFrame = 24;
// The name's row: the bar's margins round it and its own, narrow enough
// that a wall tile's name stays readable beside its buttons.
constexpr int kOuter = 4;
constexpr int kInner = 6;
// Counted from the first raise: ShowHandUp returns early while a bubble is up, so a second raise
// does not extend the time.
constexpr int kHandUpMs = 5000;
// Relative to the bar's top left corner. With the bar at (400, 300) on the screen the bubble goes
// to (405, 336).
const QPoint kHandUpAt(5, 36);

} // namespace

MediaToolBarBase::MediaToolBarBase(IMediaManager* owner, quint64 uid, const QString& nickName,
                                   QWidget* parent)
    : ChildWindowWidgetBase(parent), m_memberUid(uid), m_owner(owner), m_nickName(nickName),
      m_handUpTimer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("MediaToolBarBase"));
    // An overlay inside the tile, not a window of its own: a top-level bar
    // stacked over every window on the screen, another program's as well.
    setAttribute(Qt::WA_TranslucentBackground);
    // Only the two rows show; the tile's video shows between them.
    ChildrenMask::Keep(this);
    // The timer is not single-shot; it stops because the timeout ends in ShowHandUp(false), which
    // calls stop().
    connect(m_handUpTimer, &QTimer::timeout, this, &MediaToolBarBase::slotHandupTimeOut);
    // The new state in the signal is ignored, as UpdateRecordBadge asks for the current one
    // itself. With the bar as context the connection ends with the bar, though the bridge is
    // shared.
    connect(MainCommonBridge::GetInstance(), &MainCommonBridge::LivePushStateChanged, this,
            [this](ELivePushState) { UpdateRecordBadge(); });
}

MediaToolBarBase::~MediaToolBarBase() = default;

IMediaManager* MediaToolBarBase::Owner() const
{
    return m_owner.data();
}

// Puts off building the widgets until the first setVisible(true). Does nothing if that is already
// arranged or if the bar has child widgets, which is taken to mean that it was built.
void MediaToolBarBase::InitToolBarWhenShown()
{
    if (m_leftForShow || !findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) {
        return;
    }
    m_leftForShow = true;
}

// The widgets are built before the base class shows the bar, so it never appears empty. Hiding a
// bar that was left for later does not build it.
void MediaToolBarBase::setVisible(bool visible)
{
    if (visible) {
        BuildIfLeft();
    }
    ChildWindowWidgetBase::setVisible(visible);
}

// Builds a bar that was left for later, then brings it up to date: flags through InitToolBar's
// refreshes, the microphone's enabled state by hand, and queued calls last, since they need the
// labels and buttons to exist.
void MediaToolBarBase::BuildIfLeft()
{
    if (!m_leftForShow) {
        return;
    }
    // Cleared before anything else runs: the queued calls re-enter their setters, and with the
    // flag still set KeptForLater would queue them again instead of letting them act.
    m_leftForShow = false;
    InitToolBar();
    // UpdateMicButtons sets only visibility, unlike UpdateCameraButtons, so a disabled state asked
    // for earlier has to be applied here. New buttons start enabled, so true needs no work.
    if (!m_micButtonsEnabled) {
        // The cast gives both entries one pointer type, which the braced list needs.
        for (QPushButton* button : {MicOpenButton(), static_cast<QPushButton*>(m_micOffButton)}) {
            if (button) {
                button->setEnabled(false);
            }
        }
    }
    // The list is moved out first, so the loop runs over a local copy that no replayed setter can
    // change.
    const auto calls = std::exchange(m_keptCalls, {});
    for (const auto& call : calls) {
        call.second();
    }
}

// Returns true when the call was queued and the setter must return at once, false when the widgets
// are due to exist and the setter should go on. Each key keeps its latest call only. For example
// SetStarNum(3), SetNickName, SetStarNum(5) leaves the name call and then the star call with 5.
bool MediaToolBarBase::KeptForLater(const char* key, std::function<void()> call)
{
    if (!m_leftForShow) {
        return false;
    }
    // Keys are compared by their text, not their address, so equal literals from different places
    // match. The old entry is removed and the new one appended, so replay follows the order of the
    // latest calls.
    m_keptCalls.erase(std::remove_if(m_keptCalls.begin(), m_keptCalls.end(),
                                     [key](const auto& kept) { return std::strcmp(kept.first, key) == 0; }),
                      m_keptCalls.end());
    m_keptCalls.emplace_back(key, std::move(call));
    return true;
}

// The button shown while the microphone is open. Code that shows, enables or connects it asks here
// instead of using m_micOnButton, so there is one place that decides which button it is.
QPushButton* MediaToolBarBase::MicOpenButton() const
{
    return m_micOnButton;
}

// Makes a square button that starts hidden; the Update methods decide later whether it shows. The
// object name does double duty, as it is also the key for the tool tip.
ImageColorButton* MediaToolBarBase::MakeButton(QWidget* parent, const char* objectName,
                                               const QString& picture, Picture kind, int side)
{
    auto* button = new ImageColorButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setToolTip(ButtonTip(button->objectName()));
    button->setFixedSize(side, side);
    const QString path = QStringLiteral(":/media/res/image/media/") + picture;
    if (kind == Picture::Strip) {
        // The four source rectangles lie side by side, at x = 0, 24, 48 and 72, so a strip picture
        // has to be at least 96 by 24 pixels.
        button->SetButtomImage(path, QRectF(0, 0, kFrame, kFrame), true, QRectF(kFrame, 0, kFrame, kFrame),
                               true, QRectF(2 * kFrame, 0, kFrame, kFrame), true,
                               QRectF(3 * kFrame, 0, kFrame, kFrame));
    } else {
        button->SetButtomImage(path, false, false, false);
    }
    button->hide();
    return button;
}

// Looks the tip up by exact object name. An unlisted name gives an empty string, which Qt shows as
// no tip, so renaming a button without changing its row here loses its tip silently.
QString MediaToolBarBase::ButtonTip(const QString& objectName)
{
    static const struct
    {
        const char* name;
        // QT_TR_NOOP only marks the text for translation; the lookup is done by tr() below on
        // every call, so it uses the translator installed at that time.
        const char* tip;
    } kTips[] = {
        {"zoomInButton", QT_TR_NOOP("#TOOLBAR_ZOOM_IN")},
        {"zoomOutButton", QT_TR_NOOP("#TOOLBAR_ZOOM_OUT")},
        {"micOnButton", QT_TR_NOOP("#TOOLBAR_MIC_ON")},
        {"micOffButton", QT_TR_NOOP("#TOOLBAR_MIC_OFF")},
        {"micLevelButton", QT_TR_NOOP("#TOOLBAR_MIC_ON")},
        {"cameraOnButton", QT_TR_NOOP("#TOOLBAR_CAMERA_ON")},
        {"cameraOffButton", QT_TR_NOOP("#TOOLBAR_CAMERA_OFF")},
        {"clearBeautifyButton", QT_TR_NOOP("#TOOLBAR_CLEAR_BEAUTY")},
        {"starButton", QT_TR_NOOP("#TOOLBAR_STARS")},
        {"video_beautify_btn", QT_TR_NOOP("#TOOLBAR_BEAUTY")},
        {"virtual_btn", QT_TR_NOOP("#TOOLBAR_VIRTUAL_BACKGROUND")},
        {"ai_nenoise_btn", QT_TR_NOOP("#TOOLBAR_NOISE_REDUCTION")},
    };
    for (const auto& row : kTips) {
        if (objectName == QLatin1String(row.name)) {
            return tr(row.tip);
        }
    }
    return QString();
}

// Makes the microphone and camera pairs and the clear button. In each pair the name tells the
// device's present state, not what a press does: the On button is shown while the device is open.
void MediaToolBarBase::MakeSwitchButtons(QWidget* parent)
{
    m_micOnButton =
        MakeButton(parent, "micOnButton", QStringLiteral("bk_mic_open.png"), Picture::Strip, kFrame);
    m_micOffButton =
        MakeButton(parent, "micOffButton", QStringLiteral("bk_mic_close.png"), Picture::Strip, kFrame);
    m_cameraOnButton =
        MakeButton(parent, "cameraOnButton", QStringLiteral("bk_video_open.png"), Picture::Strip, kFrame);
    m_cameraOffButton =
        MakeButton(parent, "cameraOffButton", QStringLiteral("bk_video_close.png"), Picture::Strip, kFrame);
    m_clearBeautifyButton = MakeButton(parent, "clearBeautifyButton", QStringLiteral("bk_beautify_clear.png"),
                                       Picture::Strip, kFrame);
}

QLabel* MediaToolBarBase::MakeNameLabel(QWidget* parent)
{
    // Repainted with every frame of the video under it.
    auto* label = new KeptTextLabel(parent);
    label->setObjectName(QStringLiteral("nameLabel"));
    label->setMinimumWidth(0);
    label->setMaximumWidth(100);
    label->setFixedHeight(kFrame);
    // The name may be cut to fit the width, so the tool tip set below carries it whole.
    label->SetShortened(true);
    label->setText(m_nickName);
    label->setToolTip(m_nickName);
    label->adjustSize();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

// Shows 0 until SetStarNum gives a number. The label is not hidden here; UpdateStarButton hides it
// when no star mode is on.
QLabel* MediaToolBarBase::MakeStarCountLabel(QWidget* parent)
{
    auto* label = new KeptTextLabel(parent);
    label->setObjectName(QStringLiteral("starCountLabel"));
    label->setMinimumWidth(14);
    label->setMaximumWidth(50);
    label->setFixedHeight(kFrame);
    label->setText(QStringLiteral("0"));
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(16);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xFF, 0xC6, 0x00));
    label->setPalette(palette);
    return label;
}

QWidget* MediaToolBarBase::MakeBeautifyDisableMark(QWidget* parent)
{
    auto* mark = new QWidget(parent);
    mark->setObjectName(QStringLiteral("widget_beautify_disable"));
    // Lets the style sheet paint this plain widget's background. The selector names the widget
    // itself, so the picture is not passed on to children.
    mark->setAttribute(Qt::WA_StyledBackground);
    mark->setFixedSize(24, 23);
    mark->setStyleSheet(QStringLiteral("QWidget#widget_beautify_disable{border-image: "
                                       "url(:/media/res/image/media/beautify_disable.png);}"));
    mark->hide();
    return mark;
}

// Must run after the buttons are made and once per build, since a second run would connect each
// press twice. Buttons that a bar did not make are skipped.
void MediaToolBarBase::ConnectButtons()
{
    IMediaManager* owner = Owner();
    if (m_zoomInButton && owner) {
        // One signal is connected straight to another, so the bar does not change its zoom state
        // here; the buttons swap when UpdateZoomButtons is next run.
        connect(m_zoomInButton, &QPushButton::clicked, owner, &IMediaManager::signalZoomInVideo);
    }
    if (m_zoomOutButton && owner) {
        connect(m_zoomOutButton, &QPushButton::clicked, owner, &IMediaManager::signalRestoreVideo);
    }
    // The microphone goes through the bar's own slots, which look at m_owner at the time of the
    // press, so these two connections are made even when there is no owner yet.
    if (QPushButton* micOn = MicOpenButton()) {
        connect(micOn, &QPushButton::clicked, this, &MediaToolBarBase::slotCloseMicphone);
    }
    if (m_micOffButton) {
        connect(m_micOffButton, &QPushButton::clicked, this, &MediaToolBarBase::slotOpenMicphone);
    }
    if (!owner) {
        return;
    }
    // The owner is the connections' context: a press after it went does nothing.
    if (m_cameraOnButton) {
        connect(m_cameraOnButton, &QPushButton::clicked, owner, [owner] { owner->Devices().OnCloseVideo(); });
    }
    if (m_cameraOffButton) {
        connect(m_cameraOffButton, &QPushButton::clicked, owner, [owner] { owner->Devices().OnOpenVideo(); });
    }
    if (m_clearBeautifyButton) {
        connect(m_clearBeautifyButton, &QPushButton::clicked, owner,
                [owner] { owner->Devices().ClearVideoBeautify(); });
    }
    if (m_starButton) {
        connect(m_starButton, &QPushButton::clicked, owner, [owner] { owner->Devices().SendStar(); });
    }
}

// Applies the stored flags to freshly made widgets, which start hidden or at their defaults. Each
// step skips widgets that are null, so a bar with fewer buttons can use it too.
void MediaToolBarBase::RunRefreshes()
{
    UpdateMicButtons();
    UpdateCameraButtons();
    UpdateZoomButtons();
    UpdateClearBeautifyButton();
    UpdateStarButton();
    UpdateBeautifyDisableMark();
    UpdateWallState();
    UpdateRecordBadge();
}

// Makes an empty row with the background asked for. BuildTree gives it a layout later, so none
// must be set on it before that.
QWidget* MediaToolBarBase::MakeRow(const QString& objectName, const RowShape& shape)
{
    QWidget* row = nullptr;
    if (shape.look == RowLook::Gradient) {
        auto* gradient = new GradientWidget(this);
        gradient->SetColors(shape.top, shape.bottom);
        row = gradient;
    } else if (shape.look == RowLook::Picture) {
        // The rule is left without its closing brace so that the radius can be added; the brace is
        // appended when the row is made. Both values go into one arg() call, so a percent sign in
        // the first is not taken for a placeholder.
        QString style = QStringLiteral("QWidget#%1{border-image: url(:/media/res/image/media/%2);")
                            .arg(objectName, shape.picture);
        if (shape.radius > 0) {
            style += QStringLiteral(" border-radius:%1px;").arg(shape.radius);
        }
        row = new PictureRow(objectName, style + QLatin1Char('}'), this);
    } else {
        row = new QWidget(this);
    }
    // Has to be the same name as in the style sheet's selector, or the picture would not be
    // applied.
    row->setObjectName(objectName);
    row->setFixedHeight(shape.height);
    return row;
}

// Stacks the rows from top to bottom with a growing gap between them, so that with two rows the
// first sits at the top of the tile and the last at the bottom. Inside a row the start widgets
// come first and the end widgets last. Hidden widgets take no room in a Qt layout, so showing one
// button of a pair leaves no gap for the other.
void MediaToolBarBase::BuildTree(const QMargins& margins, const QList<Row>& rows)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(margins);
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        if (i > 0) {
            column->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
        }
        column->addWidget(row.widget);
        auto* line = new QHBoxLayout(row.widget);
        line->setSpacing(row.spacing);
        line->setContentsMargins(row.margins);
        for (QWidget* widget : row.start) {
            line->addWidget(widget);
        }
        // The growing space pushes the end widgets to the right edge. Without it the row's spare
        // width would be shared among the widgets.
        if (row.stretch) {
            line->addItem(
                new QSpacerItem(row.stretchWidth, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        }
        for (QWidget* widget : row.end) {
            line->addWidget(widget);
        }
    }
}

RecordControl* MediaToolBarBase::MakeRecordBadge(QWidget* parent, const QSize& size)
{
    auto* badge = new RecordControl(parent);
    badge->setObjectName(QStringLiteral("recordBadge"));
    badge->setFixedSize(size);
    badge->hide();
    return badge;
}

// Makes the badge as a child of the given row and describes that row for BuildTree. m_recordBadge
// is set as a side effect, which UpdateRecordBadge relies on.
MediaToolBarBase::Row MediaToolBarBase::BadgeRow(QWidget* above)
{
    m_recordBadge = MakeRecordBadge(above, QSize(107, 24));
    Row top;
    top.widget = above;
    top.start = {m_recordBadge};
    top.stretchWidth = 40;
    return top;
}

// Builds the whole bar. The order matters: rows first, as they are the parents of what they hold,
// then the widgets, the layouts, the connections, and the refreshes last, because they act on the
// finished buttons.
void MediaToolBarBase::InitToolBar()
{
    RowShape bottomShape;
    bottomShape.look = RowLook::Picture;
    bottomShape.picture = QStringLiteral("toolbar_bk.png");
    bottomShape.radius = 14;
    QWidget* above = MakeRow(QStringLiteral("toolbar_above"), RowShape());
    QWidget* bottom = MakeRow(QStringLiteral("mediaToolbar_%1").arg(m_memberUid), bottomShape);

    const Row top = BadgeRow(above);
    m_beautifyDisableMark = MakeBeautifyDisableMark(bottom);
    m_nameLabel = MakeNameLabel(bottom);
    m_levelWidget = new VolumePulse(bottom);
    m_levelWidget->setObjectName(QStringLiteral("levelWidget"));
    m_levelWidget->setFixedSize(kFrame, kFrame);
    m_zoomInButton =
        MakeButton(bottom, "zoomInButton", QStringLiteral("video_zoom_in.png"), Picture::Strip, kFrame);
    m_zoomOutButton =
        MakeButton(bottom, "zoomOutButton", QStringLiteral("video_zoom_out.png"), Picture::Strip, kFrame);
    MakeSwitchButtons(bottom);
    m_starButton =
        MakeButton(bottom, "starButton", QStringLiteral("staricon_24.png"), Picture::Single, kFrame);
    m_starCountLabel = MakeStarCountLabel(bottom);

    Row row;
    row.widget = bottom;
    row.margins = QMargins(kInner, 4, kInner, 4);
    row.start = {m_beautifyDisableMark, m_nameLabel, m_levelWidget};
    row.end = {m_zoomInButton,    m_zoomOutButton,       m_micOnButton, m_micOffButton,  m_cameraOnButton,
               m_cameraOffButton, m_clearBeautifyButton, m_starButton,  m_starCountLabel};
    // The two margins take 20 pixels of the width: a bar 200 wide leaves 200 - 2 * 4 - 2 * 6 = 180
    // for the name and the buttons.
    BuildTree(QMargins(kOuter, 8, kOuter, 8), {top, row});
    if (auto* pictureRow = qobject_cast<PictureRow*>(bottom)) {
        pictureRow->DrawLeaves(row.start + row.end);
    }
    ConnectButtons();
    RunRefreshes();
}

void MediaToolBarBase::SetMicVisible(bool visible)
{
    m_micVisible = visible;
    UpdateMicButtons();
}

// Goes through ApplyMicEnabled, which does not touch the buttons while the microphone is set to
// hidden.
void MediaToolBarBase::SetMicEnabled(bool enabled)
{
    ApplyMicEnabled(enabled);
    UpdateMicButtons();
}

void MediaToolBarBase::SetCameraVisible(bool visible)
{
    m_cameraVisible = visible;
    UpdateCameraButtons();
}

void MediaToolBarBase::SetCameraEnabled(bool enabled)
{
    m_cameraEnabled = enabled;
    UpdateCameraButtons();
}

void MediaToolBarBase::SetZoomVisible(bool visible)
{
    m_zoomVisible = visible;
    UpdateZoomButtons();
}

void MediaToolBarBase::SetClearBeautifyVisible(bool visible)
{
    m_clearBeautifyVisible = visible;
    UpdateClearBeautifyButton();
}

void MediaToolBarBase::SetClearBeautifyEnabled(bool enabled)
{
    m_clearBeautifyEnabled = enabled;
    UpdateClearBeautifyButton();
}

void MediaToolBarBase::SetBeautifyDisableVisible(bool visible)
{
    m_beautifyDisableShown = visible;
    UpdateBeautifyDisableMark();
}

// The argument is not used here; the base bar only runs its wall refresh, which comes down to the
// zoom buttons.
void MediaToolBarBase::SetVideoOnWall(bool)
{
    UpdateWallState();
}

void MediaToolBarBase::SetRecordVisible(bool visible)
{
    m_recordWanted = visible;
    UpdateRecordBadge();
}

void MediaToolBarBase::SetStarNum(int count)
{
    // The queued lambda calls this same setter again, by which time the flag is down and the label
    // exists.
    if (KeptForLater("starNum", [this, count] { SetStarNum(count); })) {
        return;
    }
    if (m_starCountLabel) {
        m_starCountLabel->setText(QString::number(count));
    }
}

void MediaToolBarBase::SetNickName(const QString& name)
{
    // Stored before the call may be queued, because MakeNameLabel reads m_nickName when the bar is
    // built.
    m_nickName = name;
    if (KeptForLater("nickName", [this, name] { SetNickName(name); })) {
        return;
    }
    if (!m_nameLabel) {
        return;
    }
    // Asked for whole: on a narrow tile the label shortens it to the width
    // it gets (a least width of the whole name pushed the row's widgets
    // over one another).
    m_nameLabel->setText(name);
    m_nameLabel->updateGeometry();
    m_nameLabel->adjustSize();
    m_nameLabel->setToolTip(name);
}

void MediaToolBarBase::SetNickNameColor(QRgb color)
{
    if (KeptForLater("nickNameColor", [this, color] { SetNickNameColor(color); })) {
        return;
    }
    if (!m_nameLabel) {
        return;
    }
    // A pen colour comes as "RRGGBB": no alpha byte, which read as one
    // made the name fully transparent. Kept opaque, and light enough to
    // read over the dark bar.
    QColor shown = QColor::fromRgb(qRed(color), qGreen(color), qBlue(color));
    // Dark colours are lifted to lightness 0.6 with hue and saturation kept. Black, at lightness
    // 0, becomes a grey of about 153 in each channel.
    if (shown.lightnessF() < 0.6) {
        shown.setHslF(shown.hslHueF(), shown.hslSaturationF(), 0.6);
    }
    QPalette palette = m_nameLabel->palette();
    palette.setColor(QPalette::WindowText, shown);
    m_nameLabel->setPalette(palette);
    update();
}

void MediaToolBarBase::SetCameraToolTip(const QString& tip)
{
    if (KeptForLater("cameraToolTip", [this, tip] { SetCameraToolTip(tip); })) {
        return;
    }
    // (No reason to give: the buttons' own names again.)
    for (ImageColorButton* button : {m_cameraOffButton, m_cameraOnButton}) {
        if (button) {
            button->setToolTip(tip.isEmpty() ? ButtonTip(button->objectName()) : tip);
        }
    }
}

// The rectangle of the camera button that matches the device's state, in screen coordinates. It is
// empty when the buttons do not exist, as on a bar still waiting for its first show.
QRect MediaToolBarBase::GetCameraButtonRect() const
{
    if (!m_cameraOnButton) {
        return QRect(0, 0, 0, 0);
    }
    const bool open = m_owner && m_owner->Devices().IsCameraOpen();
    const QWidget* button = open ? static_cast<QWidget*>(m_cameraOnButton) : m_cameraOffButton;
    if (!button) {
        return QRect(0, 0, 0, 0);
    }
    QRect rect = button->geometry();
    const QWidget* parent = button->parentWidget();
    // geometry() is relative to the button's parent, so the parent does the mapping. With the row
    // at (300, 200) on the screen and the button at (60, 4) in it, the result starts at (360,
    // 204).
    rect.moveTopLeft(parent ? parent->mapToGlobal(rect.topLeft()) : rect.topLeft());
    return rect;
}

// Puts the bubble up or takes it down; both directions can be repeated without harm to the one
// already there. Showing also starts the timer that takes it down again.
void MediaToolBarBase::ShowHandUp(bool show)
{
    if (show) {
        if (m_handUpBubble) {
            return;
        }
        m_handUpBubble = new HandUpStateWindow(this);
        // The position is in screen coordinates and is worked out once, so the bubble does not
        // follow a bar that moves while it is up.
        m_handUpBubble->move(mapToGlobal(kHandUpAt));
        m_handUpBubble->show();
        m_handUpTimer->start(kHandUpMs);
        return;
    }
    if (!m_handUpBubble) {
        return;
    }
    m_handUpBubble->hide();
    m_handUpTimer->stop();
    delete m_handUpBubble.data();
    m_handUpBubble = nullptr;
}

void MediaToolBarBase::slotHandupTimeOut()
{
    ShowHandUp(false);
}

// Shows exactly one of the pair, or neither when the microphone is set to hidden. Without an owner
// the microphone counts as closed. The enabled state is left alone; ApplyMicEnabled looks after
// that.
void MediaToolBarBase::UpdateMicButtons()
{
    QPushButton* micOn = MicOpenButton();
    if (!m_micVisible) {
        if (micOn) {
            micOn->hide();
        }
        if (m_micOffButton) {
            m_micOffButton->hide();
        }
        return;
    }
    const bool open = m_owner && m_owner->Devices().IsMicOpen();
    if (micOn) {
        micOn->setVisible(open);
    }
    if (m_micOffButton) {
        m_micOffButton->setVisible(!open);
    }
}

void MediaToolBarBase::UpdateCameraButtons()
{
    if (!m_cameraVisible) {
        if (m_cameraOnButton) {
            m_cameraOnButton->hide();
        }
        if (m_cameraOffButton) {
            m_cameraOffButton->hide();
        }
        // Returning here leaves the enabled state as it was. It is set from m_cameraEnabled the
        // next time the buttons are made visible.
        return;
    }
    const bool open = m_owner && m_owner->Devices().IsCameraOpen();
    if (m_cameraOnButton) {
        m_cameraOnButton->setVisible(open);
        m_cameraOnButton->setEnabled(m_cameraEnabled);
    }
    if (m_cameraOffButton) {
        m_cameraOffButton->setVisible(!open);
        m_cameraOffButton->setEnabled(m_cameraEnabled);
    }
}

void MediaToolBarBase::UpdateZoomButtons()
{
    if (!m_zoomVisible) {
        if (m_zoomInButton) {
            m_zoomInButton->hide();
        }
        if (m_zoomOutButton) {
            m_zoomOutButton->hide();
        }
        return;
    }
    // The course's student is never zoomed from the tile.
    if (m_memberKind != MemberKind::Student) {
        const bool zoomed = m_owner && m_owner->ToolBarControl().IsZoomedIn();
        if (m_zoomOutButton) {
            m_zoomOutButton->setVisible(zoomed);
        }
        if (m_zoomInButton) {
            m_zoomInButton->setVisible(!zoomed);
        }
    }
    if (m_zoomOutButton) {
        m_zoomOutButton->setEnabled(true);
    }
    if (m_zoomInButton) {
        m_zoomInButton->setEnabled(true);
    }
}

void MediaToolBarBase::UpdateClearBeautifyButton()
{
    if (!m_clearBeautifyButton) {
        return;
    }
    m_clearBeautifyButton->setVisible(m_clearBeautifyVisible);
    if (m_clearBeautifyVisible) {
        m_clearBeautifyButton->setEnabled(m_clearBeautifyEnabled);
    }
}

// The one place that turns m_starMode into widgets. AddStar gives a button that can be pressed,
// ReadOnly the same button as a disabled icon, None hides it; the count label follows the button.
void MediaToolBarBase::UpdateStarButton()
{
    const QString prefix = QStringLiteral(":/media/res/image/media/");
    switch (m_starMode) {
    case StarMode::AddStar:
        if (m_starButton) {
            m_starButton->SetButtomImage(prefix + QStringLiteral("bk_addstar.png"), false, false, false);
            m_starButton->setEnabled(true);
            m_starButton->show();
        }
        if (m_starCountLabel) {
            m_starCountLabel->show();
        }
        break;
    case StarMode::ReadOnly:
        if (m_starButton) {
            m_starButton->SetButtomImage(prefix + QStringLiteral("staricon_24.png"), false, false, false);
            m_starButton->setEnabled(false);
            m_starButton->show();
        }
        if (m_starCountLabel) {
            m_starCountLabel->show();
        }
        break;
    case StarMode::None:
        if (m_starButton) {
            m_starButton->hide();
        }
        if (m_starCountLabel) {
            m_starCountLabel->hide();
        }
        break;
    }
}

void MediaToolBarBase::UpdateBeautifyDisableMark()
{
    if (m_beautifyDisableMark) {
        m_beautifyDisableMark->setVisible(m_beautifyDisableShown);
    }
}

void MediaToolBarBase::UpdateWallState()
{
    UpdateZoomButtons();
}

void MediaToolBarBase::UpdateRecordBadge()
{
    if (!m_recordBadge) {
        return;
    }
    const bool cameraOpen = m_owner && m_owner->Devices().IsCameraOpen();
    // "recording" only while the class's push publishes, in a class that
    // pushes at all.
    ELivePushState push = ELivePushState::NoPush;
    emit MainCommonBridge::GetInstance()->SignalLivePushState(push);
    m_recordBadge->setVisible(cameraOpen && m_recordWanted && push != ELivePushState::Connecting);
}

void MediaToolBarBase::RefreshVisible()
{
    if (m_owner) {
        m_owner->ToolBarControl().UpdateToolBarVisible();
    }
}

// m_micEnabled always takes the new value, while m_micButtonsEnabled follows what was applied to
// the buttons. The second is what BuildIfLeft uses, so a bar built late ends up like one built at
// the start.
void MediaToolBarBase::ApplyMicEnabled(bool enabled)
{
    m_micEnabled = enabled;
    if (!m_micVisible) {
        return;
    }
    m_micButtonsEnabled = enabled;
    if (QPushButton* micOn = MicOpenButton()) {
        micOn->setEnabled(enabled);
    }
    if (m_micOffButton) {
        m_micOffButton->setEnabled(enabled);
    }
}

void MediaToolBarBase::SetVolume(int level)
{
    // Only the latest level is replayed after a late build; the ones before it are dropped.
    if (KeptForLater("volume", [this, level] { SetVolume(level); })) {
        return;
    }
    if (m_levelWidget) {
        m_levelWidget->SetVolumePulse(level);
    }
}

// This and SetStarCountVisible share m_starMode, so turning one on replaces the other. Turning one
// off acts only if it is the current mode: SetStarCountVisible(true) followed by
// SetAddStarVisible(false) stays ReadOnly.
void MediaToolBarBase::SetAddStarVisible(bool on)
{
    if (on) {
        m_starMode = StarMode::AddStar;
    } else if (m_starMode == StarMode::AddStar) {
        m_starMode = StarMode::None;
    }
    UpdateStarButton();
}

void MediaToolBarBase::SetStarCountVisible(bool on)
{
    if (on) {
        m_starMode = StarMode::ReadOnly;
    } else if (m_starMode == StarMode::ReadOnly) {
        m_starMode = StarMode::None;
    }
    UpdateStarButton();
}

// Gives the widget's place relative to the room widget. With the room at (100, 50) and the widget
// at (340, 90) on the screen the result starts at (240, 40). Without a room the origin stays (0,
// 0) and the result is in screen coordinates. The widget must not be null.
QRect MediaToolBarBase::InRoomWidget(const QWidget* widget) const
{
    QPoint origin;
    const RoomContext* context = m_owner ? m_owner->Member().GetRoomContext() : nullptr;
    if (const QWidget* room = context ? context->GetRoomWidget() : nullptr) {
        origin = room->mapToGlobal(QPoint(0, 0));
    }
    return QRect(widget->mapToGlobal(QPoint(0, 0)) - origin, widget->size());
}

// Leaves rect untouched when there is no star button, so the caller should give it a value
// beforehand.
void MediaToolBarBase::GetStarButtonRect(QRect& rect)
{
    if (!m_starButton) {
        return;
    }
    rect = InRoomWidget(m_starButton);
}

void MediaToolBarBase::slotCloseMicphone()
{
    if (m_owner) {
        m_owner->Devices().OnCloseMicrophone();
    }
}

void MediaToolBarBase::slotOpenMicphone()
{
    if (m_owner) {
        m_owner->Devices().OnOpenMicrophone();
    }
}

// The owner moves the video first and the room is told afterwards. The signal goes out with the
// member's id even if the owner is gone.
void MediaToolBarBase::slotVideoOffWall()
{
    if (m_owner) {
        m_owner->WallPlacement().VideoOffWall();
    }
    emit RoomBridge::GetInstance()->signalVideoOffWall(m_memberUid);
}
