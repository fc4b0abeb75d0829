/*
 * Runs a video behind the message-style player protocol: commands come in as an open record or as
 * a message number with a packed value, and the media module's callbacks go out as Report signals.
 * A player may be handed out before its video exists; until it does, opening is refused and posted
 * commands are dropped. Times cross the protocol in whole seconds, while the video works in
 * milliseconds. The functions at the end build and check the open record and create the player.
 */
#include "log/LogManager.h"
#include "utils/MediaModule.h"
#include "widgets/MediaPlayerEngine.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace {

// Error codes of a refused open command.
enum OpenError
{
    kBadRecord = 1,
    kNoPlayer = 2
};

// The player protocol over the media module's video (opened at the first
// player: Qt Multimedia is not mapped before).
class VideoPlayerEngine : public MediaPlayerEngine
{
public:
    // Null comes back only when the media layer is already prepared and the video cannot be made.
    // Before that the outcome is unknown, so the engine is returned without a video and the result
    // arrives later as a READY or ENDED report.
    static VideoPlayerEngine* Create(QWidget* window)
    {
        auto engine = std::make_unique<VideoPlayerEngine>();
        if (mediamodule::Prepared() && !engine->Attach(window)) {
            return nullptr;
        }
        // The first player of the program takes commands once the media
        // layer has started on its worker; one that cannot be made then is
        // a video that cannot be played, over at once.
        QPointer<QWidget> target(window);
        mediamodule::WhenPrepared(engine.get(), [self = engine.get(), target] {
            // A video attached above is kept, not made twice. The window may have been destroyed
            // while the media layer was starting, hence the guarded pointer.
            const bool attached = self->m_video || (target && self->Attach(target));
            if (!attached) {
                QZ_LOG(LogLevel::Error, QStringLiteral("no player for the window"));
            }
            // On a later turn: the window connects after Create returns.
            QTimer::singleShot(0, self, [self, attached] {
                emit self->Report(attached ? WM_PLAYER_READY : WM_PLAYER_ENDED, attached ? 1 : 0);
            });
        });
        return engine.release();
    }

    VideoPlayerEngine() : MediaPlayerEngine(nullptr) {}

    bool SendOpen(const QByteArray& record, int /*timeoutMs*/, int* error) override
    {
        QString path;
        bool openMode = false;
        if (!ParseOpenRecord(record, &path, &openMode)) {
            *error = kBadRecord;
            return false;
        }
        if (!m_video) {
            *error = kNoPlayer;
            return false;
        }
        QZ_LOG(LogLevel::Info, path);
        // No real second equals -1, so the first position of the new file is reported even if the
        // last file stopped at the same second.
        m_lastSecond = -1;
        m_stopCommanded = false;
        m_video->Open(QFileInfo(path).absoluteFilePath());
        return true;
    }

    void PostCommand(int message, quint64 wParam) override
    {
        if (!m_video) {
            return; // not ready yet, or never
        }
        switch (message) {
        case WM_PLAYER_PLAY:
            m_video->Play();
            break;
        case WM_PLAYER_PAUSE:
            m_video->Pause();
            break;
        case WM_PLAYER_SIZE:
            // Width sits in the high 16 bits and height in the low 16: 0x050002D0 gives 1280 by
            // 720.
            m_video->Resize(static_cast<int>((wParam >> 16) & 0xFFFF), static_cast<int>(wParam & 0xFFFF));
            break;
        case WM_PLAYER_STOP:
            // Set before Stop, so that a state callback arriving during that call already finds
            // it.
            m_stopCommanded = true;
            m_video->Stop();
            break;
        case WM_PLAYER_SEEK:
            // The command carries seconds: 90 becomes 90000 ms.
            m_video->Seek(static_cast<qint64>(wParam) * 1000);
            break;
        default:
            QZ_LOG(LogLevel::Warning, QStringLiteral("unknown command %1").arg(message));
            break;
        }
    }

private:
    bool Attach(QWidget* window)
    {
        mediamodule::VideoEvents events;
        events.duration = [this](qint64 ms) {
            // A length of zero or less is not reported. The rest is cut to whole seconds, so 61900
            // ms goes out as 61.
            if (ms > 0) {
                emit Report(WM_PLAYER_DURATION, static_cast<quint64>(ms / 1000));
            }
        };
        events.position = [this](qint64 ms) {
            const qint64 seconds = ms / 1000;
            // Position callbacks within the same second are swallowed: 4100 and 4900 ms give one
            // report of 4.
            if (seconds != m_lastSecond) {
                m_lastSecond = seconds;
                emit Report(WM_PLAYER_POSITION, static_cast<quint64>(seconds));
            }
        };
        events.state = [this](int state, bool endOfMedia) { OnState(state, endOfMedia); };
        events.error = [this](const QString& text, int code) { OnError(text, code); };
        m_video.reset(mediamodule::MakeVideo(window, std::move(events)));
        return m_video != nullptr;
    }

    void OnState(int state, bool endOfMedia)
    {
        switch (state) {
        case mediamodule::kPlaying:
            emit Report(WM_PLAYER_PLAY, 0);
            break;
        case mediamodule::kPaused:
            emit Report(WM_PLAYER_PAUSE, 0);
            break;
        default:
            if (endOfMedia) {
                emit Report(WM_PLAYER_ENDED, 0);
            } else if (!m_stopCommanded) {
                // Only stops of the player's own are reported.
                emit Report(WM_PLAYER_STOP, 0);
            }
            // The flag covers one stop, so a later stop of the player's own is reported again.
            m_stopCommanded = false;
            break;
        }
    }

    // Reports the end itself and marks the stop as commanded, so a plain stop state following the
    // error adds no STOP report.
    void OnError(const QString& text, int code)
    {
        QZ_LOG(LogLevel::Error, QStringLiteral("%1 (%2)").arg(text).arg(code));
        // A video that cannot be played is over: the window offers a restart
        // and its owner moves on.
        m_stopCommanded = true;
        emit Report(WM_PLAYER_ENDED, 0);
    }

    // Null until Attach succeeds; SendOpen and PostCommand test it before use.
    std::unique_ptr<mediamodule::Video> m_video;
    qint64 m_lastSecond = -1;
    bool m_stopCommanded = false;
};

} // namespace

// Layout: a 1, then the mode (1 for openMode, else 2), the path in UTF-8 and a closing zero. "/a"
// with openMode true gives the bytes 01 01 2F 61 00.
QByteArray BuildOpenRecord(const QString& path, bool openMode)
{
    const QByteArray utf8 = path.toUtf8();
    QByteArray record;
    record.reserve(utf8.size() + 3);
    record.append(char(1));
    record.append(char(openMode ? 1 : 2));
    record.append(utf8);
    record.append(char(0));
    return record;
}

bool ParseOpenRecord(const QByteArray& record, QString* path, bool* openMode)
{
    // Three bytes are the least, which is a record with an empty path. The outputs are written
    // only once all checks have passed, so a refused record leaves them as they were.
    if (record.size() < 3 || record.at(0) != 1 || (record.at(1) != 1 && record.at(1) != 2) ||
        record.at(record.size() - 1) != 0) {
        return false;
    }
    const QByteArray utf8 = record.mid(2, record.size() - 3);
    if (utf8.contains('\0')) {
        return false;
    }
    *path = QString::fromUtf8(utf8);
    *openMode = record.at(1) == 1;
    return true;
}

// The engine is made without a parent, so the caller owns what it gets.
MediaPlayerEngine* CreateVideoPlayerEngine(QWidget* window)
{
    return window != nullptr ? VideoPlayerEngine::Create(window) : nullptr;
}
