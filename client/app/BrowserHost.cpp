#include "app/BrowserHost.h"

#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "utils/ProcessUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <atomic>

namespace {

std::atomic<bool> g_running{false};
bool g_tried = false;

const char kSubProcessName[] = "QZCefSubProcess";

// Platforms that draw on a real screen keep the engine's OpenGL views; the
// others (offscreen, minimal, ...) cannot make an OpenGL context, and the
// engine's views abort there unless Qt Quick draws in software.
bool HasOpenGlScreen(const QString& platformName)
{
    return platformName == QLatin1String("xcb") || platformName.startsWith(QLatin1String("wayland"));
}

qint64 ParentPid(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    // "pid (comm) S ppid ...": the name may hold blanks and ')'.
    const int close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

QString FolderOf(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absolutePath());
}

} // namespace

void BrowserHost::PrepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
}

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
    auto param = std::make_shared<SGlobalInitParam>();
    param->offScreen = false;
    param->language = language.toStdString();
    param->win7 = windows7;
    IQZBrowser::InitBrowser(param);
    g_running = true;
    QZ_LOG(LogLevel::Info, QStringLiteral("browser engine started (language %1, windows 7 %2, platform %3)")
                               .arg(QString::fromLocal8Bit(language))
                               .arg(windows7 ? 1 : 0)
                               .arg(platform));
}

int BrowserHost::GetBrowserCount()
{
    return g_running ? IQZBrowser::GetBrowserCount() : 0;
}

void BrowserHost::UnInitBrowser()
{
    if (!g_running.exchange(false)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("browser engine was not started"));
        return;
    }
    IQZBrowser::UnInitBrowser();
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
        const qint64 parent = ParentPid(pid);
        if (parent > 1 && proctools::IsAlive(parent) &&
            FolderOf(proctools::ExecutablePath(parent)) == folder) {
            continue;
        }
        if (proctools::EndProcess(pid, proctools::kTermGraceMs)) {
            ++ended;
        }
    }
    return ended;
}
