#include "room_ui/VideoWindow.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "render/RenderTargets.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "widgets/KeptText.h"
#include "widgets/Passive.h"
#include "widgets/PictureCheck.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>
#include <algorithm>
#include <chrono>
#include <deque>

namespace {

bool LeftHeld(const QMouseEvent* event)
{
    return event->buttons() == Qt::LeftButton;
}

QString EmotionText(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("Disgusted");
    case 1:
        return QStringLiteral("Angry");
    case 2:
        return QStringLiteral("Happy");
    case 4:
        return QStringLiteral("Sad");
    case 5:
        return QStringLiteral("Surprise");
    case -1:
        return QStringLiteral("Absent");
    default:
        return QStringLiteral("Normal");
    }
}

} // namespace

VideoWindow::VideoWindow(quint64 uid, RoomContext* context, IMediaManager* owner, QWidget* parent)
    : ChildWindowWidgetBase(parent), m_uid(uid), m_context(context),
      m_toolBar([this](MediaToolBarBase* bar) { PlaceToolBar(bar); }), m_owner(owner),
      m_windowId(render::NextWindowId())
{
    // The engine draws into the target under this id; the widget itself
    // stays non-native.
    render::RegisterTarget(m_windowId);
    setWindowTitle(QStringLiteral("VideoWindow"));
    setWindowFlags(Qt::FramelessWindowHint);

    if (m_context && m_uid == m_context->GetTeacherUID()) {
        m_teacherWindow = true;
        m_memberKind = MemberKind::Teacher;
    } else if (m_context && m_uid == m_context->GetStudentUID()) {
        m_memberKind = MemberKind::Student;
    } else {
        m_memberKind = MemberKind::Other;
    }
    UpdateState();

    auto* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalAdjustFrame, this, &VideoWindow::slotAdjust);
    connect(bridge, &RoomBridge::signalScreenSharingStatus, this, &VideoWindow::slotScreenSharingStatus);
    connect(this, &VideoWindow::signalShowOffWallArea, bridge, &RoomBridge::signalShowOffWallArea);
    connect(this, &VideoWindow::signalVideoOffWall, bridge, &RoomBridge::signalVideoOffWall);
    connect(this, &VideoWindow::signalVideoMoveOver, bridge, &RoomBridge::signalVideoMoveOver);

    m_topWindow = window();
    if (m_topWindow && m_topWindow != this) {
        m_topWindowPos = m_topWindow->pos();
        m_topWindow->installEventFilter(this);
    }
    installEventFilter(this);

    // Every paint covers the whole window (a frame or the placeholder's
    // fill), so a frame's repaint need not paint the tile below first. The
    // shared screen's window paints nothing before its first capture.
    setAttribute(Qt::WA_OpaquePaintEvent, m_uid != kSharedWindowUid);

    // Only the teacher's window shows it: the other tiles of the room need
    // not read the setting.
    QString render;
    if (m_teacherWindow) {
        IniManager::GetTestmodeIniValue(QStringLiteral("/EmotionRecognition/RenderEmotion"),
                                        QStringLiteral("0"), render);
    }
    if (render == QLatin1String("1")) {
        m_emotionLabel = new QLabel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        m_emotionLabel->setAttribute(Qt::WA_AlwaysStackOnTop);
        m_emotionLabel->setStyleSheet(QStringLiteral("QLabel{font:bold;color:green;font-size:20px;}"));
        m_emotionLabel->show();
    }
    IRoomStateNotifyInstance::instance()->addNotifyObserver(this);
}

VideoWindow::~VideoWindow()
{
    QZ_LOG_FN(QStringLiteral("VideoWindow::~VideoWindow"), LogLevel::Info,
              QStringLiteral("VideoWindow::~VideoWindow() begin"));
    // Returns only once no notification is inside this observer.
    IRoomStateNotifyInstance::instance()->removeNotifyObserver(this);
    if (m_emotionLabel) {
        delete m_emotionLabel;
        m_emotionLabel = nullptr;
    }
    // The engine may hold the target a while longer.
    ListenForFrames(false);
    render::UnregisterTarget(m_windowId);
    LetGoOfPlaceholder();
    QZ_LOG_FN(QStringLiteral("VideoWindow::~VideoWindow"), LogLevel::Info,
              QStringLiteral("VideoWindow::~VideoWindow() end"));
}

void VideoWindow::SetToolBar(MediaToolBarBase* toolBar)
{
    m_toolBar.Adopt(toolBar);
    UpdateState();
}

