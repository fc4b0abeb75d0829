#include "MainWorker.h"

#include "CrashPackage.h"
#include "DeviceSurvey.h"
#include "IniHelper.h"
#include "OnlineLog.h"
#include "log/LogManager.h"
#include "pipe/AppMessages.h"
#include "roles/ClassRoles.h"
#include "thread/ThreadAffinity.h"
#include "utils/ProcTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace qzreport {

using namespace qzpipe;

namespace {

QString Text(const std::u16string& text, int maxChars = 4096)
{
    return QString::fromStdU16String(text).left(maxChars);
}

} // namespace

void CMainWorker::WorkerQueue::OnQuit()
{
    // Runs on the queue thread: hand it to the worker's thread.
    QMetaObject::invokeMethod(m_owner, &CMainWorker::OnUploadsDone, Qt::QueuedConnection);
}

CMainWorker::CMainWorker(ReportSettings settings, QObject* parent)
    : QObject(parent), CPipeMsgServer(kPipeName, 255), m_queue(std::move(settings), this)
{
    m_completionTimer.setSingleShot(false);
    connect(&m_completionTimer, &QTimer::timeout, this, &CMainWorker::OnCompletionTimer);
    m_heapReturnTimer.setSingleShot(false);
    connect(&m_heapReturnTimer, &QTimer::timeout, this, [] { proctools::ReturnFreedHeap(); });
    m_firstClientTimer.setSingleShot(true);
    connect(&m_firstClientTimer, &QTimer::timeout, this, [this] {
        if (ClientCount() == 0) {
            FinishWithoutClient(
                QStringLiteral("no main program registered in %1 ms").arg(m_firstClientWaitMs));
        }
    });
}

CMainWorker::~CMainWorker()
{
    StopServer();
    // The sign-in's jobs hand their files to the queue: they end first.
    m_ending.store(true);
    {
        std::lock_guard<std::mutex> g(m_deviceTaskLock);
        for (auto& task : m_deviceTasks) {
            task.reset();
        }
    }
    m_statistics.reset();
    // The queued records (the machine's at a sign-in) still go out, within
    // a bound: the online log lives on past this but not past the process.
    if (CALiYunLog* online = CALiYunLog::GetInstance(false)) {
        if (!online->Sender()->WaitIdle(kOnlineLogFlushMs)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("online-log records left unsent at the end"));
        }
    }
    // Transfers post to the queue thread when they end: end them first.
    m_queue.ReleaseUploadEngine();
    m_queue.StopThread();
    m_tipWindow.reset();
}

bool CMainWorker::Start()
{
    // The online log lives until the process ends; it carries the device
    // values from here on.
    CALiYunLog::SetSettings(m_queue.Settings());
    CALiYunLog::GetInstance(true);
    m_statistics = std::make_unique<CThreadSync>("QZReport_Statistics");
    // The probes read /proc and /sys: not on this thread. Records posted
    // behind this carry the values.
    m_statistics->PostAsync("SetDeviceValues",
                            [] { CALiYunLog::GetInstance(true)->SetValues(OnlineLogDeviceValues()); });
    ApplyCachedOssEndpoint();
    m_queue.StartThread();
    if (!StartServer(uint32_t(m_heartbeatTimeoutMs))) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("CMainWorker::Start pipe server failed"));
        return false;
    }
    m_firstClientTimer.start(m_firstClientWaitMs);
    m_heapReturnTimer.start(kHeapReturnMs);
    return true;
}

void CMainWorker::FinishWithoutClient(const QString& why)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("%1: the uploads end as after a stop").arg(why));
    PostStatistics(kClientSilent);
    m_classLog = false;
    OnOperatorUploadQueue(2, 1);
}

bool CMainWorker::TipWindowRole(int role)
{
    return roles::IsTeachingRole(role);
}

int CMainWorker::PendingCount()
{
    const QDir dir(UploadDir());
    const int entries =
        dir.exists() ? int(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System).size()) : 0;
    return entries + m_queue.GetTaskCount();
}

