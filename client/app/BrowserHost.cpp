#include "app/BrowserHost.h"

#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "qzcef/QZCefEntryPoints.h"
#include "room/EngineLibraries.h"
#include "thread_marks/LibraryWork.h"
#include "utils/ProcessUtils.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>

// Qt's own, exported by QtGui: the context every context made afterwards
// shares with (what the application object makes when asked before it
// exists).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace {

std::atomic<bool> g_running{false};
bool g_tried = false;
// Set by InitBrowser when the engine can run here; the library is opened
// and the engine started by StartNow.
bool g_pending = false;
QByteArray g_language;
bool g_windows7 = false;
struct EntryPoints
{
    QZCefStartEngineFn start = nullptr;
    QZCefStopEngineFn stop = nullptr;
    std::atomic<QZCefBrowserCountFn> count{nullptr};
    QZCefNewPageFn newPage = nullptr;
};
EntryPoints g_entry;

const char kSubProcessName[] = "QZCefSubProcess";

// Platforms that draw on a real screen keep the engine's OpenGL views; the
// others (offscreen, minimal, ...) cannot make an OpenGL context, and the
// engine's views abort there unless Qt Quick draws in software.
bool HasOpenGlScreen(const QString& platformName)
{
    return platformName == QLatin1String("xcb") || platformName.startsWith(QLatin1String("wayland"));
}

QString FolderOf(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absolutePath());
}

QOpenGLContext* g_shareContext = nullptr;

void DropShareContext()
{
    if (qt_gl_global_share_context() == g_shareContext) {
        qt_gl_set_global_share_context(nullptr);
    }
    delete g_shareContext;
    g_shareContext = nullptr;
}

// The engine's pages draw with OpenGL where Qt Quick does, in contexts that
// share one with every window. It is made when the engine starts, not with
// the application object: there it would load the whole OpenGL stack before
// the first paint, which draws in software. False when none is to be made
// here.
bool WantsShareContext()
{
    // Asked for all the same: the engine checks it when its library loads.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    return qt_gl_global_share_context() == nullptr && QGuiApplication::instance() != nullptr &&
           HasOpenGlScreen(QGuiApplication::platformName()) &&
           QQuickWindow::sceneGraphBackend() != QLatin1String("software");
}

// Any thread: the platforms that draw on a screen here make contexts on
// any thread (as Qt Quick's render thread does); the context is handed to
// the interface thread. Null when it cannot be made.
QOpenGLContext* MakeShareContext(QThread* owner)
{
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!thread_checker::LibrarysOwnWork([context] { return context->create(); })) {
        delete context;
        return nullptr;
    }
    context->moveToThread(owner);
    return context;
}

// The interface thread: the made context (or null) becomes the one every
// later context shares with, unless one is shared already.
void AdoptShareContext(QOpenGLContext* context)
{
    if (context == nullptr) {
        QZ_LOG(LogLevel::Error, QStringLiteral("no shared OpenGL context: pages draw without the GPU"));
        return;
    }
    if (qt_gl_global_share_context() != nullptr) {
        delete context;
        return;
    }
    g_shareContext = context;
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(DropShareContext);
}

void ShareOpenGlContexts()
{
    if (WantsShareContext()) {
        AdoptShareContext(MakeShareContext(QThread::currentThread()));
    }
}

} // namespace

QString BrowserHost::SubProcessPath()
{
    return AppPaths::ProgramDir() + QLatin1Char('/') + QLatin1String(kSubProcessName);
}

QString BrowserHost::UnavailableReason(const QString& platformName, const QString& subProcessPath)
{
    if (platformName.isEmpty()) {
        return QStringLiteral("no Qt application");
    }
    const QFileInfo subProcess(subProcessPath);
    if (!subProcess.isFile() || !subProcess.isExecutable()) {
        return QStringLiteral("render sub-process %1 missing").arg(subProcessPath);
    }
    return QString();
}