void VideoWindow::PlaceToolBar(MediaToolBarBase* bar)
{
    bar->SetMemberKind(m_memberKind);
    UpdateState();
    // A bar made after the window took its size and place.
    AdjustOverlays();
}

void VideoWindow::UnInit()
{
    removeEventFilter(this);
    QZ_LOG(LogLevel::Info, QStringLiteral("will uninit"));
    m_toolBar.Clear();
    QZ_LOG(LogLevel::Info, QStringLiteral("already uninit"));
}

void VideoWindow::SetUserUID(quint64 uid)
{
    m_uid = uid;
    setAttribute(Qt::WA_OpaquePaintEvent, m_uid != kSharedWindowUid);
}

void VideoWindow::SetVideoMode(bool video)
{
    m_videoMode = video;
    UpdateState();
    m_toolBar.raise();
    update();
}

void VideoWindow::SetStreamStarted(bool started)
{
    m_streamStarted = started;
    UpdateState();
    UpdateFrameListener();
}

void VideoWindow::SetSelfWindow(bool self)
{
    m_selfWindow = self;
    ApplyToolBarRights(self);
}

void VideoWindow::SetVideoWindowEnable(bool enable)
{
    if (m_uid == kSharedWindowUid) {
        QZ_LOG(LogLevel::Info, QStringLiteral("shared window id ,not set enable false."));
        return;
    }
    if (m_streamStarted) {
        m_paintingEnabled = enable;
    } else {
        m_paintingEnabled = true;
    }
    update();
}

void VideoWindow::SetMoveStatus(bool floating)
{
    m_floating = floating;
    if (floating) {
        // A window already (the room may have made it a tool window): made
        // again, its native window would go and come back, and a window
        // manager still taking the old one may leave the new one unmapped.
        if (!isWindow()) {
            setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
            passive::TakesNoFocus(this);
        }
        // Mapped once the wall has placed it, in the next turn of the loop: a
        // window moved just after it maps may be left where it mapped by a
        // window manager's late notice, while Qt believes the move.
        QTimer::singleShot(0, this, [this]() {
            if (m_floating && isWindow() && !isVisible()) {
                show();
                AdjustOverlays();
            }
        });
        QZ_LOG(LogLevel::Plain, QStringLiteral("VideoWindow::SetMoveStatus 1 %1").arg(GeometryText()));
    } else {
        setWindowFlags(Qt::WindowFlags());
        show();
        move(0, 0);
        QZ_LOG(LogLevel::Plain, QStringLiteral("VideoWindow::SetMoveStatus 2 %1").arg(GeometryText()));
    }
    AdjustOverlays();
}

void VideoWindow::SetWallAreas(const QRect& wall, const QRect& offWall)
{
    m_wallArea = wall;
    m_offWallArea = offWall;
}

QRect VideoWindow::GetVideoGeometry() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

void VideoWindow::FloatAt(const QRect& rect)
{
    // Placed before it maps (see SetMoveStatus).
    if (!isWindow()) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        passive::TakesNoFocus(this);
    }
    setGeometry(rect);
    show();
    AdjustSize(rect);
}

void VideoWindow::DockAt(const QRect& rect)
{
    setWindowFlags(windowFlags() & ~Qt::Window);
    show();
    AdjustSize(rect);
}

void VideoWindow::AdjustSize(const QRect& rect)
{
    setGeometry(rect);
    QZ_LOG(LogLevel::Plain, QStringLiteral("VideoWindow::AdjustSize %1").arg(GeometryText()));
    AdjustOverlays();
}

void VideoWindow::slotAdjust()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("VideoWindow::slotAdjust"));
    AdjustOverlays();
}

void VideoWindow::slotScreenSharingStatus(const bool& status)
{
    if (m_teacherWindow || (m_context && m_context->GetCourseStyle() == COURSE_STYLE_1VMLC)) {
        m_screenSharing = status;
    }
}

void VideoWindow::OnCaptureFrame(const QSharedPointer<SVideoFrame>& frame)
{
    // The capture thread: keep the frame and post the repaint, never touch
    // the widget from here.
    if (!frame || frame->image.isNull() || frame->image.width() <= 0 || frame->image.height() <= 0) {
        return;
    }
    // The frame's picture is a view over a pooled buffer that goes back to
    // its pool with the frame: keep a copy for the repaint.
    QImage copy = frame->image.copy();
    std::lock_guard<std::mutex> lock(m_captureLock);
    m_captured = std::move(copy);
    if (m_captureRepaintPosted) {
        return;
    }
    m_captureRepaintPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                std::lock_guard<std::mutex> inner(m_captureLock);
                m_captureRepaintPosted = false;
            }
            ++m_framesShown;
            update();
        },
        Qt::QueuedConnection);
}