void CMainWorker::OnPipeMessage(CPipeMessageBase* message)
{
    if (message == nullptr) {
        return;
    }
    switch (message->GetMessageId()) {
    case kMsgQZRunning:
        if (dynamic_cast<CMessageQZRunning*>(message) != nullptr) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("OnQZRunning()"));
            CALiYunLog::GetInstance(true)->SetValue(15, std::string());
            PostStatistics(kClientRunning);
            QMetaObject::invokeMethod(
                this, [this] { OnOperatorUploadQueue(1, 0); }, Qt::QueuedConnection);
        }
        return;
    case kMsgQZStoping:
        if (auto* m = dynamic_cast<CMessageQZStoping*>(message)) {
            OnQZStoping(m->ProcessId);
        }
        return;
    case kMsgEnterQZRoom:
        if (dynamic_cast<CMessageEnterQZRoom*>(message) != nullptr) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_classLog = false;
                    CALiYunLog::GetInstance(true)->SetValue(16, std::string());
                    OnOperatorUploadQueue(3, 0);
                },
                Qt::QueuedConnection);
        }
        return;
    case kMsgLeaveQZRoom:
        if (dynamic_cast<CMessageLeaveQZRoom*>(message) != nullptr) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("OnLeaveQZRoom(%1)").arg(CurrentUserText()));
            QMetaObject::invokeMethod(
                this, [this] { OnOperatorUploadQueue(4, 0); }, Qt::QueuedConnection);
        }
        return;
    case kMsgReportCommandLine:
        if (auto* m = dynamic_cast<CMessageCommandLine*>(message)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("OnCommandLine(%1)").arg(Text(m->WideText, 1024)));
        }
        return;
    case kMsgUserLogin:
        if (auto* m = dynamic_cast<CMessageUserLogin*>(message)) {
            {
                std::lock_guard<std::mutex> g(m_userLock);
                m_role = m->Role;
                m_userId = m->UserId;
                m_userText = Text(m->WideText, 256);
            }
            QZ_LOG(LogLevel::Plain, QStringLiteral("OnUserLogin(%1,%2)").arg(m->Role).arg(m->UserId));
            CALiYunLog* online = CALiYunLog::GetInstance(true);
            online->SetValue(12, std::to_string(m->Role));
            online->SetValue(11, std::to_string(m->UserId));
            online->SetValue(13, std::string());
            OnUserSignedIn(m->UserId);
        }
        return;
    case kMsgUserLogout:
        if (dynamic_cast<CMessageUserLogout*>(message) != nullptr) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("OnUserLogout()"));
        }
        return;
    case kMsgRecordPath:
        if (auto* m = dynamic_cast<CMessageRecordPath*>(message)) {
            m_queue.SetRecordPath(Text(m->WideText));
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("xxxxxQZClientSendRecord log =%1").arg(m_queue.RecordPath()));
        }
        return;
    case kMsgClientCrash:
        if (auto* m = dynamic_cast<CMessageTalkCrash*>(message)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("OnClientCrash(%1)").arg(m->Number));
            PostStatistics(kClientCrashed);
        }
        return;
    default:
        CPipeMsgServer::OnPipeMessage(message);
        return;
    }
}

void CMainWorker::OnClientStateChanged(const std::u16string& clientName, int state)
{
    // A main program that went without its stopping message (killed, or a
    // crash that restarted nothing) would keep this program for ever: the
    // uploads end as after a stop, and it quits when they are done. One
    // that answers again takes the uploads back.
    const QString name = Text(clientName, 256);
    QMetaObject::invokeMethod(
        this,
        [this, name, state] {
            QZ_LOG(LogLevel::Plain, QStringLiteral("OnClientStateChanged(%1,%2)").arg(name).arg(state));
            if (state == 0) {
                FinishWithoutClient(QStringLiteral("main program %1 silent").arg(name));
            } else {
                OnOperatorUploadQueue(1, 0);
            }
        },
        Qt::QueuedConnection);
}

