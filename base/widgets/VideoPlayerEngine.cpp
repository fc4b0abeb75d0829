#include "log/LogManager.h"
#include "widgets/MediaPlayerEngine.h"

#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>

namespace {

// Error codes of a refused open command.
enum OpenError
{
    kBadRecord = 1
};

class VideoPlayerEngine : public MediaPlayerEngine
{
public:
    explicit VideoPlayerEngine(QWidget* window) : MediaPlayerEngine(nullptr)
    {
        m_video = new QVideoWidget(window);
        m_video->setObjectName("mediaPlayVideo");
        m_video->setGeometry(0, 0, window->width(), window->height());
        m_video->hide();
        m_player = new QMediaPlayer(this);
        m_player->setVideoOutput(m_video);
        connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
            if (ms > 0) {
                emit Report(WM_PLAYER_DURATION, static_cast<quint64>(ms / 1000));
            }
        });
        connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
            const qint64 seconds = ms / 1000;
            if (seconds != m_lastSecond) {
                m_lastSecond = seconds;
                emit Report(WM_PLAYER_POSITION, static_cast<quint64>(seconds));
            }
        });
        connect(m_player, &QMediaPlayer::stateChanged, this, &VideoPlayerEngine::OnState);
        connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
                &VideoPlayerEngine::OnError);
        QTimer::singleShot(0, this, [this] { emit Report(WM_PLAYER_READY, 1); });
    }

    ~VideoPlayerEngine() override
    {
        m_player->stop();
        delete m_video.data();
    }

    bool SendOpen(const QByteArray& record, int /*timeoutMs*/, int* error) override
    {
        QString path;
        bool openMode = false;
        if (!ParseOpenRecord(record, &path, &openMode)) {
            *error = kBadRecord;
            return false;
        }
        QZ_LOG(LogLevel::Info, path);
        m_lastSecond = -1;
        m_stopCommanded = false;
        m_player->setMedia(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        if (m_video) {
            m_video->show();
            m_video->raise();
        }
        m_player->play();
        return true;
    }

    void PostCommand(int message, quint64 wParam) override
    {
        switch (message) {
        case WM_PLAYER_PLAY:
            m_player->play();
            break;
        case WM_PLAYER_PAUSE:
            m_player->pause();
            break;
        case WM_PLAYER_SIZE:
            if (m_video) {
                m_video->resize(static_cast<int>((wParam >> 16) & 0xFFFF), static_cast<int>(wParam & 0xFFFF));
            }
            break;
        case WM_PLAYER_STOP:
            m_stopCommanded = true;
            m_player->stop();
            break;
        case WM_PLAYER_SEEK:
            m_player->setPosition(static_cast<qint64>(wParam) * 1000);
            break;
        default:
            QZ_LOG(LogLevel::Warning, QStringLiteral("unknown command %1").arg(message));
            break;
        }
    }

private:
    void OnState(QMediaPlayer::State state)
    {
        switch (state) {
        case QMediaPlayer::PlayingState:
            emit Report(WM_PLAYER_PLAY, 0);
            break;
        case QMediaPlayer::PausedState:
            emit Report(WM_PLAYER_PAUSE, 0);
            break;
        case QMediaPlayer::StoppedState:
            if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia) {
                emit Report(WM_PLAYER_ENDED, 0);
            } else if (!m_stopCommanded) {
                // Only stops of the player's own are reported.
                emit Report(WM_PLAYER_STOP, 0);
            }
            m_stopCommanded = false;
            break;
        }
    }

    void OnError(QMediaPlayer::Error error)
    {
        QZ_LOG(LogLevel::Error, QStringLiteral("%1 (%2)").arg(m_player->errorString()).arg(error));
        // A video that cannot be played is over: the window offers a restart
        // and its owner moves on.
        m_stopCommanded = true;
        emit Report(WM_PLAYER_ENDED, 0);
    }

    QMediaPlayer* m_player = nullptr;
    QPointer<QVideoWidget> m_video;
    qint64 m_lastSecond = -1;
    bool m_stopCommanded = false;
};

} // namespace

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

MediaPlayerEngine* CreateVideoPlayerEngine(QWidget* window)
{
    return new VideoPlayerEngine(window);
}
