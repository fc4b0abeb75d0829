/*
 * Plays animations while their widget is shown, in two ways. PlayWhileShown attaches a watcher to
 * an existing QMovie, starting and stopping it with the widget and starting it again when it
 * finishes. LoopWhileShown takes decoded frames from a store shared by file name, steps through
 * them with a timer and emits FrameChanged, after which Frame gives the new picture. Both follow
 * the widget through an event filter, and start at once if it is already visible, since no Show
 * event would then come.
 */
#include "widgets/PlayWhileShown.h"

#include "log/LogManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QImageReader>
#include <QMovie>
#include <QPointer>
#include <QTimerEvent>
#include <QVector>
#include <QWidget>
#include <algorithm>

namespace {

// A child of the movie, so the plain m_movie pointer lasts as long as the watch does; the widget
// may go first, hence the QPointer.
class ShownWatch final : public QObject
{
public:
    ShownWatch(QMovie* movie, QWidget* shownIn) : QObject(movie), m_movie(movie), m_shownIn(shownIn)
    {
        shownIn->installEventFilter(this);
        // A movie with a limited loop count ends by itself; this keeps it going while the widget
        // is visible.
        connect(movie, &QMovie::finished, this, [this]() {
            if (m_shownIn && m_shownIn->isVisible()) {
                m_movie->start();
            }
        });
        if (shownIn->isVisible()) {
            movie->start();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_shownIn) {
            if (event->type() == QEvent::Show && m_movie->state() != QMovie::Running) {
                m_movie->start();
            } else if (event->type() == QEvent::Hide) {
                m_movie->stop();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMovie* m_movie;
    QPointer<QWidget> m_shownIn;
};

} // namespace

void PlayWhileShown(QMovie* movie, QWidget* shownIn)
{
    if (movie != nullptr && shownIn != nullptr) {
        new ShownWatch(movie, shownIn);
    }
}

// The two lists run in parallel: Read adds to both for each frame, so one index serves both.
struct LoopWhileShown::Frames
{
    QVector<QPixmap> pixmaps;
    // How long each frame stays, in milliseconds, as the file gives it.
    QVector<int> delays;
};

namespace {

// The files' frames, kept with the application (pixmaps do not outlive it).
class FrameStore final : public QObject
{
public:
    using Frames = LoopWhileShown::Frames;

    static std::shared_ptr<const Frames> Of(const QString& file)
    {
        // The store is the application's child, so this pointer turns null when the application
        // goes.
        static QPointer<FrameStore> store;
        if (store == nullptr) {
            store = new FrameStore();
            store->setParent(QCoreApplication::instance());
        }
        // A reference into the hash, so the result is kept by assigning to it. A file without a
        // readable frame keeps an empty Frames, and is neither read nor logged again.
        std::shared_ptr<const Frames>& kept = store->m_files[file];
        if (kept == nullptr) {
            kept = Read(file);
        }
        return kept;
    }

private:
    // Frame by frame as a movie reads them: each frame's delay is the
    // reader's after that frame.
    static std::shared_ptr<const Frames> Read(const QString& file)
    {
        auto frames = std::make_shared<Frames>();
        QImageReader reader(file);
        while (reader.canRead()) {
            QImage image = reader.read();
            if (image.isNull()) {
                break;
            }
            frames->pixmaps.push_back(QPixmap::fromImage(std::move(image)));
            // The delay may be negative when the reader has none to give; a timer needs zero or
            // more.
            frames->delays.push_back(std::max(0, reader.nextImageDelay()));
        }
        if (frames->pixmaps.isEmpty()) {
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("cannot read the animation %1: %2").arg(file, reader.errorString()));
        }
        return frames;
    }

    QHash<QString, std::shared_ptr<const Frames>> m_files;
};

} // namespace

// `shownIn` must not be null: it is used at once, and as the parent it ends this object with
// itself.
LoopWhileShown::LoopWhileShown(const QString& file, QWidget* shownIn)
    : QObject(shownIn), m_frames(FrameStore::Of(file)), m_shownIn(shownIn)
{
    shownIn->installEventFilter(this);
    if (shownIn->isVisible()) {
        Start();
    }
}

LoopWhileShown::~LoopWhileShown() = default;

// Stop leaves m_index alone, so the last frame shown is still given while the widget is hidden.
QPixmap LoopWhileShown::Frame() const
{
    return m_index >= 0 ? m_frames->pixmaps[m_index] : QPixmap();
}

bool LoopWhileShown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_shownIn) {
        // A second Show while playing must not jump back to the first frame.
        if (event->type() == QEvent::Show && !m_playing) {
            Start();
        } else if (event->type() == QEvent::Hide) {
            Stop();
        }
    }
    return QObject::eventFilter(watched, event);
}

void LoopWhileShown::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // Wraps at the end: with three frames, 2 is followed by (2 + 1) % 3 = 0.
    Show((m_index + 1) % m_frames->pixmaps.size());
}

void LoopWhileShown::Start()
{
    if (m_frames->pixmaps.isEmpty()) {
        return;
    }
    m_playing = true;
    Show(0);
}

void LoopWhileShown::Stop()
{
    m_playing = false;
    m_timer.stop();
}

void LoopWhileShown::Show(int index)
{
    m_index = index;
    if (m_frames->pixmaps.size() > 1) {
        // Started anew for each frame, as delays differ: with 100 and 40, the first frame stays
        // 100 ms and the second 40.
        m_timer.start(m_frames->delays[index], Qt::CoarseTimer, this);
    } else {
        // A single frame needs no timer, but is still announced below.
        m_timer.stop();
    }
    emit FrameChanged();
}