void VideoWindow::onEmotionType(int type)
{
    if (!m_emotionLabel) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, type] { ShowEmotion(type); }, Qt::QueuedConnection);
}

void VideoWindow::onRemoteStreamMissing(quint64 uid)
{
    QMetaObject::invokeMethod(
        this,
        [this, uid] {
            constexpr quint64 kUidMask = 0x00FFFFFFFFFFFFFFULL;
            if (m_selfWindow || m_uid == 0 || (uid & kUidMask) != (m_uid & kUidMask)) {
                return;
            }
            m_notice = tr("#STRING_VIDEO_STREAM_MISSING");
            QZ_LOG(LogLevel::Info, QStringLiteral("no picture of %1 has come: %2").arg(m_uid).arg(m_notice));
            update();
        },
        Qt::QueuedConnection);
}

void VideoWindow::SetNoEngine(bool none)
{
    const QString text = tr("#STRING_VIDEO_NO_ENGINE");
    if (none == (m_notice == text)) {
        return;
    }
    if (none) {
        m_notice = text;
        QZ_LOG(LogLevel::Warning, QStringLiteral("no media engine works here: %1").arg(m_notice));
    } else {
        m_notice.clear();
    }
    update();
}

void VideoWindow::ShowEmotion(int type)
{
    if (m_emotionLabel) {
        m_emotionLabel->setText(EmotionText(type));
        m_emotionLabel->adjustSize();
    }
}

void VideoWindow::UpdateState()
{
    VideoDisplayState state = VideoDisplayState::AudioOnly;
    if (m_streamStarted) {
        state = m_videoMode ? VideoDisplayState::Video : VideoDisplayState::AudioOnly;
    } else if (m_memberKind == MemberKind::Student) {
        state = VideoDisplayState::WaitStudent;
    } else if (m_memberKind == MemberKind::Teacher) {
        state = VideoDisplayState::WaitTeacher;
    }
    if (state != m_displayState) {
        m_displayState = state;
        update();
    }
}

void VideoWindow::UpdateFrameListener()
{
    if (m_streamStarted && m_uid != kSharedWindowUid) {
        if (!m_listening) {
            m_listening = true;
            ListenForFrames(true);
            // A frame that came before the listener did.
            TakeFrame();
        }
        return;
    }
    m_listening = false;
    ListenForFrames(false);
    // A later stream must not open on the last picture of this one.
    m_picture = QImage();
    m_wrapped[0] = QImage();
    m_wrapped[1] = QImage();
}

void VideoWindow::ListenForFrames(bool listen)
{
    const auto target = render::FindTarget(m_windowId);
    if (!target) {
        return;
    }
    if (!listen) {
        target->SetFrameListener(nullptr);
        return;
    }
    // A frame is taken as soon as it comes, with no display tick besides:
    // a tick costs half a tick of latency on average and wakes the GUI
    // thread at display rate for nothing. One wake-up is in flight at a
    // time; it is cleared before the take, so a frame published after the
    // take posts the next one and none is left behind.
    target->SetFrameListener([this] {
        if (m_takePosted.exchange(true)) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_takePosted = false;
                TakeFrame(Paint::Now);
            },
            Qt::QueuedConnection);
    });
}

void VideoWindow::TakeFrame(Paint paint)
{
    const auto target = render::FindTarget(m_windowId);
    // The taken frame shares the target's bytes and is painted from them: a
    // copy of our own would cost a picture's memory and as much time as the
    // painting. The picture is wrapped again after each take.
    if (!target || !target->TakeLatest(&m_frame)) {
        return;
    }
    // BGRA bytes in memory are Qt's 32-bit RGB on a little-endian machine.
    const uchar* bytes = m_frame.bgra.data();
    const auto wraps = [this, bytes](const QImage& picture) {
        return !picture.isNull() && picture.constBits() == bytes && picture.width() == m_frame.width &&
               picture.height() == m_frame.height;
    };
    if (wraps(m_wrapped[0])) {
        m_picture = m_wrapped[0];
    } else if (wraps(m_wrapped[1])) {
        m_picture = m_wrapped[1];
    } else {
        m_picture = QImage(bytes, m_frame.width, m_frame.height, m_frame.width * 4, QImage::Format_RGB32);
        m_wrapped[m_wrappedNext] = m_picture;
        m_wrappedNext = 1 - m_wrappedNext;
    }
    m_pictureUnpainted = true;
    if (!m_notice.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the picture of %1 comes again").arg(m_uid));
        m_notice.clear();
        update();
    }
    if (!m_paintingEnabled) {
        ++m_framesShown;
        // Painted in this turn of the loop: a posted repaint would cost
        // every frame a second turn (a wake-up, a poll, a dispatch) to
        // show the same picture a little later.
        if (paint == Paint::Now) {
            repaint();
        } else {
            update();
        }
        emit signalPictureChanged();
    }
}

