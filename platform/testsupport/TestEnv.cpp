#include "testsupport/TestEnv.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

QString TempHome()
{
    return qEnvironmentVariable("TAVLO_TEST_HOME");
}

QString SyncTripsFile()
{
    return TempHome() + QStringLiteral("/sync-trips.log");
}

QString SourceDir()
{
    return qEnvironmentVariable("TAVLO_SOURCE_DIR", QStringLiteral(TAVLO_SOURCE_DIR_DEFAULT));
}

QString BinDir()
{
    return qEnvironmentVariable("TAVLO_BIN_DIR", QStringLiteral(TAVLO_BIN_DIR_DEFAULT));
}

namespace {

// Whether no one but the user and root may change path or a folder on its
// way: no sticky folder (one the machine cleans), none another may write.
bool OnlyOursOnTheWay(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) {
        return false;
    }
    QString at;
    const QStringList parts = real.split('/', Qt::SkipEmptyParts);
    for (int i = -1; i < parts.size(); ++i) {
        at += i < 0 ? QString() : '/' + parts.at(i);
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(at.isEmpty() ? QStringLiteral("/") : at).constData(), &st) != 0 ||
            (st.st_uid != 0 && st.st_uid != ::geteuid()) ||
            (st.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<QTemporaryDir> MakeInstallRoot()
{
    // The temporary folder where it is the user's own; else root's /run
    // (only root writes it, every user may enter it); else the user's home
    // as the run had it or as the password database has it (the test's own
    // lies in the temporary folder).
    QStringList bases{QDir::tempPath()};
    if (::geteuid() == 0) {
        bases << QStringLiteral("/run");
    }
    if (const QString home = qEnvironmentVariable("TAVLO_USER_HOME"); !home.isEmpty()) {
        bases << home;
    }
    if (const struct passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
        bases << QFile::decodeName(pw->pw_dir);
    }
    for (const QString& base : bases) {
        if (!OnlyOursOnTheWay(base)) {
            continue;
        }
        auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/.tavlo-test-installs-XXXXXX"));
        if (dir->isValid() && ::chmod(QFile::encodeName(dir->path()).constData(), 0755) == 0) {
            return dir;
        }
    }
    return nullptr;
}

} // namespace

QString InstallRoot()
{
    static const std::unique_ptr<QTemporaryDir> root = MakeInstallRoot();
    if (root == nullptr) {
        std::fprintf(stderr, "no folder here that an install may use: the temporary folder, /run (root) and "
                             "the home each have a sticky folder or one another user may write on the way\n");
        return QString();
    }
    return root->path();
}

InstallDir::InstallDir()
    : QTemporaryDir(InstallRoot().isEmpty() ? QDir::tempPath() + QStringLiteral("/no install root/XXXXXX")
                                            : InstallRoot() + QStringLiteral("/install-XXXXXX"))
{
}

int Slowdown()
{
    bool ok = false;
    const int given = qEnvironmentVariableIntValue("TAVLO_TEST_SLOWDOWN", &ok);
    return ok && given > 0 ? given : TAVLO_TEST_SLOWDOWN_DEFAULT;
}

int Patience(int plainMs)
{
    if (plainMs <= 0) {
        return plainMs;
    }
    return int(std::min<qint64>(qint64(plainMs) * Slowdown(), std::numeric_limits<int>::max()));
}

void KeepOnlyTheTestsScreen()
{
    const QByteArray own = qgetenv("TAVLO_TEST_DISPLAY");
    if (!own.isEmpty()) {
        qputenv("DISPLAY", own);
        qunsetenv("WAYLAND_DISPLAY");
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.isEmpty()) {
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
        return;
    }
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XAUTHORITY");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.startsWith("offscreen") && !platform.startsWith("minimal")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

bool CopyProgram(const QString& from, const QString& to, QString* why)
{
    QProcess copy;
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QStringLiteral("cp"), {QStringLiteral("--"), from, to});
    if (!copy.waitForFinished(Patience(30000)) || copy.exitStatus() != QProcess::NormalExit ||
        copy.exitCode() != 0) {
        *why = QStringLiteral("cp %1 %2: %3 %4")
                   .arg(from, to, copy.errorString(), QString::fromLocal8Bit(copy.readAll().trimmed()));
        return false;
    }
    if (!QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::ExeOwner)) {
        *why = QStringLiteral("%1: its mode cannot be set").arg(to);
        return false;
    }
    return true;
}

