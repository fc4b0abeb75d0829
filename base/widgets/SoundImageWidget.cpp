/*
 * Shows a folder of PNG pictures as an animation that runs as long as its sound plays, and a click
 * starts or stops both. SetSoundImage takes the frames from the cache or has them read on a pool
 * thread; OnFolderLoaded then stores them and starts the load that was waiting, if there is one.
 * m_frame holds the play state: 0 means at rest, and a higher number means playing and also picks
 * the picture. BKImgLabel is a separate label that shows a picture with rounded corners and a ring
 * when selected.
 */
#include "widgets/SoundImageWidget.h"

#include "log/LogManager.h"
#include "utils/MediaModule.h"
#include "widgets/PictureCheck.h"

#include <QDir>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtConcurrent>
#include <mutex>

namespace {

// Guards g_reader, which is replaced by SetPictureReaderForTests and copied by Reader().
std::mutex g_readerLock;
// While this is empty, LoadFolder reads the files with QImage itself.
SoundImageWidget::PictureReader g_reader;

// Returns a copy, so the lock is not held while pictures are being read.
SoundImageWidget::PictureReader Reader()
{
    std::lock_guard<std::mutex> hold(g_readerLock);
    return g_reader;
}

// The PNG pictures of a folder in the folder's name order; null for a
// missing or empty folder, or a load stopped on the way.
SoundImageFrames LoadFolder(const QString& path, const std::shared_ptr<std::atomic<bool>>& stop,
                            const SoundImageWidget::PictureReader& read)
{
    QDir dir(path);
    if (!dir.exists()) {
        return {};
    }
    // Name order ignoring case, character by character ("10.png" before "2.png").
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    // OnFolderLoaded does not cache a null result, so such a folder is read again the next time it
    // is set. A folder that has files but no readable PNG gives an empty list instead, which is
    // cached.
    if (entries.isEmpty()) {
        return {};
    }
    SoundImageFrames frames = SoundImageFrames::create();
    for (const QFileInfo& entry : entries) {
        // Checked before each file, so a stopped load finishes at most the picture it is reading.
        if (*stop) {
            return {};
        }
        if (entry.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0) {
            continue;
        }
        // This runs on a pool thread, hence QImage: QPixmap belongs to the GUI thread.
        auto image = QSharedPointer<QImage>::create(read ? read(entry.absoluteFilePath())
                                                         : QImage(entry.absoluteFilePath()));
        if (!image->isNull()) {
            frames->append(image);
        }
    }
    return frames;
}

} // namespace

void SoundImageWidget::SetPictureReaderForTests(PictureReader reader)
{
    std::lock_guard<std::mutex> hold(g_readerLock);
    g_reader = std::move(reader);
}

// The finished signal reaches this widget in its own thread, so the cache and the frames are
// touched only there and need no lock.
SoundImageWidget::SoundImageWidget(QWidget* parent) : QWidget(parent)
{
    m_loader = new QFutureWatcher<SoundImageFrames>(this);
    connect(m_loader, &QFutureWatcherBase::finished, this, &SoundImageWidget::OnFolderLoaded);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &SoundImageWidget::OnPlayNextImage);
}

SoundImageWidget::~SoundImageWidget()
{
    // The load holds what it reads by value: it ends on the pool unwatched.
    m_stop->store(true);
    if (m_sound != nullptr) {
        m_sound->Stop();
    }
}

// The timer is stopped before the sound is replaced, because a delayed start still waiting would
// play the new sound. For a folder not in the cache m_frames stays null until the load ends;
// meanwhile nothing is painted and clicks are ignored.
void SoundImageWidget::SetSoundImage(const QString& folder, const QString& soundFile)
{
    m_frame = 0;
    m_timer->stop();
    if (m_sound != nullptr) {
        m_sound->Stop();
    }
    m_sound.reset(mediamodule::MakeSound(soundFile));
    m_frames.reset();
    m_folder = folder;
    if (m_cache.contains(folder)) {
        m_frames = m_cache.value(folder);
    } else {
        AddFolderImages(folder);
    }
    update();
}

bool SoundImageWidget::IsLoading() const
{
    return m_loading || !m_pendingFolder.isEmpty();
}

bool SoundImageWidget::IsTimerActive() const
{
    return m_timer->isActive();
}