QImage VideoWindow::ShownPicture() const
{
    const bool shown = !m_paintingEnabled && m_displayState == VideoDisplayState::Video;
    return shown ? m_picture : QImage();
}

void VideoWindow::RecordPaintDelay()
{
    constexpr int kKeptDelays = 512;
    if (m_frame.captureUs <= 0) {
        return;
    }
    const qint64 nowUs = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    // Kept in a ring: dropping the oldest from the front moved all the
    // others at every frame.
    if (m_paintDelaysUs.size() < kKeptDelays) {
        m_paintDelaysUs.append(nowUs - m_frame.captureUs);
        return;
    }
    m_paintDelaysUs[m_oldestDelay] = nowUs - m_frame.captureUs;
    m_oldestDelay = (m_oldestDelay + 1) % m_paintDelaysUs.size();
}

QVector<qint64> VideoWindow::PaintDelaysUs() const
{
    if (m_oldestDelay == 0) {
        return m_paintDelaysUs;
    }
    QVector<qint64> ordered;
    ordered.reserve(m_paintDelaysUs.size());
    for (int i = 0; i < m_paintDelaysUs.size(); ++i) {
        ordered.append(m_paintDelaysUs.at((m_oldestDelay + i) % m_paintDelaysUs.size()));
    }
    return ordered;
}

VideoWindow::Look VideoWindow::GetLook() const
{
    return Look{QColor(247, 243, 231),
                QColor(216, 185, 106),
                50,
                24,
                QStringLiteral(":/media/res/image/media/bk_video_mode.png"),
                QStringLiteral(":/media/res/image/media/bk_audio_mode.png")};
}

void VideoWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_uid == kSharedWindowUid) {
        QImage captured;
        {
            std::lock_guard<std::mutex> lock(m_captureLock);
            captured = m_captured;
        }
        if (!captured.isNull()) {
            painter.drawImage(rect(), captured);
        }
        return;
    }
    if (!m_paintingEnabled && m_displayState == VideoDisplayState::Video && !m_picture.isNull()) {
        painter.drawImage(rect(), m_picture);
        LetGoOfPlaceholder();
        if (m_pictureUnpainted) {
            m_pictureUnpainted = false;
            RecordPaintDelay();
        }
    } else {
        PaintPlaceholder(painter);
    }
    if (!m_notice.isEmpty()) {
        PaintNotice(painter);
    }
}