void CMainWorker::OnQZStoping(uint32_t processId)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("OnQZStoping(%1)").arg(QStringLiteral("0X%1").arg(processId, 0, 16).toUpper()));
    int role = 0;
    {
        std::lock_guard<std::mutex> g(m_userLock);
        role = m_role;
    }
    PostStatistics(kClientStopping);
    const int count = PendingCount();
    const bool showTip = TipWindowRole(role) && count > 3;
    QMetaObject::invokeMethod(
        this,
        [this, showTip, count] {
            m_classLog = false;
            if (showTip) {
                OpenTipWindow(count);
            }
            OnOperatorUploadQueue(2, 1);
        },
        Qt::QueuedConnection);
}

void CMainWorker::OpenTipWindow(int count)
{
    if (m_tipWindow && m_tipWindow->IsRunning()) {
        return;
    }
    if (!HasWindowSystem()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("OnQZStoping() Failed to create tip-window thread[%1]").arg(0));
        return;
    }
    m_tipWindow = std::make_unique<CTipProcess>();
    connect(m_tipWindow.get(), &CTipProcess::Closed, this, &CMainWorker::OnTipWindowClosed,
            Qt::QueuedConnection);
    connect(m_tipWindow.get(), &CTipProcess::Shown, this, &CMainWorker::TipWindowOpened);
    m_tipWindow->Open(count);
    if (m_uploadsFinished) {
        m_tipWindow->UploadsFinished();
    }
}

void CMainWorker::AddUnfinishedPackages()
{
    const QDir dir(UploadDir());
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Time)) {
        const QString name = QStringLiteral("report/") + f.fileName();
        const QString path = f.absoluteFilePath();
        m_queue.Queue("AddUploadTask", [this, name, path] { m_queue.AddUploadTask(kTaskOss, name, path); });
    }
}

// This worker lives on the window's thread: the queue's operations are
// handed to the queue thread, in order, never awaited (an upload's end
// there writes the settings and pauses).
void CMainWorker::OnOperatorUploadQueue(int type, int argument)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnOperatorUploadQueue(%1,%2)").arg(type).arg(argument));
    switch (type) {
    case 1:
        m_completionTimer.stop();
        m_queue.Queue("StartUpload", [this] { m_queue.StartUpload(); });
        break;
    case 2:
        AddUnfinishedPackages();
        m_queue.Queue("StopUpload", [this, argument] { m_queue.StopUpload(argument); });
        m_completionTimer.start(m_completionCheckMs);
        break;
    case 3:
        m_queue.Queue("PauseUpload", [this] { m_queue.PauseUpload(); });
        break;
    case 4:
        m_queue.Queue("ResumeUpload", [this] { m_queue.ResumeUpload(0); });
        break;
    default:
        break;
    }
}

void CMainWorker::OnCompletionTimer()
{
    if (m_emptyAsked) {
        return; // the last question is still on its way
    }
    m_emptyAsked = true;
    m_queue.Queue("IsQueueEmpty", [this] {
        const bool empty = m_queue.IsQueueEmpty() == 1;
        PostToObjectThread(this, [this, empty] {
            m_emptyAsked = false;
            if (empty) {
                QZ_LOG(LogLevel::Plain, QStringLiteral("TaskCompleteTimer()::PostThreadMessage(WM_QUIT)"));
                OnUploadsDone();
            }
        });
    });
}

void CMainWorker::OnUploadsDone()
{
    m_uploadsFinished = true;
    if (m_tipWindow && m_tipWindow->IsRunning()) {
        m_tipWindow->UploadsFinished();
    } else if (!m_classLog) {
        m_completionTimer.stop();
        emit Quit();
    }
}

void CMainWorker::OnTipWindowClosed()
{
    if (m_uploadsFinished) {
        m_completionTimer.stop();
        emit Quit();
    }
}

QString CMainWorker::CurrentUserText()
{
    std::lock_guard<std::mutex> g(m_userLock);
    return m_userText;
}

void CMainWorker::PostStatistics(ClientStatus status)
{
    if (!m_statistics) {
        return;
    }
    m_statistics->PostAsync("OnStatistics", [status] {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnStatistics(%1)").arg(int(status)));
        CALiYunLog::GetInstance(true)->LogClientStatus(int(status));
    });
}

