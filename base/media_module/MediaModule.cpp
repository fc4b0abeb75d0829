// libQZMediaModule.so: the base library's videos and sounds over Qt
// Multimedia, opened by the base library at the first of them.
#include "MediaModuleApi.h"

#include <QAudioDeviceInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QSound>
#include <QUrl>
#include <QVideoWidget>
#include <QWidget>
#include <dlfcn.h>
#include <memory>

#define TAVLO_MEDIA_API extern "C" __attribute__((visibility("default")))

namespace {

class QtVideo : public mediamodule::Video
{
public:
    QtVideo(QWidget* window, mediamodule::VideoEvents events) : m_events(std::move(events))
    {
        m_video = new QVideoWidget(window);
        m_video->setObjectName(QStringLiteral("mediaPlayVideo"));
        m_video->setGeometry(0, 0, window->width(), window->height());
        m_video->hide();
        m_player = std::make_unique<QMediaPlayer>();
        m_player->setVideoOutput(m_video);
        QObject::connect(m_player.get(), &QMediaPlayer::durationChanged, [this](qint64 ms) {
            if (m_events.duration) {
                m_events.duration(ms);
            }
        });
        QObject::connect(m_player.get(), &QMediaPlayer::positionChanged, [this](qint64 ms) {
            if (m_events.position) {
                m_events.position(ms);
            }
        });
        QObject::connect(m_player.get(), &QMediaPlayer::stateChanged, [this](QMediaPlayer::State state) {
            if (!m_events.state) {
                return;
            }
            switch (state) {
            case QMediaPlayer::PlayingState:
                m_events.state(mediamodule::kPlaying, false);
                break;
            case QMediaPlayer::PausedState:
                m_events.state(mediamodule::kPaused, false);
                break;
            case QMediaPlayer::StoppedState:
                m_events.state(mediamodule::kStopped, m_player->mediaStatus() == QMediaPlayer::EndOfMedia);
                break;
            }
        });
        QObject::connect(m_player.get(), QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error),
                         [this](QMediaPlayer::Error error) {
                             if (m_events.error) {
                                 m_events.error(m_player->errorString(), static_cast<int>(error));
                             }
                         });
    }

    ~QtVideo() override
    {
        // No reports into an owner that is going away.
        m_player->disconnect();
        m_player->stop();
        m_player.reset();
        delete m_video.data();
    }

    void Open(const QString& absolutePath) override
    {
        m_player->setMedia(QUrl::fromLocalFile(absolutePath));
        if (m_video) {
            m_video->show();
            m_video->raise();
        }
        m_player->play();
    }
    void Play() override { m_player->play(); }
    void Pause() override { m_player->pause(); }
    void Stop() override { m_player->stop(); }
    void Seek(qint64 ms) override { m_player->setPosition(ms); }
    void Resize(int width, int height) override
    {
        if (m_video) {
            m_video->resize(width, height);
        }
    }

private:
    mediamodule::VideoEvents m_events;
    std::unique_ptr<QMediaPlayer> m_player;
    QPointer<QVideoWidget> m_video;
};

class QtSound : public mediamodule::Sound
{
public:
    explicit QtSound(const QString& file) : m_sound(file) {}
    void Play() override { m_sound.play(); }
    void Stop() override { m_sound.stop(); }
    bool IsFinished() const override { return m_sound.isFinished(); }

private:
    QSound m_sound;
};

} // namespace

TAVLO_MEDIA_API mediamodule::Video* TavloMediaCreateVideo(QWidget* window, mediamodule::VideoEvents events)
{
    return window != nullptr ? new QtVideo(window, std::move(events)) : nullptr;
}

TAVLO_MEDIA_API mediamodule::Sound* TavloMediaCreateSound(const QString& file)
{
    return new QtSound(file);
}

TAVLO_MEDIA_API void TavloMediaPlaySoundOnce(const QString& file)
{
    QSound::play(file);
}

TAVLO_MEDIA_API QString TavloMediaDefaultAudioDevice(bool output)
{
    const QAudioDeviceInfo info =
        output ? QAudioDeviceInfo::defaultOutputDevice() : QAudioDeviceInfo::defaultInputDevice();
    return info.isNull() ? QString() : info.deviceName();
}

TAVLO_MEDIA_API QStringList TavloMediaAudioDevices(bool output)
{
    QStringList names;
    for (const QAudioDeviceInfo& info :
         QAudioDeviceInfo::availableDevices(output ? QAudio::AudioOutput : QAudio::AudioInput)) {
        names.append(info.deviceName());
    }
    return names;
}

TAVLO_MEDIA_API bool TavloMediaPrepareFramework()
{
    // Qt Multimedia's player service starts GStreamer at its first player.
    // That start reads GStreamer's plug-in registry, and builds it in a
    // fresh profile or after a plug-in update by running its scanner
    // program and waiting for it: a second and more on a busy machine.
    // GStreamer's start is once per process and guarded, so the player's
    // own start finds it done. The library stays loaded for the player.
    void* library = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    using InitCheck = int (*)(int* argc, char*** argv, void** error);
    const auto initCheck = reinterpret_cast<InitCheck>(::dlsym(library, "gst_init_check"));
    return initCheck != nullptr && initCheck(nullptr, nullptr, nullptr) != 0;
}