void VideoWindow::PaintNotice(QPainter& painter)
{
    // A band over the top of the tile, as high as the wrapped text needs.
    const int margin = 6;
    const QRect room = rect().adjusted(margin, margin, -margin, -margin);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const QRect needed = painter.fontMetrics().boundingRect(room, flags, m_notice);
    const QRect band(0, 0, width(), qMin(height(), needed.height() + 2 * margin));
    painter.fillRect(band, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(band.adjusted(margin, margin, -margin, -margin), flags, m_notice);
}

namespace {

// The picture of an empty tile: the look's fill, its icon and its line of
// text (or the demo class's whole picture), drawn as it shows at that size.
void DrawPlaceholder(QPainter& painter, const QRect& area, VideoDisplayState state, bool demo,
                     const QColor& background, const QColor& textColour, int iconSize, int textHeight,
                     const QString& icon, const QString& text)
{
    painter.fillRect(area, background);
    const int s = iconSize;
    const int t = textHeight;
    const int iconLeft = (area.width() - s) / 2;
    const int iconTop = (area.height() - s - t) / 2;
    if (state == VideoDisplayState::WaitStudent && demo) {
        painter.drawPixmap(area,
                           picturecheck::Read(QStringLiteral(":/media/res/image/media/student_bk.png")));
        return;
    }
    if (state == VideoDisplayState::Video) {
        painter.drawPixmap(iconLeft, (area.height() - s) / 2, s, s, picturecheck::Read(icon));
        return;
    }
    painter.drawPixmap(iconLeft, iconTop, s, s, picturecheck::Read(icon));
    painter.setPen(textColour);
    painter.drawText(QRect(0, iconTop + s, area.width(), t), Qt::AlignHCenter | Qt::AlignVCenter, text);
}

// At most this many pictures, and this many bytes of them, are kept.
constexpr std::size_t kKeptPlaceholders = 16;
constexpr qint64 kKeptPlaceholderBytes = 8 * 1024 * 1024;

// What an empty tile's picture depends on. Compared field by field: a text
// key would cost more to make at each paint than the fill.
struct PlaceholderKey
{
    VideoDisplayState state;
    bool demo;
    QSize size;
    qreal ratio;
    QRgb background;
    QRgb text;
    int iconSize;
    int textHeight;
    QString icon;
    QString line;
    QFont font;
    int dpi;
    Qt::LayoutDirection direction;

    bool operator==(const PlaceholderKey& other) const
    {
        return state == other.state && demo == other.demo && size == other.size && ratio == other.ratio &&
               background == other.background && text == other.text && iconSize == other.iconSize &&
               textHeight == other.textHeight && dpi == other.dpi && direction == other.direction &&
               icon == other.icon && line == other.line && font == other.font;
    }
};

struct KeptPlaceholder
{
    PlaceholderKey key;
    QPixmap picture;
};

// Painted on the interface thread only. The newest first; a room has a few
// sizes and states at a time, so a short list is searched.
std::deque<KeptPlaceholder>& KeptPlaceholders()
{
    static std::deque<KeptPlaceholder> kept;
    return kept;
}

const QPixmap* FindPlaceholder(const PlaceholderKey& key)
{
    auto& kept = KeptPlaceholders();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->key == key) {
            if (it != kept.begin()) {
                KeptPlaceholder found = std::move(*it);
                kept.erase(it);
                kept.push_front(std::move(found));
            }
            return &kept.front().picture;
        }
    }
    return nullptr;
}

// A picture only the list holds is one no tile shows now. Tiles that show
// their members' video (most of a class) would otherwise keep every waiting
// picture of the room's start, each a tile's size; the next wait draws its
// picture once again.
void ForgetUnshownPlaceholders()
{
    auto& kept = KeptPlaceholders();
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const KeptPlaceholder& entry) { return entry.picture.isDetached(); }),
               kept.end());
}

const QPixmap* KeepPlaceholder(const PlaceholderKey& key, const QPixmap& picture)
{
    auto& kept = KeptPlaceholders();
    kept.push_front(KeptPlaceholder{key, picture});
    qint64 bytes = 0;
    std::size_t count = 0;
    for (auto it = kept.begin(); it != kept.end(); ++it, ++count) {
        bytes += qint64(it->picture.width()) * it->picture.height() * 4;
        if (count > 0 && (count >= kKeptPlaceholders || bytes > kKeptPlaceholderBytes)) {
            kept.erase(it, kept.end());
            break;
        }
    }
    return &kept.front().picture;
}

} // namespace