void BrowserHost::InitBrowser(const QByteArray& language, bool windows7)
{
    if (g_tried) {
        return;
    }
    g_tried = true;
    const QString platform =
        QGuiApplication::instance() != nullptr ? QGuiApplication::platformName() : QString();
    const QString reason = UnavailableReason(platform, SubProcessPath());
    if (!reason.isEmpty()) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("browser engine not started: %1; running without pages").arg(reason));
        return;
    }
    if (!HasOpenGlScreen(platform) && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        // Before the first view: the scene graph's back-end is chosen once.
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        QZ_LOG(LogLevel::Info,
               QStringLiteral("platform %1 has no OpenGL screen: pages draw in software").arg(platform));
    }
    g_language = language;
    g_windows7 = windows7;
    g_pending = true;
    QZ_LOG(LogLevel::Info,
           QStringLiteral("browser engine started (language %1, windows 7 %2, platform %3); its library "
                          "loads after the first paint or for the first page, whichever comes first")
               .arg(QString::fromLocal8Bit(language))
               .arg(windows7 ? 1 : 0)
               .arg(platform));
}

namespace {

// The start's steps, each on a turn of its own when started soon; StartNow
// takes those left at once.
bool g_contextsShared = false;
bool g_libraryOpened = false;
bool g_soon = false;
QElapsedTimer g_startClock;
qint64 g_ownMs = 0;
qint64 g_turnMs = 0;
qint64 g_longestTurnMs = 0;
qint64 g_turnCpuMs = 0;
qint64 g_longestTurnCpuMs = 0;

// This thread's processor time: a turn's own length, whatever the load.
qint64 ThreadCpuMs()
{
    timespec now{};
    return clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0
               ? qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000
               : 0;
}
int g_turns = 0;

// Opens the library (its system libraries mapped before, when started
// soon) and finds its entry points; false, logged, when it cannot.
bool OpenLibrary()
{
    // Never unloaded: the engine and its pages live until the process ends.
    QLibrary library(BrowserHost::LibraryPath());
    EntryPoints entry;
    entry.start = reinterpret_cast<QZCefStartEngineFn>(library.resolve("QZCefStartEngine"));
    entry.stop = reinterpret_cast<QZCefStopEngineFn>(library.resolve("QZCefStopEngine"));
    const auto count = reinterpret_cast<QZCefBrowserCountFn>(library.resolve("QZCefBrowserCount"));
    entry.newPage = reinterpret_cast<QZCefNewPageFn>(library.resolve("QZCefNewPage"));
    if (entry.start == nullptr || entry.stop == nullptr || count == nullptr || entry.newPage == nullptr) {
        QZ_LOG(LogLevel::Error, QStringLiteral("browser engine not started: %1; running without pages")
                                    .arg(library.errorString()));
        return false;
    }
    g_entry.start = entry.start;
    g_entry.stop = entry.stop;
    g_entry.newPage = entry.newPage;
    g_entry.count = count;
    return true;
}

// The next step of the start; false when there is none left (the engine
// runs, or cannot).
bool TakeStep()
{
    if (g_running || !g_pending) {
        return false;
    }
    if (!g_startClock.isValid()) {
        g_startClock.start();
    }
    QElapsedTimer step;
    step.start();
    const qint64 cpuBefore = ThreadCpuMs();
    bool more = true;
    if (!g_contextsShared) {
        g_contextsShared = true;
        ShareOpenGlContexts();
    } else if (!g_libraryOpened) {
        g_libraryOpened = true;
        if (!OpenLibrary()) {
            g_pending = false;
            more = false;
        }
    } else {
        g_pending = false;
        // The engine's start sets its variables in this process's environment
        // (its switches, the sandbox's, its helper's path), which a program
        // started meanwhile on the launcher thread would read half-changed.
        ProgramRun::ChangeEnvironment([] { g_entry.start(g_language.constData(), g_windows7); });
        g_running = true;
        more = false;
    }
    g_ownMs += step.elapsed();
    g_turnMs += step.elapsed();
    g_turnCpuMs += ThreadCpuMs() - cpuBefore;
    if (g_running) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("browser engine ready in %1 ms (%2 ms of them on this thread, in "
                              "%3 turns, the longest %4 ms, of processor time %5 ms)")
                   .arg(g_startClock.elapsed())
                   .arg(g_ownMs)
                   .arg(g_turns)
                   .arg(std::max(g_longestTurnMs, g_turnMs))
                   .arg(std::max(g_longestTurnCpuMs, g_turnCpuMs)));
    }
    return more;
}

