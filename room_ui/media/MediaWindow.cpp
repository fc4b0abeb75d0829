/*
 * Holds the video tile of one room member. InitMedia makes a MediaManager and puts its video
 * widget into the tile's layout; from then on most methods pass their work to that manager. When
 * the video is away on the wall, the tile paints a background or, for the member's own tile, the
 * picture the video is showing. Before InitMedia and after closing there is no manager, and the
 * methods then do nothing or return an empty value.
 */
#include "room_ui/MediaWindow.h"

#include "room_ui/RoomContext.h"
#include "room_ui/VideoWindow.h"
#include "widgets/PictureCheck.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHash>
#include <QPainter>
#include <QPair>

namespace {

const char* const kStudentBackground = ":/media/res/image/media/student_bk.png";
const char* const kTeacherBackground = ":/media/res/image/media/teacher_bk.png";

} // namespace

MediaWindow::MediaWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("MediaWindow"));
}

MediaWindow::~MediaWindow()
{
    DropManager();
}

// Signals are blocked first so that nothing the manager emits while being destroyed reaches the
// slots of this half-finished tile. Both closeEvent and the destructor come here; the second call
// finds the pointer null and returns. Deleting here, and not leaving it to the parent, ends the
// manager while the members of this class still exist.
void MediaWindow::DropManager()
{
    if (!m_mediaManager) {
        return;
    }
    m_mediaManager->blockSignals(true);
    delete m_mediaManager.data();
    m_mediaManager = nullptr;
}

// Meant to be called once per tile: another call would replace the pointer without dropping the
// first manager, and a widget that has a layout does not accept a second one. A null context is
// passed on as null.
void MediaWindow::InitMedia(const RoomContext* context, quint64 uid, MEDIA_TOOLBAR_STYLE style)
{
    // The manager changes the context's manager list; the tile is handed a
    // read-only view by the room kinds.
    m_mediaManager = new MediaManager(context ? context->MediaManagerContext() : nullptr, uid, style, this);
    connect(m_mediaManager, &MediaManager::signalUpdateBkImg, this, &MediaWindow::slotUpdateBkImg);
    if (VideoWindow* video = m_mediaManager->GetVideoWindowObject()) {
        // The tile repeats the video's picture only while that video is on the wall, so at other
        // times a new picture needs no repaint here.
        connect(video, &VideoWindow::signalPictureChanged, this, [this]() {
            if (!OwnPictureOnWall().isNull()) {
                update();
            }
        });
    }
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    QWidget* video = m_mediaManager->VideoControl().GetVideoWindow();
    grid->addWidget(video);
    // In a shown tile the layout would show it on the next turn, after the
    // room's first picture, and the tile would be painted again around it.
    if (video != nullptr && isVisible() && !video->isWindow() &&
        !(video->isHidden() && video->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
        // Reached only if the video is a child widget that nobody has hidden by an explicit call;
        // a video hidden on purpose stays hidden.
        video->show();
    }
}

// The order matters: the control first takes the video back to the tile's geometry, then the
// layout adopts the widget again, and the final adjustment works on the widget in its restored
// place.
void MediaWindow::RestoreVideo()
{
    if (!m_mediaManager) {
        return;
    }
    m_mediaManager->VideoControl().RestoreVideo(geometry());
    if (layout()) {
        layout()->addWidget(m_mediaManager->VideoControl().GetVideoWindow());
    }
    m_mediaManager->VideoControl().AdjustVideoWindow();
}

void MediaWindow::UpdateBigVideoPos(QPoint position)
{
    if (m_mediaManager) {
        m_mediaManager->VideoControl().MoveVideoWindow(position);
    }
}

void MediaWindow::HideWindow()
{
    if (m_mediaManager) {
        m_mediaManager->VideoControl().HideMediaWidgets();
    }
    hide();
}

void MediaWindow::ShowWindow()
{
    if (m_mediaManager) {
        m_mediaManager->VideoControl().ShowMediaWidgets();
    }
    show();
}

ICaptureRender* MediaWindow::getCaptureRender()
{
    return m_mediaManager ? m_mediaManager->VideoControl().GetCaptureRender() : nullptr;
}

void MediaWindow::slotUpdateBkImg(bool bStudent)
{
    // The next repaint shows it; nothing asks for one now.
    m_studentBackground = bStudent;
}

void MediaWindow::slotVideoWndOffWall()
{
    RestoreVideo();
}

void MediaWindow::moveEvent(QMoveEvent* event)
{
    if (m_mediaManager) {
        m_mediaManager->VideoControl().AdjustVideoWindow();
    }
    QWidget::moveEvent(event);
}

// The manager goes at closing, not at destruction, so a closed tile that still exists answers with
// defaults and paints the student background.
void MediaWindow::closeEvent(QCloseEvent* event)
{
    DropManager();
    QWidget::closeEvent(event);
}

// A null image means "not applicable" to both callers: no manager, video not on the wall, another
// member's tile, or no picture yet.
QImage MediaWindow::OwnPictureOnWall() const
{
    if (!m_mediaManager || !m_mediaManager->WallPlacement().IsVideoOnWall()) {
        return QImage();
    }
    const VideoWindow* video = m_mediaManager->GetVideoWindowObject();
    return video && m_mediaManager->IsOwnTile() ? video->ShownPicture() : QImage();
}

// The cache is shared by all tiles and has no lock, so it belongs to the GUI thread, as QPixmap
// does. Its key uses the address of the path, not its text, so callers must pass the constants
// above and not a temporary string.
QPixmap MediaWindow::Background(const char* path) const
{
    // Tiles come in a few sizes: the pictures of the sizes in use, bounded.
    static QHash<QPair<quintptr, qint64>, QPixmap> scaled;
    const qreal ratio = devicePixelRatioF();
    // The cache works in device pixels: a tile of 160 by 120 at ratio 1.5 needs a picture of 240
    // by 180. Width goes into the upper 32 bits of the key and height into the lower ones.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QPair<quintptr, qint64> key(quintptr(path), (qint64(pixels.width()) << 32) | pixels.height());
    const auto found = scaled.constFind(key);
    // The ratio is not part of the key. A tile of 240 by 180 at ratio 1 has the same key as one of
    // 160 by 120 at 1.5, so a hit with another ratio is made anew and replaces the entry.
    if (found != scaled.constEnd() && found.value().devicePixelRatio() == ratio) {
        return found.value();
    }
    QPixmap picture = picturecheck::Read(QString::fromLatin1(path));
    // A picture that could not be read is not cached, so the next paint tries again.
    if (picture.isNull() || pixels.isEmpty()) {
        return picture;
    }
    picture = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    picture.setDevicePixelRatio(ratio);
    // The whole cache is emptied at 32 entries; sizes still in use are simply scaled again when
    // next painted.
    if (scaled.size() >= 32) {
        scaled.clear();
    }
    scaled.insert(key, picture);
    return picture;
}

void MediaWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto draw = [&](const char* path) { painter.drawPixmap(rect(), Background(path)); };
    if (!m_mediaManager) {
        draw(kStudentBackground);
        return;
    }
    // A member whose own video went onto the wall still sees it in the own
    // tile, not an empty one.
    const QImage own = OwnPictureOnWall();
    if (!own.isNull()) {
        painter.drawImage(rect(), own);
        return;
    }
    const RoomContext* context = m_mediaManager->Member().GetRoomContext();
    if (m_studentBackground) {
        const bool teacher = context && context->IsTeacher();
        // For a teacher in a course with a non-zero style, a tile whose video is on the wall stays
        // unpainted.
        if (teacher && context->GetCourseStyle() != 0 && m_mediaManager->WallPlacement().IsVideoOnWall()) {
            return;
        }
        draw(kStudentBackground);
        return;
    }
    draw(m_mediaManager->VideoControl().IsTeacherVideo() ? kTeacherBackground : kStudentBackground);
    // This draws over the picture chosen just above, so a member of kind Other ends up with the
    // teacher background, except for the shared window, which keeps the first choice.
    if (m_mediaManager->VideoControl().GetMemberKind() == MemberKind::Other &&
        m_mediaManager->Member().GetUID() != kSharedWindowUid) {
        draw(kTeacherBackground);
    }
}