void CMainWorker::ApplyCachedOssEndpoint()
{
    const QString endpoint = CachedOssEndpoint();
    if (!endpoint.isEmpty() && endpoint != m_queue.OssEndpoint()) {
        m_queue.SetOssEndpoint(endpoint);
        QZ_LOG(LogLevel::Plain, QStringLiteral("object-storage endpoint from the server configuration"));
    }
}

bool CMainWorker::OssUploadsOn()
{
    const ReportSettings& s = m_queue.Settings();
    return !s.ossBucket.isEmpty() && !s.ossKeyId.isEmpty() && !s.ossKeySecret.isEmpty() &&
           !m_queue.OssEndpoint().isEmpty();
}

void CMainWorker::OnUserSignedIn(uint64_t userId)
{
    // The main program may have fetched its configuration since the start.
    ApplyCachedOssEndpoint();
    const IniHelper& flags = IniHelper::GetConfigDirConfigIni();
    const QString section = QStringLiteral("QZReport");
    if (flags.ReadInt(section, QStringLiteral("DxDiag"), 0) == 0) {
        StartDeviceUpload(kUploadDxDiag, userId);
    }
    if (flags.ReadInt(section, QStringLiteral("BrowserList"), 0) == 0) {
        StartDeviceUpload(kUploadBrowserList, userId);
    }
    if (flags.ReadInt(section, QStringLiteral("RegUninstall"), 0) == 0) {
        StartDeviceUpload(kUploadRegUninstall, userId);
    }
    if (flags.ReadInt(section, QStringLiteral("TraceFile"), 0) != 1) {
        StartDeviceUpload(kUploadTrace, userId);
    }
    if (m_statistics) {
        m_statistics->PostAsync("LogDeviceInfo", [] { CALiYunLog::GetInstance(true)->LogDeviceInfo(); });
    }
}

void CMainWorker::StartDeviceUpload(DeviceUpload which, uint64_t userId)
{
    static const char* const kNames[] = {"QZReport_DxDiag", "QZReport_RegUninstall", "QZReport_BrowserInfo",
                                         "QZReport_TraceFile"};
    const int index = int(which) - int(kUploadDxDiag);
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnDeviceUpload(%1)").arg(int(which)));
    std::lock_guard<std::mutex> g(m_deviceTaskLock);
    if (m_ending.load()) {
        return;
    }
    std::unique_ptr<CAsyncTask>& task = m_deviceTasks[index];
    if (!task) {
        task = std::make_unique<CAsyncTask>();
    }
    if (task->IsRunning()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnDeviceUpload(%1) still running").arg(int(which)));
        return;
    }
    task->SetTask([this, which, userId] { DeviceUploadJob(which, userId); });
    task->Start(kNames[index]);
}

// On the job's own thread: the file is made (the tools it runs are bounded),
// then handed to the queue, which writes the flag after the upload.
void CMainWorker::DeviceUploadJob(DeviceUpload which, uint64_t userId)
{
    if (which == kUploadTrace) {
        const ReportSettings& s = m_queue.Settings();
        if (!s.TraceEnabled()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("OnDeviceUpload(%1) trace upload off").arg(int(which)));
            return;
        }
        if (WriteRouteTraceApart(userId) && !m_ending.load()) {
            m_queue.AddUploadTask(kTaskTrace, s.traceUrl, TraceFilePath(userId));
        }
        return;
    }
    if (!OssUploadsOn()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("OnDeviceUpload(%1) object-storage upload off").arg(int(which)));
        return;
    }
    QString path;
    bool made = true;
    switch (which) {
    case kUploadDxDiag:
        path = DxDiagPath();
        made = QFileInfo(path).isFile();
        if (!made) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("OnDeviceUpload(%1) no device survey at %2").arg(int(which)).arg(path));
        }
        break;
    case kUploadBrowserList:
        path = BrowserListPath();
        made = WriteBrowserList(path);
        break;
    case kUploadRegUninstall:
        path = UninstallListPath();
        made = WriteInstalledPrograms(path);
        break;
    default:
        return;
    }
    if (made && !m_ending.load()) {
        const QString key = QStringLiteral("device/%1_%2").arg(userId).arg(QFileInfo(path).fileName());
        m_queue.AddUploadTask(kTaskOss, key, path);
    }
}

} // namespace qzreport
