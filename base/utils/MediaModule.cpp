#include "utils/MediaModule.h"

#include "log/LogManager.h"
#include "thread_marks/CheckerFrames.h"
#include "thread_marks/LibraryWork.h"
#include "thread_marks/MediaPipeline.h"
#include "utils/OpenSslFirstSetup.h"
#include "utils/OpenSslThreadEnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace mediamodule {

namespace {

const QString kFileName = QStringLiteral("libQZMediaModule.so");

// The folder of the object this code was linked into: lib/ for the shared
// base library, bin/ for a program that links its objects.
QString OwnFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) {
        return QString();
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

struct Entries
{
    CreateVideo video = nullptr;
    CreateSound sound = nullptr;
    PlaySoundOnce once = nullptr;
    DefaultAudioDevice defaultDevice = nullptr;
    AudioDevices devices = nullptr;
    PrepareFramework prepare = nullptr;
};

const Entries& Module()
{
    static const Entries entries = [] {
        // The framework's plug-ins use OpenSSL on this thread.
        openssl_setup::Once();
        Entries found;
        QStringList folders;
        const QString own = OwnFolder();
        if (!own.isEmpty()) {
            folders << own << own + QStringLiteral("/../lib");
        }
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/../lib");
        QStringList reasons;
        for (const QString& folder : folders) {
            const QString path = QDir::cleanPath(folder + QLatin1Char('/') + kFileName);
            if (!QFileInfo::exists(path)) {
                continue;
            }
            // Never unloaded: its widgets and timers outlive any owner here.
            // Qt files the library in a registry of its own, under its own
            // lock, where every later library's name is looked up.
            const QString error = thread_checker::LibrarysOwnWork([&] {
                QLibrary library(path);
                found.video = reinterpret_cast<CreateVideo>(library.resolve(kCreateVideo));
                found.sound = reinterpret_cast<CreateSound>(library.resolve(kCreateSound));
                found.once = reinterpret_cast<PlaySoundOnce>(library.resolve(kPlaySoundOnce));
                found.defaultDevice =
                    reinterpret_cast<DefaultAudioDevice>(library.resolve(kDefaultAudioDevice));
                found.devices = reinterpret_cast<AudioDevices>(library.resolve(kAudioDevices));
                found.prepare = reinterpret_cast<PrepareFramework>(library.resolve(kPrepareFramework));
                return library.errorString();
            });
            if (found.video != nullptr && found.sound != nullptr && found.once != nullptr &&
                found.defaultDevice != nullptr && found.devices != nullptr && found.prepare != nullptr) {
                return found;
            }
            reasons << QStringLiteral("%1: %2").arg(path, error);
            found = Entries();
        }
        QZ_LOG(LogLevel::Error,
               QStringLiteral("media module not usable (%1): %2")
                   .arg(folders.join(QLatin1Char(' ')),
                        reasons.isEmpty() ? QStringLiteral("not found") : reasons.join("; ")));
        return found;
    }();
    return entries;
}

// Says once, from the worker, that the preparation is over; the waiters'
// connections take it to their own threads and go with their contexts.
class Preparation : public QObject
{
    Q_OBJECT
public:
    std::mutex lock;
    bool started = false;
    std::atomic<bool> done{false};

signals:
    void Done();
};

Preparation& State()
{
    // Never destroyed: a worker may still say Done as the program ends.
    static Preparation* state = new Preparation;
    return *state;
}

const char* const kRegistryHelper = "QZMediaPrepare";

// GStreamer's registry held in memory (its plug-in lists, its library and
// what it links, about 2-3 MiB) stays for the process's life once started:
// the slow part, bringing the registry file up to date, runs in the helper
// program instead, and the first player's own start only reads that file.
// False, logged, when the helper is missing or failed.
bool UpdateRegistryApart()
{
    QString helper;
    QStringList tried;
    for (const QString& folder :
         {OwnFolder() + QStringLiteral("/../bin"), QCoreApplication::applicationDirPath()}) {
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(kRegistryHelper));
        tried << path;
        if (QFileInfo(path).isExecutable()) {
            helper = path;
            break;
        }
    }
    if (helper.isEmpty()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no %1 (%2): the media framework starts in this process")
                                      .arg(QLatin1String(kRegistryHelper), tried.join(QLatin1Char(' '))));
        return false;
    }
    const QByteArray file = QFile::encodeName(helper);
    char* const argv[] = {const_cast<char*>(file.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Only the standard streams: the program's sockets and pipes stay its own.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, file.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("%1 not started (error %2): the media framework starts in this "
                              "process")
                   .arg(helper)
                   .arg(spawned));
        return false;
    }
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("%1 failed (status %2): the media framework starts in this process")
                   .arg(helper)
                   .arg(waited == pid ? status : -1));
        return false;
    }
    return true;
}

} // namespace