quint64 MediaWindow::Member() const
{
    return m_mediaManager ? m_mediaManager->Member().GetUID() : 0;
}

// The control hands out a plain QWidget. The cast gives null for a missing widget or one of
// another class, and both count as no frames; Notice, PaintDelaysUs and IsStreamStarted rely on
// the same.
quint64 MediaWindow::FramesShown() const
{
    auto* video = m_mediaManager ? qobject_cast<VideoWindow*>(m_mediaManager->VideoControl().GetVideoWindow())
                                 : nullptr;
    return video ? video->FramesShown() : 0;
}

QString MediaWindow::Notice() const
{
    auto* video = m_mediaManager ? qobject_cast<VideoWindow*>(m_mediaManager->VideoControl().GetVideoWindow())
                                 : nullptr;
    return video ? video->Notice() : QString();
}

QVariantList MediaWindow::PaintDelaysUs() const
{
    QVariantList delays;
    auto* video = m_mediaManager ? qobject_cast<VideoWindow*>(m_mediaManager->VideoControl().GetVideoWindow())
                                 : nullptr;
    if (video) {
        for (const qint64 delay : video->PaintDelaysUs()) {
            delays.append(delay);
        }
    }
    return delays;
}

// Returns x, y, width and height with the corner in global coordinates, so the result is
// comparable whether the video sits in the tile or elsewhere. The list is empty without a video,
// so check its size before indexing.
QVariantList MediaWindow::VideoRect() const
{
    const QWidget* video = m_mediaManager ? m_mediaManager->VideoControl().GetVideoWindow() : nullptr;
    if (!video) {
        return {};
    }
    const QPoint topLeft = video->mapToGlobal(QPoint(0, 0));
    return {topLeft.x(), topLeft.y(), video->width(), video->height()};
}

bool MediaWindow::IsVideoOnWall() const
{
    return m_mediaManager && m_mediaManager->WallPlacement().IsVideoOnWall();
}

bool MediaWindow::IsMicOpen() const
{
    return m_mediaManager && m_mediaManager->Devices().IsMicOpen();
}

bool MediaWindow::IsZoomedIn() const
{
    return m_mediaManager && m_mediaManager->ToolBarControl().IsZoomedIn();
}

bool MediaWindow::IsStreamStarted() const
{
    auto* video = m_mediaManager ? qobject_cast<VideoWindow*>(m_mediaManager->VideoControl().GetVideoWindow())
                                 : nullptr;
    return video && video->IsStreamStarted();
}