void SoundImageWidget::AddFolderImages(const QString& folder)
{
    // One load at a time: a folder asked for meanwhile follows it.
    if (m_loading) {
        // There is one waiting place and the latest request takes it: if B and then C are asked
        // for while A loads, B is dropped and C follows A.
        m_pendingFolder = folder;
        return;
    }
    m_loading = true;
    m_loadingFolder = folder;
    // The reader and the stop flag are copied into the task here, so the task never touches the
    // widget and may outlive it.
    m_loader->setFuture(QtConcurrent::run(
        [folder, stop = m_stop, read = Reader()] { return LoadFolder(folder, stop, read); }));
}

void SoundImageWidget::OnFolderLoaded()
{
    // Must be cleared before AddFolderImages is called below, which would otherwise only queue the
    // folder again.
    m_loading = false;
    const QString path = m_loadingFolder;
    const SoundImageFrames frames = m_loader->result();
    if (frames) {
        m_cache.insert(path, frames);
        // The widget may have moved on to another folder during the load. The frames are then
        // cached but not shown.
        if (path == m_folder) {
            m_frames = frames;
            update();
        }
    }
    if (!m_pendingFolder.isEmpty()) {
        const QString next = m_pendingFolder;
        m_pendingFolder.clear();
        if (!m_cache.contains(next)) {
            AddFolderImages(next);
        } else if (next == m_folder) {
            m_frames = m_cache.value(next);
            update();
        }
    }
}

// With a delay, m_frame stays 0 and the timer runs once for delayMs; OnPlayNextImage sees the 0
// and starts the real playback. Without a sound nothing plays, as the sound decides when the
// animation ends.
void SoundImageWidget::PlaySoundImage(int intervalMs, int delayMs)
{
    if (m_sound == nullptr) {
        return;
    }
    m_intervalMs = intervalMs;
    if (delayMs <= 0) {
        StartSoundImage();
    } else {
        m_frame = 0;
        m_timer->start(delayMs);
    }
}

// Needs m_sound to be set: PlaySoundImage checks it, and SetSoundImage stops the timer before
// changing it. Starting the timer again replaces a delay with the frame interval.
void SoundImageWidget::StartSoundImage()
{
    // Must not be 0, which would mean at rest to the timer slot, the geometry and the click
    // handling.
    m_frame = 1;
    m_timer->start(m_intervalMs);
    UpdatePlayAndStopGeometry();
    m_sound->Play();
}

void SoundImageWidget::StopSoundImage()
{
    m_frame = 0;
    if (m_sound != nullptr) {
        m_sound->Stop();
    }
    m_timer->stop();
    UpdatePlayAndStopGeometry();
    update();
}

void SoundImageWidget::SetPlayAndStopGeometry(const QRect& playGeometry, const QRect& stopGeometry)
{
    m_playGeometry = playGeometry;
    m_stopGeometry = stopGeometry;
    m_switchGeometry = true;
    UpdatePlayAndStopGeometry();
}

void SoundImageWidget::UpdatePlayAndStopGeometry()
{
    if (m_switchGeometry) {
        // Reads m_frame, so callers set the frame first.
        m_pictureGeometry = m_frame != 0 ? m_playGeometry : m_stopGeometry;
        const QWidget* parent = parentWidget();
        // The widget is clipped to its parent, while m_pictureGeometry keeps the full rectangle
        // for PictureRect().
        setGeometry(parent != nullptr ? m_pictureGeometry.intersected(parent->rect()) : m_pictureGeometry);
    }
}

void SoundImageWidget::OnPlayNextImage()
{
    if (m_frame == 0) {
        StartSoundImage();
        return;
    }
    if (m_sound == nullptr || m_sound->IsFinished()) {
        m_timer->stop();
        m_frame = 0;
        UpdatePlayAndStopGeometry();
    } else {
        // Counts on without wrapping; CurrentImage takes the remainder. With 4 pictures the count
        // 1, 2, 3, 4, 5 shows pictures 1, 2, 3, 0, 1, and the 4 still means playing.
        ++m_frame;
    }
    update();
}

QImage SoundImageWidget::CurrentImage() const
{
    if (m_frames.isNull() || m_frames->isEmpty()) {
        return QImage();
    }
    return *m_frames->at(m_frame % m_frames->size());
}

void SoundImageWidget::paintEvent(QPaintEvent* /*event*/)
{
    const QImage image = CurrentImage();
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(PictureRect(), image);
}