// An empty tile is repainted unchanged at every update, and every tile of a
// room waiting for its members shows one of a few such pictures: shaping its
// text and scaling its pictures each time would be most of its paints. The
// finished picture is kept, once for each size, look, state and text.
void VideoWindow::PaintPlaceholder(QPainter& painter)
{
    const Look look = GetLook();
    if (m_displayState == VideoDisplayState::Unset) {
        LetGoOfPlaceholder();
        painter.fillRect(rect(), look.background);
        return;
    }
    const bool demo = m_displayState == VideoDisplayState::WaitStudent && m_context &&
                      m_context->GetCourse() && m_context->GetCourse()->IsDemoClassRoom();
    QString text;
    QString icon = look.videoIcon;
    switch (m_displayState) {
    case VideoDisplayState::WaitStudent:
        text = tr("#STRING_VIDEO_WAIT_STUDENT");
        break;
    case VideoDisplayState::WaitTeacher:
        text = tr("#STRING_VIDEO_WAIT_TEACHER");
        break;
    case VideoDisplayState::AudioOnly:
        text = tr("#STRING_AUDIO_MODE");
        icon = look.audioIcon;
        break;
    default:
        break;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    if (qint64(pixels.width()) * pixels.height() * 4 > kKeptPlaceholderBytes) {
        // A tile too big to keep (a whole screen of a large display) is
        // drawn each time.
        LetGoOfPlaceholder();
        DrawPlaceholder(painter, rect(), m_displayState, demo, look.background, look.text, look.iconSize,
                        look.textHeight, icon, text);
        return;
    }
    const PlaceholderKey key{m_displayState,   demo,          size(),           ratio, look.background.rgba(),
                             look.text.rgba(), look.iconSize, look.textHeight,  icon,  text,
                             font(),           logicalDpiY(), layoutDirection()};
    const QPixmap* kept = FindPlaceholder(key);
    if (kept == nullptr) {
        QPixmap picture(pixels);
        picture.setDevicePixelRatio(ratio);
        // A look with a see-through fill blends over the picture's start.
        picture.fill(Qt::transparent);
        QPainter drawn(&picture);
        drawn.setFont(font());
        drawn.setLayoutDirection(layoutDirection());
        DrawPlaceholder(drawn, rect(), m_displayState, demo, look.background, look.text, look.iconSize,
                        look.textHeight, icon, text);
        drawn.end();
        kept = KeepPlaceholder(key, picture);
    }
    if (m_placeholder.cacheKey() != kept->cacheKey()) {
        m_placeholder = *kept;
        // The picture this tile showed before may be no tile's now.
        ForgetUnshownPlaceholders();
    }
    painter.drawPixmap(0, 0, m_placeholder);
}

void VideoWindow::LetGoOfPlaceholder()
{
    if (!m_placeholder.isNull()) {
        m_placeholder = QPixmap();
        ForgetUnshownPlaceholders();
    }
}

int VideoWindow::KeptPlaceholderCount()
{
    return static_cast<int>(KeptPlaceholders().size());
}

QString VideoWindow::GeometryText() const
{
    const QPoint screen = mapToGlobal(QPoint(0, 0));
    return QStringLiteral("pos (%1, %2) size %3 x %4 visible %5")
        .arg(screen.x())
        .arg(screen.y())
        .arg(width())
        .arg(height())
        .arg(isVisible() ? 1 : 0);
}

void VideoWindow::AdjustOverlays()
{
    if (MediaToolBarBase* bar = m_toolBar.Bar()) {
        bar->setMinimumSize(size());
        bar->setMaximumSize(size());
        if (!bar->isWindow()) {
            bar->move(0, 0);
        } else if (isVisible()) {
            bar->move(mapToGlobal(QPoint(0, 0)));
        }
        bar->raise();
    }
    if (m_emotionLabel) {
        const QPoint screen = mapToGlobal(QPoint(0, 0));
        m_emotionLabel->move(screen.x() + width() / 2, screen.y());
        m_emotionLabel->raise();
    }
}

void VideoWindow::ApplyToolBarRights(bool self)
{
    if (!self || !m_toolBar.HasBar() || !m_context) {
        return;
    }
    const ECourseStyle style = m_context->GetCourseStyle();
    if (style != COURSE_STYLE_1V1 && style != COURSE_STYLE_1VMLC) {
        return;
    }
    if (m_teacherWindow) {
        m_toolBar.SetMicVisible(true);
        m_toolBar.SetMicEnabled(true);
        m_toolBar.SetCameraVisible(true);
        m_toolBar.SetCameraEnabled(true);
        m_toolBar.SetZoomVisible(true);
        m_toolBar.SetClearBeautifyVisible(true);
        m_toolBar.SetBeautifyButtonsVisible(true);
    } else {
        m_toolBar.SetClearBeautifyVisible(true);
    }
}

void VideoWindow::moveEvent(QMoveEvent* event)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("VideoWindow::moveEvent %1").arg(GeometryText()));
    ChildWindowWidgetBase::moveEvent(event);
    AdjustOverlays();
}

void VideoWindow::resizeEvent(QResizeEvent* event)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("VideoWindow::resizeEvent %1").arg(GeometryText()));
    ChildWindowWidgetBase::resizeEvent(event);
    AdjustOverlays();
    // The engine then writes the member's pictures at the size they are
    // painted at: one conversion that scales, and a paint that copies.
    if (const auto target = render::FindTarget(m_windowId)) {
        const qreal ratio = devicePixelRatioF();
        target->SetShownSize(qRound(width() * ratio), qRound(height() * ratio));
    }
}

