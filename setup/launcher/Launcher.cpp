#include "Launcher.h"

#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/Languages.h"
#include "common/ProcessCleanup.h"
#include "ipc/HandOverFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <dlfcn.h>

namespace launcher {

namespace {

constexpr int kCopyDataMessage = 74;
constexpr int kQuitAnswerMs = 5000;

bool IsOneSegment(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\0'));
}

bool HasDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal"))) {
        return false;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void StopRunningClient(const QString& launcherFolder)
{
    // A client that is busy still answers within the bound; the programs
    // are ended by name right after either way.
    handover::SendFrameTo(handover::SocketPathIn(AppPaths::RuntimeDir()),
                          handover::EncodeFrame(kCopyDataMessage, QStringLiteral("quitmainwindow")),
                          QString::number(kCopyDataMessage), kQuitAnswerMs);
    // Only this install's programs: another install or a build tree of the
    // same user is not this launcher's to end.
    setup::CleanupTimes times;
    times.scope = launcherFolder;
    for (const QString& name : StopProgramNames()) {
        setup::KillProcessByName(name, times);
    }
}

// Qt Widgets, and the graphics stack under it, only for the box: loaded at
// every start they cost the launcher more than the rest of its work. Loaded
// here when the box is due, through names Qt 5 keeps stable. False when they
// cannot be found; the caller then writes the text out.
bool ShowBox(int argc, char** argv, const QString& title, const QString& text)
{
    void* widgets = dlopen("libQt5Widgets.so.5", RTLD_NOW | RTLD_GLOBAL);
    if (widgets == nullptr) {
        return false;
    }
    using MakeApp = void (*)(void* app, int& argc, char** argv, int flags);
    using EndApp = void (*)(void* app);
    using Warning =
        int (*)(void* parent, const QString& title, const QString& text, int buttons, int defaultButton);
    const auto makeApp = reinterpret_cast<MakeApp>(dlsym(widgets, "_ZN12QApplicationC1ERiPPci"));
    const auto endApp = reinterpret_cast<EndApp>(dlsym(widgets, "_ZN12QApplicationD1Ev"));
    const auto warning = reinterpret_cast<Warning>(
        dlsym(widgets, "_ZN11QMessageBox7warningEP7QWidgetRK7QStringS4_6QFlagsINS_14StandardButtonEES6_"));
    if (makeApp == nullptr || endApp == nullptr || warning == nullptr) {
        return false;
    }
    // A QApplication is a QObject's pointer pair; room to spare.
    alignas(16) unsigned char app[256];
    constexpr int kOk = 0x00000400;
    constexpr int kNoButton = 0;
    makeApp(app, argc, argv, QT_VERSION);
    warning(nullptr, title, text, kOk, kNoButton);
    endApp(app);
    return true;
}

} // namespace

const QStringList& StopProgramNames()
{
    static const QStringList names{"QZClient",        "TavloClassic",      "QZCefSubProcess",
                                   "QZRecordTool",    "QZVideoEffectApp",  "QZNetworkProbe",
                                   "QZSystemMonitor", "QZBeautyProcessor", "QZCdnProbe"};
    return names;
}

Plan Decide(const QStringList& args, const QString& launcherFolder, const QString& iniPath)
{
    Plan plan;
    // Only an argument of its own: a web link that carries the word must
    // not end a running class.
    plan.stopRunning = args.contains(QStringLiteral("runnewclient"));
    QString version;
    QString language;
    if (!QFileInfo(iniPath).isFile()) {
        // Nothing says which version to start: the user is told, in the
        // system's language as no choice is stored.
        plan.configMissing = true;
        language = setup::SystemLanguageId() == 2052 ? QStringLiteral("Cn") : QStringLiteral("En");
    } else {
        setup::CrtProfileReadString("UPDATE", "orvanenew", version, setup::kMaxPath, iniPath);
        setup::CrtProfileReadString("LANGUAGE", "userlang", language, setup::kMaxPath, iniPath);
    }
    QString target;
    if (version.isEmpty()) {
        target = launcherFolder + QStringLiteral("/QZClient");
    } else if (IsOneSegment(version)) {
        target = launcherFolder + QLatin1Char('/') + version + QStringLiteral("/bin/QZClient");
    }
    const QFileInfo info(target);
    if (!plan.configMissing && !target.isEmpty() && info.isFile() && info.isExecutable()) {
        plan.target = target;
        if (!args.isEmpty() &&
            args.first().left(11).compare(QLatin1String("/shellopen="), Qt::CaseInsensitive) == 0) {
            plan.forward = args;
        }
        return plan;
    }
    if (language.compare(QLatin1String("En"), Qt::CaseInsensitive) == 0) {
        plan.boxText = QStringLiteral("Local files error, please reinstall qz!");
        plan.boxTitle = QStringLiteral("tip");
    } else {
        plan.boxText = QStringLiteral("本地文件错误, 请重新安装！");
        plan.boxTitle = QStringLiteral("提示");
    }
    return plan;
}

int Run(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (self.isEmpty() && argc > 0) {
        self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    }
    const QString folder = QFileInfo(self).absolutePath();
    const QString ini = AppPaths::InstalledCommonIniPath();
    const Plan plan = Decide(args, folder, ini);
    if (plan.stopRunning) {
        StopRunningClient(folder);
    }
    if (plan.configMissing) {
        std::fprintf(stderr, "QZLaunch: no configuration %s names the version to start\n",
                     QFile::encodeName(ini).constData());
    }
    if (!plan.target.isEmpty()) {
        // Arguments as a vector: nothing of a link is ever split or parsed.
        QProcess::startDetached(plan.target, plan.forward);
        return 0;
    }
    if (!HasDisplay() || !ShowBox(argc, argv, plan.boxTitle, plan.boxText)) {
        std::fprintf(stderr, "%s: %s\n", plan.boxTitle.toUtf8().constData(),
                     plan.boxText.toUtf8().constData());
    }
    return 0;
}

} // namespace launcher
