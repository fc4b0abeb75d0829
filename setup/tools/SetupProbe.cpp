#include "SetupProbe.h"

#include "common/DeviceInfo.h"
#include "common/InstallTelemetry.h"
#include "common/Languages.h"
#include "common/LogDecoder.h"
#include "common/SetupLog.h"
#include "common/SetupSettings.h"
#include "common/http/Download.h"
#include "common/http/HttpObject.h"

#include <QFileInfo>
#include <QUrl>
#include <cstdio>

namespace setup {
namespace {

void Print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString ValueOf(const QStringList& args, const QString& name)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

int PostStatus(const QString& url)
{
    IHttp* http = nullptr;
    if (CreateHttpObject(kHttpObjectRequest, reinterpret_cast<void**>(&http)) < 0 || http == nullptr) {
        Print(QStringLiteral("status: no request object"));
        return 1;
    }
    http->SetSocketMode(0);
    http->SetTimeout(10000);
    const HRESULT opened = http->Open(url);
    int code = 0;
    if (opened < 0) {
        http->Close();
        Print(QStringLiteral("status: cannot reach %1 (0x%2)")
                  .arg(url)
                  .arg(static_cast<quint32>(opened), 8, 16, QLatin1Char('0')));
    } else {
        const HRESULT sent = http->SendPost(1);
        code = http->GetStatusCode();
        Print(QStringLiteral("status: POST %1 -> %2")
                  .arg(url)
                  .arg(sent < 0 ? QStringLiteral("failed") : QString::number(code)));
    }
    SetupLog("status request %s answered %d", url.toUtf8().constData(), code);
    http->Release();
    return code == 200 ? 0 : 1;
}

int Download(const QString& url, QString target)
{
    if (target.isEmpty()) {
        target = QFileInfo(QUrl(url).path()).fileName();
    }
    if (target.isEmpty()) {
        Print(QStringLiteral("download: no target name; give --to FILE"));
        return 2;
    }
    IDownloadFile* download = nullptr;
    if (CreateHttpObject(kHttpObjectDownload, reinterpret_cast<void**>(&download)) < 0 ||
        download == nullptr) {
        return 1;
    }
    int lastPercent = -1;
    HttpResponseInfo info;
    const int result = download->DownloadToFile(
        url, target, 1, &info, [&](DownloadEvent, uint64_t done, uint64_t total, const DownloadCompletion*) {
            const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
            if (percent != lastPercent) {
                lastPercent = percent;
                Print(QStringLiteral("progress %1/%2 (%3%)").arg(done).arg(total).arg(percent));
            }
            return 1;
        });
    download->Release();
    static const char* names[] = {"stopped or invalid", "failed", "incomplete, resumable", "empty body",
                                  "done"};
    Print(QStringLiteral("download: result %1 (%2), HTTP status %3, target %4")
              .arg(result)
              .arg(QString::fromLatin1(names[result + 2]))
              .arg(info.status)
              .arg(QFileInfo(target).absoluteFilePath()));
    SetupLog("download %s into %s: result %d, status %d", url.toUtf8().constData(),
             target.toUtf8().constData(), result, info.status);
    return result == 2 || result == 1 ? 0 : 1;
}

int DecodeLog(const QString& path)
{
    QVector<DecodedRecord> records;
    const bool whole = DecodeRunLog(path, &records);
    for (const DecodedRecord& r : records) {
        QString text = r.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (text.endsWith(QLatin1Char('\n'))) {
            text.chop(1);
        }
        Print(QStringLiteral("[%1] %2").arg(r.kind == 3 ? QStringLiteral("marker") : QStringLiteral("line"),
                                            text));
    }
    if (!whole) {
        Print(QStringLiteral("decode-log: %1 is not a whole run log").arg(path));
        return 1;
    }
    return 0;
}

} // namespace

int RunSetupProbe(const QStringList& args)
{
    const QString logPath = RunLogPath(QStringLiteral("setup-probe"));
    StartRunLog(logPath, kSetupLogCapMiB);
    Print(QStringLiteral("log: %1").arg(logPath));
    SetupLog("setup-probe %s", args.join(QLatin1Char(' ')).toUtf8().constData());
    int rc = 2;
    if (args.contains(QStringLiteral("--device-id"))) {
        const QString id = GetDeviceId();
        Print(QStringLiteral("device id: %1")
                  .arg(id.isEmpty() ? QStringLiteral("(none: no network adapter)") : id));
        rc = id.isEmpty() ? 1 : 0;
    } else if (args.contains(QStringLiteral("--device-info"))) {
        const CGetDeviceInfo info;
        QString fresh;
        info.ComputeDeviceId(fresh);
        QByteArray record;
        info.BuildMachineRecord(record);
        Print(QStringLiteral("fresh id: %1").arg(fresh));
        Print(QStringLiteral("os name: %1").arg(info.GetOSName()));
        Print(QStringLiteral("adapters: %1").arg(QString::fromLatin1(record.left(48).toHex(' '))));
        rc = 0;
    } else if (args.contains(QStringLiteral("--status"))) {
        rc = PostStatus(SetupSettings::Load().InstallStatusUrl(ValueOf(args, QStringLiteral("--status"))));
    } else if (args.contains(QStringLiteral("--uninstall-status"))) {
        rc = PostStatus(SetupSettings::Load().UninstallStatusUrl());
    } else if (args.contains(QStringLiteral("--download"))) {
        rc = Download(ValueOf(args, QStringLiteral("--download")), ValueOf(args, QStringLiteral("--to")));
    } else if (args.contains(QStringLiteral("--stat"))) {
        const bool sent = SendInstallStat(0, 0, ValueOf(args, QStringLiteral("--stat")));
        Print(QStringLiteral("statistics: %1")
                  .arg(sent ? QStringLiteral("sent") : QStringLiteral("not sent (see the log)")));
        rc = sent ? 0 : 1;
    } else if (args.contains(QStringLiteral("--error"))) {
        bool ok = false;
        const int code = ValueOf(args, QStringLiteral("--error")).toInt(&ok);
        if (ok) {
            ReportInstallError(code, ValueOf(args, QStringLiteral("--message")));
            const bool ended = FinishReportInstallError(10000);
            Print(QStringLiteral("error report %1 (%2): %3")
                      .arg(code)
                      .arg(InstallStepName(code),
                           ended ? QStringLiteral("finished, see the log") : QStringLiteral("cancelled")));
            rc = ended ? 0 : 1;
        }
    } else if (args.contains(QStringLiteral("--lang"))) {
        InitLanguages();
        Print(QStringLiteral("userlang: %1").arg(StoredLanguageCode()));
        for (const char* key : {"mainframe.quick_install", "mainframe.tip", "laung_choose_wnd.confirm"}) {
            Print(
                QStringLiteral("%1 = %2").arg(QString::fromLatin1(key), Translate(QString::fromLatin1(key))));
        }
        rc = 0;
    } else if (args.contains(QStringLiteral("--decode-log"))) {
        rc = DecodeLog(ValueOf(args, QStringLiteral("--decode-log")));
    } else {
        Print(QStringLiteral(
            "usage: setup-probe --device-id | --device-info | --status WORD | --uninstall-status | "
            "--download URL [--to FILE] | --stat PATH | --error CODE [--message TEXT] | --lang | "
            "--decode-log FILE"));
    }
    // No report thread outlives the program.
    CancelReportInstallError();
    SetupLog("setup-probe ends with %d", rc);
    StopRunLog();
    return rc;
}

} // namespace setup