void VideoWindow::showEvent(QShowEvent* event)
{
    if (m_toolBar.HasBar()) {
        if (MediaToolBarBase* bar = m_toolBar.Bar()) {
            bar->RefreshVisible();
        } else if (m_owner) {
            // What a bar's refresh asks: the owner shows the bar if it is due.
            m_owner->ToolBarControl().UpdateToolBarVisible();
        }
        QZ_LOG(LogLevel::Plain, QStringLiteral("VideoWindow::showEvent %1").arg(GeometryText()));
        AdjustOverlays();
    }
    ChildWindowWidgetBase::showEvent(event);
}

void VideoWindow::hideEvent(QHideEvent* event)
{
    // Shown again, the tile paints whole and finds or draws its picture.
    LetGoOfPlaceholder();
    ChildWindowWidgetBase::hideEvent(event);
}

void VideoWindow::enterEvent(QEvent* event)
{
    m_toolBar.OnVideoEnter();
    ChildWindowWidgetBase::enterEvent(event);
}

void VideoWindow::leaveEvent(QEvent* event)
{
    m_toolBar.OnVideoLeave();
    ChildWindowWidgetBase::leaveEvent(event);
}

void VideoWindow::closeEvent(QCloseEvent* event)
{
    m_toolBar.hide();
    ChildWindowWidgetBase::closeEvent(event);
}

bool VideoWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() == QEvent::WindowActivate) {
            AdjustOverlays();
        }
        return false;
    }
    if (watched != m_topWindow) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Hide:
        if (m_toolBar.isVisible()) {
            m_toolBar.hide();
            m_toolBarHiddenByMinimise = true;
        }
        if (isVisible()) {
            hide();
            m_windowHiddenByMinimise = true;
        }
        break;
    case QEvent::Show:
        if (m_toolBarHiddenByMinimise) {
            m_toolBar.show();
        }
        if (m_windowHiddenByMinimise) {
            show();
        }
        m_toolBarHiddenByMinimise = false;
        m_windowHiddenByMinimise = false;
        break;
    case QEvent::Move: {
        const QPoint now = m_topWindow->pos();
        if (m_floating) {
            move(pos() + (now - m_topWindowPos));
        } else {
            AdjustOverlays();
        }
        m_topWindowPos = now;
        break;
    }
    default:
        break;
    }
    return false;
}

bool VideoWindow::FreeDragAllowed() const
{
    return m_context && m_context->GetCourseStyle() == COURSE_STYLE_1VMLC;
}

void VideoWindow::mousePressEvent(QMouseEvent* event)
{
    const bool style1 = FreeDragAllowed();
    if (m_teacherWindow && m_screenSharing && !style1) {
        return;
    }
    if (!m_selfWindow && !m_screenSharing) {
        return;
    }
    m_toolBar.raise();
    if (m_owner && m_owner->ToolBarControl().IsZoomedIn()) {
        return;
    }
    const bool left = LeftHeld(event);
    auto startDrag = [&] {
        const QWidget* room = m_context ? m_context->GetRoomWidget() : nullptr;
        m_dragBounds = room ? room->geometry() : QRect();
        m_lastPressPoint = event->globalPos();
        m_pressed = true;
        m_offWallShown = false;
    };
    if (m_floating && m_selfWindow) {
        startDrag();
        return;
    }
    if (m_selfWindow) {
        if (left) {
            emit signalLeftButtonDown(event->globalPos());
        }
        return;
    }
    if (style1 && left) {
        startDrag();
    }
}

void VideoWindow::mouseMoveEvent(QMouseEvent* event)
{
    const bool left = LeftHeld(event);
    if (m_floating && m_selfWindow && m_pressed && left) {
        const QPoint delta = event->globalPos() - m_lastPressPoint;
        m_lastPressPoint = event->globalPos();
        QRect candidate(pos() + delta, size());
        if (!m_dragBounds.contains(candidate)) {
            return;
        }
        const QWidget* room = m_context ? m_context->GetRoomWidget() : nullptr;
        if (!room) {
            QZ_LOG(LogLevel::Error, QStringLiteral("room widget is  null"));
            return;
        }
        const QRect area(room->mapToGlobal(m_wallMoveRect.topLeft()), m_wallMoveRect.size());
        if (candidate.left() < area.left()) {
            candidate.translate(area.left() - candidate.left(), 0);
        }
        if (candidate.right() > area.right()) {
            candidate.translate(area.right() - candidate.right(), 0);
        }
        if (candidate.top() < area.top()) {
            candidate.translate(0, area.top() - candidate.top());
        }
        if (candidate.bottom() > area.bottom()) {
            candidate.translate(0, area.bottom() - candidate.bottom());
        }
        move(candidate.topLeft());
        const QRect offWall(room->mapToGlobal(m_offWallArea.topLeft()), m_offWallArea.size());
        if (candidate.right() >= offWall.left()) {
            if (!m_offWallShown) {
                m_offWallShown = true;
                emit signalShowOffWallArea(true);
            }
        } else if (m_offWallShown) {
            m_offWallShown = false;
            emit signalShowOffWallArea(false);
        }
        return;
    }
    if (m_selfWindow && left) {
        emit signalMouseMove(event->globalPos());
        return;
    }
    if (!m_selfWindow && m_pressed) {
        move(pos() + (event->globalPos() - m_lastPressPoint));
        m_lastPressPoint = event->globalPos();
    }
}

