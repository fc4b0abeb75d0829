#include "ReportMain.h"

#include "CommandParse.h"
#include "CrashBookkeeping.h"
#include "CrashPackage.h"
#include "DeviceSurvey.h"
#include "IniHelper.h"
#include "MainWorker.h"
#include "ReportSettings.h"
#include "TaskQueueMgr.h"
#include "TipProcess.h"
#include "Translations.h"
#include "common/AppPaths.h"
#include "http/HttpSettings.h"
#include "log/LogManager.h"
#include "pipe/AppMessages.h"
#include "pipe/PipeSend.h"
#include "report/RealLogModel.h"
#include "utils/GuiProgram.h"
#include "utils/ProcTools.h"
#include "utils/UnplannedExit.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUrl>
#include <memory>

namespace qzreport {

namespace {

constexpr int kCrashWaitMs = 30000;
constexpr int kForwardTimeoutMs = 200;

QString FirstValue(const CCommandParse& parse, const char16_t* name)
{
    const CCommand* c = parse.FindCommand(name);
    const std::u16string* v = c != nullptr ? c->GetValue(0) : nullptr;
    return v != nullptr ? QString::fromStdU16String(*v) : QString();
}

// How many uploads wait, as the tip window's command line gives it.
int ParsePendingCount(const QString& text)
{
    constexpr int kMaxDigits = 9;
    bool ok = !text.isEmpty() && text.size() <= kMaxDigits;
    for (const QChar c : text) {
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    const int value = ok ? text.toInt(&ok) : 0;
    if (!ok) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("pending count is not a decimal number (%1 characters); 0 is used")
                   .arg(text.size()));
        return 0;
    }
    return value;
}

} // namespace

QString JoinCommandLine(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& a : arguments) {
        // A switch's value is quoted when it holds a blank or begins like a
        // switch: an absolute path ("/dump=/home/...") would otherwise be
        // read as a switch of its own.
        const int equals = a.indexOf(QLatin1Char('='));
        const bool isSwitch = a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('-'));
        if (isSwitch && equals > 0 && equals + 1 < a.size()) {
            const QString value = a.mid(equals + 1);
            const bool quote = value.contains(QLatin1Char(' ')) || value.startsWith(QLatin1Char('/')) ||
                               value.startsWith(QLatin1Char('-'));
            parts << (quote ? a.left(equals + 1) + QLatin1Char('"') + value + QLatin1Char('"') : a);
        } else {
            parts << (a.contains(QLatin1Char(' ')) ? QLatin1Char('"') + a + QLatin1Char('"') : a);
        }
    }
    return parts.join(QLatin1Char(' '));
}

uint64_t ParseUid(const QString& text)
{
    bool ok = !text.isEmpty() && text.size() <= 20;
    for (const QChar c : text) {
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    const uint64_t value = ok ? text.toULongLong(&ok) : 0;
    if (!ok) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("uid is not a decimal number (%1 characters); 0 is used").arg(text.size()));
        return 0;
    }
    return value;
}

int RunCrashUpload(CTaskQueueMgr& queue, uint64_t uid, const QString& dumpArg, int timeoutMs)
{
    CrashPackage package;
    if (!BuildCrashPackage(uid, dumpArg, &package)) {
        return 1;
    }
    // The archive holds them now; the archive itself stays until it arrives.
    for (const QString& path : package.packed) {
        QFile::remove(path);
    }
    if (package.fromBrowser) {
        IniHelper::GetConfigDirConfigIni().WriteString(QStringLiteral("QZReport"),
                                                       QStringLiteral("CefExitCode"),
                                                       QString::number(package.browserSignal));
    }
    const QString key = QStringLiteral("report/") + QFileInfo(package.zipPath).fileName();
    auto* task = new sUploadTask;
    task->type = kTaskOss;
    task->remoteName = key;
    task->localPath = package.zipPath;
    task->key = 0;
    task->event = std::make_shared<CompletionEvent>();
    const std::shared_ptr<CompletionEvent> event = task->event;
    const HResult hr = queue.SendOssObject(sOssSource(package.zipPath), queue.LogBucketRequest(key), task);
    if (hr < 0) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ResumeUpload()::SendOssObject(%1,%2) Failed").arg(key, package.zipPath));
        delete task;
        return 1;
    }
    if (!event->Wait(timeoutMs)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("UploadCrash Maybe Failed [%1]").arg(258));
        return 1;
    }
    const bool arrived = !QFileInfo::exists(package.zipPath);
    if (arrived) {
        IniHelper& config = IniHelper::GetConfigDirConfigIni();
        const int teaGroup = config.ReadInt(QStringLiteral("QZReport"), QStringLiteral("teaGroup"), 0);
        const int usrGroup = config.ReadInt(QStringLiteral("QZReport"), QStringLiteral("usrGroup"), 0);
        RealLogModel* model = RealLogModel::GetInstance();
        model->Init();
        const bool accepted = model->SetUser(uid, teaGroup, usrGroup, QString());
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ResumeUpload() crash package uploaded; user set: %1").arg(accepted ? 1 : 0));
        model->UnInit();
    }
    return arrived ? 0 : 1;
}

