#include "Launcher.h"

#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/DetachedStart.h"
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
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <vector>

extern char** environ;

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

void SetBrokenInstallBox(Plan* plan, const QString& language)
{
    if (language.compare(QLatin1String("En"), Qt::CaseInsensitive) == 0) {
        plan->boxText = QStringLiteral("Local files error, please reinstall qz!");
        plan->boxTitle = QStringLiteral("tip");
    } else {
        plan->boxText = QStringLiteral("本地文件错误, 请重新安装！");
        plan->boxTitle = QStringLiteral("提示");
    }
}

} // namespace

int StartDetached(const QString& program, const QStringList& args)
{
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded{path};
    for (const QString& arg : args) {
        encoded.push_back(arg.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& arg : encoded) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // One spawn that shares this process's memory until the exec, in a
    // session of its own: a fork of the launcher, let alone two, copies the
    // mappings of Qt Core and ICU only to drop them at the exec. The client
    // outlives the launcher, which ends right after, so it keeps none of the
    // launcher's pipes (common/DetachedStart.h): it logs to its own file.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    detachedstart::SetAttributes(&attributes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    detachedstart::AddStreams(&actions, QByteArray(), QByteArray(), QByteArray());
    pid_t pid = 0;
    const int error = posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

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
    SetBrokenInstallBox(&plan, language);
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
    Plan shown = plan;
    if (!plan.target.isEmpty()) {
        // Arguments as a vector: nothing of a link is ever split or parsed.
        const int error = StartDetached(plan.target, plan.forward);
        if (error == 0) {
            return 0;
        }
        // A version that is there but does not start is a broken install
        // too: the user is told, not left without a window.
        logline::Print(logline::Stream::Err, "QZLaunch: %s does not start: %s\n",
                       QFile::encodeName(plan.target).constData(), std::strerror(error));
        QString language;
        setup::CrtProfileReadString("LANGUAGE", "userlang", language, setup::kMaxPath, ini);
        SetBrokenInstallBox(&shown, language);
    }
    if (!HasDisplay() || !ShowBox(folder, shown.boxTitle, shown.boxText)) {
        logline::Print(logline::Stream::Err, "%s: %s\n", shown.boxTitle.toUtf8().constData(),
                       shown.boxText.toUtf8().constData());
    }
    return 0;
}

} // namespace launcher