void VideoWindow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool left = event->button() == Qt::LeftButton;
    if (m_floating && m_selfWindow && m_pressed) {
        QPoint position = pos() + (event->globalPos() - m_lastPressPoint);
        if (m_offWallShown) {
            m_offWallShown = false;
            emit signalVideoOffWall(m_uid);
        } else {
            const QWidget* room = m_context ? m_context->GetRoomWidget() : nullptr;
            if (room) {
                const QPoint limit = room->mapToGlobal(m_wallArea.bottomRight());
                const QRect candidate(position, size());
                if (candidate.right() > limit.x()) {
                    position.rx() -= candidate.right() - limit.x();
                }
            }
            move(position);
            emit signalVideoMoveOver(m_uid, position);
        }
    } else if (m_selfWindow && !m_floating) {
        if (left) {
            emit signalLeftButtonUp(event->globalPos());
        }
    } else if (m_pressed && left) {
        move(pos() + (event->globalPos() - m_lastPressPoint));
    }
    m_pressed = false;
}

VideoWindow1V1::VideoWindow1V1(quint64 uid, RoomContext* context, IMediaManager* owner, QWidget* parent)
    : VideoWindow(uid, context, owner, parent)
{
    setWindowTitle(QStringLiteral("VideoWindow1V1"));
}

VideoWindow::Look VideoWindow1V1::GetLook() const
{
    return Look{QColor(64, 64, 77),
                QColor(203, 204, 205),
                42,
                17,
                QStringLiteral(":/media/res/image/media/bk_video_mode1v1.png"),
                QStringLiteral(":/media/res/image/media/bk_audio_mode1v1.png")};
}

RecordControl::RecordControl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RecordControl"));
    m_dot = QPixmap(QStringLiteral(":/media/res/image/media/recording.png"))
                .scaled(16, 8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_background = QPixmap(QStringLiteral(":/media/res/image/media/toolbar_bk.png"));
    m_font = QFont(QStringLiteral("Microsoft YaHei"));
    m_font.setPixelSize(10);
    m_blink.setInterval(800);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_lit = !m_lit;
        update();
    });
}

void RecordControl::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped);
    m_blink.start();
    QWidget::showEvent(event);
}

void RecordControl::hideEvent(QHideEvent* event)
{
    m_blink.stop();
    QWidget::hideEvent(event);
}

void RecordControl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::FontChange) {
        m_drawn = QPixmap();
    }
    QWidget::changeEvent(event);
}

void RecordControl::paintEvent(QPaintEvent*)
{
    // The badge repaints with every video frame under it: it is drawn once
    // for each size and state and then only copied.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    if (m_drawn.isNull() || m_drawn.size() != pixels || m_drawn.devicePixelRatio() != ratio ||
        m_drawnLit != m_lit) {
        m_drawn = QPixmap(pixels);
        m_drawn.setDevicePixelRatio(ratio);
        m_drawn.fill(Qt::transparent);
        m_drawnLit = m_lit;
        QPainter drawn(&m_drawn);
        Draw(drawn);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_drawn);
}

void RecordControl::Draw(QPainter& painter)
{
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 10, 10);
    painter.setClipPath(clip);
    painter.drawPixmap(rect(), m_background);
    painter.setFont(m_font);
    painter.setPen(Qt::white);
    m_text.Draw(painter, QRect(8, 0, 50, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("recording"));
    painter.drawPixmap(QRect(60, 8, 8, 8), m_dot, QRect(m_lit ? 0 : 8, 0, 8, 8));
}
