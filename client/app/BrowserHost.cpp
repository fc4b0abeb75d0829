#include "app/BrowserHost.h"

#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "qzcef/QZCefEntryPoints.h"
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
#include <atomic>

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
// share one with every window. It is made here, when the engine starts,
// not with the application object: there it would load the whole OpenGL
// stack before the first paint, which draws in software.
void ShareOpenGlContexts()
{
    // Asked for all the same: the engine checks it when its library loads.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    if (qt_gl_global_share_context() != nullptr || QGuiApplication::instance() == nullptr ||
        !HasOpenGlScreen(QGuiApplication::platformName()) ||
        QQuickWindow::sceneGraphBackend() == QLatin1String("software")) {
        return;
    }
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        delete context;
        QZ_LOG(LogLevel::Error, QStringLiteral("no shared OpenGL context: pages draw without the GPU"));
        return;
    }
    g_shareContext = context;
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(DropShareContext);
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

bool BrowserHost::StartNow()
{
    if (g_running) {
        return true;
    }
    if (!g_pending) {
        return false;
    }
    g_pending = false;
    QElapsedTimer clock;
    clock.start();
    ShareOpenGlContexts();
    // Never unloaded: the engine and its pages live until the process ends.
    QLibrary library(LibraryPath());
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
    // The engine's start sets its variables in this process's environment
    // (its switches, the sandbox's, its helper's path), which a program
    // started meanwhile on the launcher thread would read half-changed.
    ProgramRun::ChangeEnvironment([] { g_entry.start(g_language.constData(), g_windows7); });
    g_running = true;
    QZ_LOG(LogLevel::Info, QStringLiteral("browser engine ready in %1 ms").arg(clock.elapsed()));
    return true;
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