QString ReportProgramPath()
{
    return AppPaths::ProgramDir() + QStringLiteral("/QZReport");
}

int RunRouteTrace(uint64_t uid)
{
    const ReportSettings settings = ReportSettings::Load();
    if (!settings.TraceEnabled()) {
        return 1;
    }
    return WriteRouteTrace(QUrl(settings.traceUrl).host(), TraceFilePath(uid)) ? 0 : 1;
}

void StopCrashQueue(CTaskQueueMgr& queue)
{
    // A transfer still running (the wait timed out) posts to the queue
    // thread when it ends: end the transfers first.
    queue.ReleaseUploadEngine();
    queue.StopThread();
}

int RunReport(int argc, char** argv)
{
    // Its upload, survey and log threads each kept an arena of their own.
    proctools::ShareHeapArenas();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const QString commandLine = JoinCommandLine(arguments);
    CCommandParse parse;
    parse.Parse(commandLine.toStdU16String());
    const bool crashMode =
        FirstValue(parse, u"mode").compare(QLatin1String("crash"), Qt::CaseInsensitive) == 0;
    // A hang leaves its text as a crash leaves its dump, but the program
    // lives on: no crash mark, no helpers ended.
    const bool hangMode = FirstValue(parse, u"mode").compare(QLatin1String("hang"), Qt::CaseInsensitive) == 0;

    // The tip window's own process is the one with windows: the resident
    // program, waiting and sending logs through the class, opens no
    // connection to the window system, no fonts and no widgets.
    const bool tipMode = FirstValue(parse, u"mode").compare(QLatin1String("tip"), Qt::CaseInsensitive) == 0;
    const bool traceMode =
        FirstValue(parse, u"mode").compare(QLatin1String("trace"), Qt::CaseInsensitive) == 0;
    std::unique_ptr<QCoreApplication> app;
    if (tipMode && HasWindowSystem()) {
        PrepareGuiProgram();
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    LogManager::setMainLogType(LogManager::LOG_REPORT);
    LogManager::InitInstance({LogManager::LOG_REPORT});
    LogManager::InstallQtMessageHandler();
    // Until the end below, an exit from elsewhere (Qt's, as the display
    // goes) ends the process at once, not through the static ends that the
    // launcher's and the tasks' threads would meet.
    unplannedexit::Watch();
    // The same certificate authorities as the main program.
    const QString caBundle = IniHelper::GetCommonConfigIni()
                                 .ReadString(QStringLiteral("HTTPHOST"), QStringLiteral("CaBundle"), {})
                                 .trimmed();
    if (!caBundle.isEmpty()) {
        HttpSettings::SetCaBundlePath(caBundle);
    }
    int result = 0;

    if (traceMode) {
        result = RunRouteTrace(ParseUid(FirstValue(parse, u"uid")));
    } else if (tipMode) {
        InitLanguage();
        result = RunTipWindow(ParsePendingCount(FirstValue(parse, u"count")));
    } else if (crashMode || hangMode) {
        const QString uidText =
            parse.FindCommand(u"uid") != nullptr ? FirstValue(parse, u"uid") : QStringLiteral("0");
        const uint64_t uid = ParseUid(uidText);
        if (crashMode) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("crash mode for user %1").arg(uid));
            RecordCrash(ParseCrashFacts(FirstValue(parse, u"pid").left(32),
                                        FirstValue(parse, u"restart").left(16),
                                        FirstValue(parse, u"helpers")));
        } else {
            QZ_LOG(LogLevel::Plain, QStringLiteral("hang mode for user %1, pid %2")
                                        .arg(uid)
                                        .arg(FirstValue(parse, u"pid").left(32)));
        }
        CTaskQueueMgr queue(ReportSettings::Load());
        queue.StartThread();
        result = RunCrashUpload(queue, uid, FirstValue(parse, u"dump").left(4096), kCrashWaitMs);
        StopCrashQueue(queue);
    } else {
        AppPaths::EnsureDir(AppPaths::RuntimeDir());
        QLockFile lock(AppPaths::RuntimeDir() + QStringLiteral("/QZReport.lock"));
        if (!lock.tryLock(0)) {
            // A server runs: hand it this command line and leave.
            qzpipe::CStackPipeMessage<qzpipe::CMessageCommandLine> message;
            message.WideText = commandLine.left(4096).toStdU16String();
            qzpipe::SendPipeMessage(CMainWorker::kPipeName, CMainWorker::kPipeName, &message,
                                    kForwardTimeoutMs);
            QZ_LOG(LogLevel::Plain, QStringLiteral("another report program runs; command line forwarded"));
        } else {
            InitLanguage();
            CMainWorker worker(ReportSettings::Load());
            QObject::connect(&worker, &CMainWorker::Quit, app.get(), &QCoreApplication::quit,
                             Qt::QueuedConnection);
            if (worker.Start()) {
                result = app->exec();
            } else {
                result = 1;
            }
        }
    }
    LogManager::UninitInstance();
    unplannedexit::Planned();
    return result;
}

} // namespace qzreport