// Gives the full picture rectangle in widget coordinates, so a clipped widget cuts the picture off
// rather than squeezing it. A geometry of x -20 and width 100 gives a widget at x 0 of width 80;
// the picture is drawn from -20 and loses its first 20 pixels.
QRect SoundImageWidget::PictureRect() const
{
    return m_switchGeometry && m_pictureGeometry.isValid() ? m_pictureGeometry.translated(-pos()) : rect();
}

void SoundImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_frames.isNull()) {
        bool counts = true;
        const QRect picture = PictureRect();
        // Only pictures drawn wider than high are tested for transparency; on others the whole
        // widget takes the click.
        if (!m_frames->isEmpty() && picture.width() > picture.height()) {
            // A click on a see-through part of the picture does not count.
            const QImage image = CurrentImage();
            // Maps the click to image pixels: at 50 in a picture drawn 200 wide from an image 400
            // wide, x is 50 * 400 / 200 = 100.
            const int x = (event->pos().x() - picture.x()) * image.width() / qMax(1, picture.width());
            const int y = (event->pos().y() - picture.y()) * image.height() / qMax(1, picture.height());
            if (image.valid(x, y) && qAlpha(image.pixel(x, y)) == 0) {
                counts = false;
            }
        }
        if (counts) {
            if (m_frame != 0) {
                StopSoundImage();
            } else {
                // A click during a delayed start also comes here, since m_frame is still 0, and
                // starts playback at once.
                PlaySoundImage(m_intervalMs, 0);
            }
        }
    }
    QWidget::mouseReleaseEvent(event);
}

// --- picture label ---

BKImgLabel::BKImgLabel(bool iconMode, QWidget* parent) : QLabel(parent), m_iconMode(iconMode)
{
    setObjectName("BKImgLabel");
    setFocusPolicy(Qt::ClickFocus);
}

// The pixmap is made for the label's size at this moment, so the label needs its final size before
// the call; a later resize does not render it again.
void BKImgLabel::setImgPath(const QString& path)
{
    m_image.load(path);
    if (m_image.isNull()) {
        picturecheck::Failed(path);
        return;
    }
    m_path = path;
    QPixmap pixmap = QPixmap::fromImage(m_image);
    int radius = 8;
    int w = width();
    int h = height();
    if (m_iconMode) {
        pixmap = pixmap.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        setPixmap(getDefaultRoundedPixmap(pixmap, radius, w, h));
    } else {
        setPixmap(getRoundedPixmap(pixmap, radius, w, h));
    }
    update();
}

void BKImgLabel::setSelect(bool selected)
{
    m_selected = selected;
    update();
}

QPixmap BKImgLabel::getRoundedPixmap(const QPixmap& picture, int& radius, int& width, int& height)
{
    // At least one pixel each way, as a pixmap without area is null and cannot be painted on.
    QPixmap canvas(qMax(1, width), qMax(1, height));
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    painter.setClipPath(path);
    painter.drawPixmap(QRect(0, 0, width, height),
                       picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return canvas;
}

// Unlike getRoundedPixmap, the picture keeps its size and is centred on a filled plate: 40 pixels
// in a label 100 wide start at (100 - 40) * 0.5 = 30.
QPixmap BKImgLabel::getDefaultRoundedPixmap(const QPixmap& picture, int& radius, int& width, int& height)
{
    QPixmap canvas(qMax(1, width), qMax(1, height));
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    painter.fillPath(path, QColor(243, 242, 238));
    painter.setClipPath(path);
    painter.drawPixmap(static_cast<int>((width - picture.width()) * 0.5),
                       static_cast<int>((height - picture.height()) * 0.5), picture);
    return canvas;
}

void BKImgLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (m_image.isNull() || !m_selected) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor("#FFB401"), 2));
    // The pen is 2 wide and centred on the outline, so the outline moves in by 1 to keep the whole
    // stroke inside the label.
    painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 7, 7);
}

void BKImgLabel::mousePressEvent(QMouseEvent* event)
{
    if (m_selected) {
        return;
    }
    emit sigClicked(true, m_iconMode ? QString() : m_path);
    // Set after the emit, so a directly connected slot that deselects a whole group of labels does
    // not undo this selection.
    m_selected = true;
    update();
    QLabel::mousePressEvent(event);
}