void Prepare()
{
    Preparation& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.started) {
            return;
        }
        state.started = true;
    }
    // On a thread of its own, never one of the application's pool, whose
    // every task the application waits for as it ends: GStreamer's start
    // waits for its scanner program, which may take any time to answer (a
    // busy machine, a plug-in that hangs). The thread is left to the
    // program's end; its state is never destroyed.
    std::thread([&state] {
        QElapsedTimer clock;
        clock.start();
        const Entries& module = Module();
        bool started = false;
        if (module.prepare != nullptr) {
            started = UpdateRegistryApart();
            if (!started) {
                // The framework's start stays in this process, as the
                // first player would make it.
                started = module.prepare();
            }
        }
        // This thread made OpenSSL's state (its first setup, the plug-ins'
        // use): freed here, not at its end, which may meet the exit's cleanup.
        openssl_threads::FreeStateNow();
        QZ_LOG(LogLevel::Info,
               QStringLiteral("media layer prepared in %1 ms%2")
                   .arg(clock.elapsed())
                   .arg(started ? QString() : QStringLiteral(" (its framework not started)")));
        {
            std::lock_guard<std::mutex> guard(state.lock);
            state.done.store(true);
        }
        emit state.Done();
    }).detach();
}

bool Prepared()
{
    return State().done.load();
}

void WhenPrepared(QObject* context, std::function<void()> fn)
{
    Preparation& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.done.load()) {
            // Done comes once, after this (it is said after done is set).
            QObject::connect(&state, &Preparation::Done, context, std::move(fn), Qt::QueuedConnection);
            fn = nullptr;
        }
    }
    if (fn) {
        fn();
        return;
    }
    Prepare();
}

namespace {

using thread_checker::InThePipeline;

// Every call of the module's player runs under the frame the checker's
// suppressions name (thread_marks/MediaPipeline.h); the player's calls are
// the window thread's, see MediaModuleApi.h.
class PipelineVideo final : public Video
{
public:
    explicit PipelineVideo(Video* video) : m_video(video) {}
    ~PipelineVideo() override
    {
        InThePipeline([&] { delete m_video; });
    }
    void Open(const QString& absolutePath) override
    {
        InThePipeline([&] { m_video->Open(absolutePath); });
    }
    void Play() override
    {
        InThePipeline([&] { m_video->Play(); });
    }
    void Pause() override
    {
        InThePipeline([&] { m_video->Pause(); });
    }
    void Stop() override
    {
        InThePipeline([&] { m_video->Stop(); });
    }
    void Seek(qint64 ms) override
    {
        InThePipeline([&] { m_video->Seek(ms); });
    }
    void Resize(int width, int height) override
    {
        InThePipeline([&] { m_video->Resize(width, height); });
    }

private:
    Video* m_video;
};

} // namespace

Video* MakeVideo(QWidget* window, VideoEvents events)
{
    const Entries& module = Module();
    Video* video = module.video != nullptr ? module.video(window, std::move(events)) : nullptr;
    return video != nullptr ? new PipelineVideo(video) : nullptr;
}

Sound* MakeSound(const QString& file)
{
    const Entries& module = Module();
    return module.sound != nullptr ? module.sound(file) : nullptr;
}

void PlayOnce(const QString& file)
{
    const Entries& module = Module();
    if (module.once != nullptr) {
        module.once(file);
    }
}

// The module's device lists come from Qt Multimedia, which asks the sound
// server's threaded loop: its objects are made on the loop's thread and
// handed to the asking one through the sound library's own atomics, which
// the thread checker does not see. The suppressions name the frame the ask
// runs below (QtMultimediaAsksTheSoundServer, thread_marks/
// CheckerFrames.h), which is outside the module: the checker's reports
// leave the frames of libraries loaded late unnamed. Below it run the
// module's two-line entries, Qt Multimedia and the sound library.

QString DefaultDevice(bool output)
{
    const Entries& module = Module();
    return module.defaultDevice != nullptr
               ? thread_checker::InFrame(QtMultimediaAsksTheSoundServer,
                                         [&] { return module.defaultDevice(output); })
               : QString();
}

QStringList Devices(bool output)
{
    const Entries& module = Module();
    return module.devices != nullptr ? thread_checker::InFrame(QtMultimediaAsksTheSoundServer,
                                                               [&] { return module.devices(output); })
                                     : QStringList();
}

} // namespace mediamodule

#include "MediaModule.moc"