// The steps taken on one turn of the event loop.
void BeginTurn()
{
    g_longestTurnMs = std::max(g_longestTurnMs, g_turnMs);
    g_longestTurnCpuMs = std::max(g_longestTurnCpuMs, g_turnCpuMs);
    g_turnMs = 0;
    g_turnCpuMs = 0;
    ++g_turns;
}

void StepOn()
{
    if (g_running || !g_pending) {
        return;
    }
    BeginTurn();
    if (TakeStep() && QCoreApplication::instance() != nullptr) {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { StepOn(); });
    }
}

} // namespace

bool BrowserHost::StartNow()
{
    if (!g_running && g_pending) {
        BeginTurn();
    }
    while (TakeStep()) {
    }
    return g_running;
}

void BrowserHost::StartSoon()
{
    if (g_soon || g_running || !g_pending) {
        return;
    }
    g_soon = true;
    g_startClock.start();
    // The shared context is made on the loading thread (it loads the
    // platform's OpenGL stack), before Qt WebEngine's libraries, which check
    // for it as they load; those (a hundred megabytes to map and relocate)
    // are mapped there next, so that this thread opens only the browser
    // library itself.
    if (WantsShareContext()) {
        auto made = std::make_shared<QOpenGLContext*>(nullptr);
        QThread* owner = QThread::currentThread();
        room::LoadLater([made, owner] { *made = MakeShareContext(owner); },
                        [made] {
                            if (!g_contextsShared) {
                                g_contextsShared = true;
                                AdoptShareContext(*made);
                            } else {
                                delete *made;
                            }
                        });
    } else {
        g_contextsShared = true;
    }
    const QString library = LibraryPath();
    room::MapSystemLibrariesLater({library}, {FolderOf(library)}, [](int) { StepOn(); });
}

bool BrowserHost::IsPending()
{
    return g_pending;
}

QWidget* BrowserHost::NewPage(QWidget* parent)
{
    return StartNow() ? g_entry.newPage(parent) : nullptr;
}

QString BrowserHost::LibraryPath()
{
    return QDir(AppPaths::ProgramDir()).absoluteFilePath(QStringLiteral("../lib/libQZCef.so"));
}

int BrowserHost::GetBrowserCount()
{
    const QZCefBrowserCountFn count = g_entry.count;
    return g_running && count != nullptr ? count() : 0;
}

void BrowserHost::UnInitBrowser()
{
    g_pending = false;
    if (!g_running.exchange(false)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("browser engine was not started"));
        return;
    }
    g_entry.stop();
}

bool BrowserHost::IsRunning()
{
    return g_running;
}

int BrowserHost::EndRenderProcesses()
{
    const QString folder = QDir::cleanPath(AppPaths::ProgramDir());
    int ended = 0;
    for (qint64 pid : FindProcessIdsByName(QLatin1String(kSubProcessName))) {
        if (FolderOf(proctools::ExecutablePath(pid)) != folder) {
            continue;
        }
        // A live program of this install owns it: this one (its engine ends
        // its own with the application object; ending them earlier only has
        // the engine start them again), a second copy, the notice window or
        // the recording tool, which still show their pages with it.
        if (StartedByALiveProgramOfItsFolder(pid)) {
            continue;
        }
        if (proctools::EndProcess(pid, proctools::kTermGraceMs)) {
            ++ended;
        }
    }
    return ended;
}