void UsePrivateHome(const QString& path)
{
    const QByteArray h = path.toLocal8Bit();
    setenv("TAVLO_TEST_HOME", h.constData(), 1);
    setenv("HOME", h.constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    // The machine-wide registry file too, even when the tests run as root.
    setenv("TAVLO_MACHINE_REGISTRY", (h + "/machine/registry.ini").constData(), 1);
    const QString runtime = path + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
}

namespace {

// The longest pause between two looks. A look is often a request to another
// process (a page evaluation in a client under test), so looking without a
// pause would keep that process busy answering and starve what it waits on.
constexpr int kLongestPauseMs = 50;

// Serves this thread's events for pauseMs (timers, sockets, queued calls)
// at the caller's own loop level, which decides what deleteLater lets go.
void RunEventsFor(int pauseMs)
{
    if (QCoreApplication::instance() == nullptr || QAbstractEventDispatcher::instance() == nullptr) {
        // No event loop to serve: the pause is all there is to do.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        return;
    }
    bool over = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&over] { over = true; });
    timer.start(pauseMs);
    while (!over) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (QThread::currentThread()->loopLevel() == 0) {
        // No event loop runs (a test's own code): what it let go with
        // deleteLater goes, as it would once a loop returned.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Looks at pred() until it is true or deadline passes.
bool WaitUntil(const std::function<bool()>& pred, const QDeadlineTimer& deadline)
{
    // Short pauses first, so that a condition met at once costs no time,
    // then longer ones: a wait of seconds looks about 20 times a second.
    int pauseMs = 1;
    while (!pred()) {
        if (deadline.hasExpired()) {
            return pred();
        }
        const qint64 leftMs = deadline.isForever() ? pauseMs : deadline.remainingTime();
        RunEventsFor(int(std::clamp<qint64>(leftMs, 1, pauseMs)));
        pauseMs = std::min(pauseMs * 2, kLongestPauseMs);
    }
    return true;
}

} // namespace

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    return WaitUntil(pred, QDeadlineTimer(Patience(timeoutMs)));
}

bool StaysFalse(const std::function<bool()>& pred, int quietMs)
{
    return !WaitUntil(pred, QDeadlineTimer(Quiet(quietMs)));
}

bool Ended(QProcess& process, int plainMs)
{
    if (process.state() != QProcess::NotRunning) {
        process.waitForFinished(Patience(plainMs));
    }
    // A program that never started has not ended either.
    return process.state() == QProcess::NotRunning && process.error() != QProcess::FailedToStart;
}

bool RunsAsRoot()
{
    if (::geteuid() == 0) {
        return true;
    }
    const QString notes = qEnvironmentVariable("TAVLO_TEST_ROOT_NOTES");
    const QByteArray entry = qgetenv("TAVLO_CTEST_NAME");
    if (!notes.isEmpty() && !entry.isEmpty()) {
        // Appends of a line are whole, however many suites note at once.
        QFile file(notes);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(entry + '\n');
        }
    }
    return false;
}

bool CodeMapped(const QString& name, qint64 pid)
{
    QFile maps(pid > 0 ? QStringLiteral("/proc/%1/maps").arg(pid) : QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray wanted = QFile::encodeName(name);
    // "start-end perms offset dev inode path": the path is the rest of the
    // line, blanks and all (a build tree under "Tavlo Projects").
    static const QRegularExpression line(QStringLiteral("^\\S+ (\\S+) \\S+ \\S+ \\S+ +(.*)$"));
    for (const QByteArray& text : maps.readAll().split('\n')) {
        const QRegularExpressionMatch fields = line.match(QString::fromLatin1(text));
        if (fields.hasMatch() && fields.captured(1).contains(QLatin1Char('x')) &&
            fields.captured(2).toLatin1().contains(wanted)) {
            return true;
        }
    }
    return false;
}

} // namespace testsupport
