#include "Installer.h"

#include "common/Crt.h"
#include "common/Firewall.h"
#include "common/InstallLayout.h"
#include "common/InstallTelemetry.h"
#include "common/Payload.h"
#include "common/ProcessCleanup.h"
#include "common/RelayService.h"
#include "common/SetupLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sys/stat.h>

namespace setup {
namespace {

int Finish(int code, const QString& work)
{
    if (!work.isEmpty()) {
        CrtRecurseRemoveDirectory(work, 0);
    }
    FinishReportInstallError(3000);
    CLogBase::GetInstance().Stop();
    return code;
}

} // namespace

int RunInstaller(const QStringList& args, const QString& selfPath)
{
    CLogBase::GetInstance().Start(RunLogPath(QStringLiteral("QZSetup")), kSetupLogCapMiB);
    SetupLogText(QStringLiteral("QZSetup %1").arg(args.join(' ')));
    QString chosen;
    bool silent = false;
    bool quiet = false;
    for (const QString& arg : args) {
        if (arg.compare("/S", Qt::CaseInsensitive) == 0) {
            silent = true;
        } else if (arg.compare("/Quiet", Qt::CaseInsensitive) == 0) {
            quiet = true;
        } else if (arg.startsWith("/D=", Qt::CaseInsensitive)) {
            chosen = arg.mid(3);
        }
    }
    if (!silent) {
        std::fputs("QZSetup: only the silent install (/S [/D=folder] [/Quiet]) is built here\n", stderr);
        return Finish(2, QString());
    }
    CQZInstallMgr mgr(InstallTargets::ForFolder(chosen));
    mgr.SetQuiet(quiet);
    const InstallTargets& t = mgr.Targets();
    if (!IsDesktopEntryPath(t.installPath)) {
        std::fputs("QZSetup: the install folder may not hold line breaks or control characters\n", stderr);
        return Finish(2, QString());
    }

    const QString work = MakeWorkFolder();
    if (work.isEmpty()) {
        ReportInstallError(121, QStringLiteral("创建临时目录失败"));
        return Finish(121, work);
    }
    const QString archive = work + "/Active.7z";
    PayloadTrailer trailer;
    const int written = WritePayloadFile(selfPath, archive, &trailer);
    if (written != 0) {
        ReportInstallError(written, written == 121 ? QStringLiteral("没有安装包资源")
                                                   : QStringLiteral("写入安装包失败"));
        std::fprintf(stderr, "QZSetup: %s\n",
                     written == 121 ? "this program carries no payload" : "the payload is damaged");
        return Finish(written, work);
    }
    const QString top = QDir::cleanPath(t.installPath);
    if (!QDir().mkpath(top) || ::chmod(QFile::encodeName(top).constData(), 0755) != 0) {
        ReportInstallError(72, QStringLiteral("创建安装目录失败"));
        std::fprintf(stderr, "QZSetup: cannot make %s\n", QFile::encodeName(top).constData());
        return Finish(72, work);
    }
    // Programs of this install still running would keep their old files.
    CleanupTimes times;
    times.scope = top;
    KillLegacyProcesses(times);
    CRelayServiceSetup relay(t.installPath, t.version);
    if (!relay.StopRazezururoriDorizaz()) {
        SetupLog("StopRazezururoriDorizaz failed, the install goes on");
    }
    UnzipOptions options;
    options.entryCount = static_cast<int64_t>(trailer.entries);
    if (!Unzip7zip(archive, top, options)) {
        SetupLog("Unzip7zip fail error");
        std::fputs("QZSetup: 解压失败\n", stderr);
        return Finish(20, work);
    }
    if (!relay.PrepareServiceUpdate()) {
        SetupLog("PrepareServiceUpdate failed, the install goes on");
    }
    // The silent path is the update's: config.ini is carried forward (or
    // started) and device.uuid left alone.
    mgr.DeleteOldRegValue();
    mgr.DeleteSilentUpdateKeys();
    mgr.UpdateIniConfigFile();
    mgr.DeleteOldShortcut();
    mgr.WriteRegValue();
    mgr.UpdateOldRegInstallPath();
    mgr.WriteUrlProtocol();
    mgr.CreateShortcuts();
    AddFirewallRules(t.installPath, t.version);
    if (relay.InstallRazezururoriDorizaz()) {
        mgr.RecordFile(CRelayServiceSetup::UnitPath());
        mgr.RecordFile(CRelayServiceSetup::WantsLinkPath());
    } else {
        SetupLog("InstallRazezururoriDorizaz failed, the install goes on");
    }
    mgr.WriteManifest();
    std::printf("%s\n", QFile::encodeName(t.installPath).constData());
    return Finish(0, work);
}

} // namespace setup
