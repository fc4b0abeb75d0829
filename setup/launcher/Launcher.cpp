#include "Launcher.h"

#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/InstallLayout.h"
#include "common/Languages.h"
#include "common/ProcessCleanup.h"
#include "ipc/HandOverFrame.h"
#include "redact/LogLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>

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

// The box is a program of its own beside the launcher: Qt Widgets, and the
// graphics stack under it, loaded at every start would cost the launcher
// more than the rest of its work. False when it is missing or fails; the
// caller then writes the text out.
bool ShowBox(const QString& launcherFolder, const QString& title, const QString& text)
{
    QProcess box;
    box.setProcessChannelMode(QProcess::ForwardedChannels);
    box.start(launcherFolder + QStringLiteral("/QZLaunchBox"), {title, text});
    if (!box.waitForStarted() || !box.waitForFinished(-1)) {
        return false;
    }
    return box.exitStatus() == QProcess::NormalExit && box.exitCode() == 0;
}

} // namespace

QString OwnCommonIniPath(const QString& launcherFolder)
{
    QJsonObject manifest;
    if (setup::ReadManifest(launcherFolder, &manifest)) {
        const QString ini = setup::ManifestCommonIni(manifest);
        if (!ini.isEmpty()) {
            return ini;
        }
    }
    return AppPaths::InstalledCommonIniPath();
}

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
        // The link alone: whatever follows it is not the link's to pass on.
        if (!args.isEmpty() &&
            args.first().left(11).compare(QLatin1String("/shellopen="), Qt::CaseInsensitive) == 0) {
            plan.forward = QStringList{args.first()};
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
    const QString ini = OwnCommonIniPath(folder);
    const Plan plan = Decide(args, folder, ini);
    if (plan.stopRunning) {
        StopRunningClient(folder);
    }
    if (plan.configMissing) {
        logline::Print(logline::Stream::Err, "QZLaunch: no configuration %s names the version to start\n",
                       QFile::encodeName(ini).constData());
    }
    if (!plan.target.isEmpty()) {
        // Arguments as a vector: nothing of a link is ever split or parsed.
        QProcess::startDetached(plan.target, plan.forward);
        return 0;
    }
    if (!HasDisplay() || !ShowBox(folder, plan.boxTitle, plan.boxText)) {
        logline::Print(logline::Stream::Err, "%s: %s\n", plan.boxTitle.toUtf8().constData(),
                       plan.boxText.toUtf8().constData());
    }
    return 0;
}

} // namespace launcher
