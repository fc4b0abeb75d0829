#include "TaskQueueMgr.h"

#include "IniHelper.h"
#include "common/AppPaths.h"
#include "log/LogManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

namespace qzreport {

namespace {

constexpr uint32_t kForever = std::numeric_limits<uint32_t>::max();

// "DisableReport" of the test-mode file, read once per process and type.
bool ReportDisabled(int type)
{
    static std::array<std::once_flag, 2> once;
    static std::array<int, 2> value{};
    std::call_once(once[size_t(type)], [type] {
        value[size_t(type)] = IniHelper::GetTestModeIni().ReadInt(QStringLiteral("TestMode"),
                                                                  QStringLiteral("DisableReport"), 0);
    });
    return value[size_t(type)] != 0;
}

QString Extension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

void WriteFlag(const char* key)
{
    IniHelper::GetConfigDirConfigIni().WriteString(QStringLiteral("QZReport"), QLatin1String(key),
                                                   QStringLiteral("1"));
}

} // namespace

void CompletionEvent::Set()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_set = true;
    m_cv.notify_all();
}

bool CompletionEvent::Wait(int timeoutMs)
{
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return m_set; });
}

bool CompletionEvent::IsSet()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_set;
}

CTaskQueueMgr::CTaskQueueMgr(ReportSettings settings) : CNetMgr(std::move(settings)) {}

CTaskQueueMgr::~CTaskQueueMgr()
{
    m_alive->store(false);
    ReleaseUploadEngine();
    StopThread();
}

void CTaskQueueMgr::StartThread()
{
    if (!m_thread) {
        m_thread = std::make_unique<CThreadSync>("Thread_TaskQueueMgr");
    }
}

void CTaskQueueMgr::StopThread()
{
    if (m_thread) {
        m_thread->Stop(false);
        m_thread.reset();
    }
}

bool CTaskQueueMgr::IsQueueThread() const
{
    return m_thread && m_thread->IsWorkerThread();
}

void CTaskQueueMgr::SyncFCall(const std::function<void()>& fn)
{
    if (!m_thread || !m_thread->PostSync("CTaskQueueMgr::SyncFCall", fn, kForever)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("SyncFCall() the queue thread does not run"));
    }
}

int CTaskQueueMgr::RunOnQueue(const QString& otherThreadLine, const std::function<int()>& fn)
{
    if (IsQueueThread()) {
        return fn();
    }
    if (!otherThreadLine.isEmpty()) {
        QZ_LOG(LogLevel::Plain, otherThreadLine);
    }
    int result = 0;
    auto alive = m_alive;
    SyncFCall([&, alive] {
        if (alive->load()) {
            result = fn();
        }
    });
    return result;
}

void CTaskQueueMgr::PostToQueue(const char* label, std::function<void()> fn)
{
    if (m_thread) {
        m_thread->PostAsync(label, std::move(fn));
    }
}

uint64_t CTaskQueueMgr::NowKey()
{
    constexpr uint64_t kEpochDiffMs = 11644473600000ULL; // 1601 to 1970
    constexpr uint64_t kEightHours = 288000000000ULL;
    return (uint64_t(QDateTime::currentMSecsSinceEpoch()) + kEpochDiffMs) * 10000ULL + kEightHours;
}

QString CTaskQueueMgr::AssistantLogDir()
{
    return AppPaths::UserDataDir() + QStringLiteral("/assistant/log");
}

sOssRequest CTaskQueueMgr::LogBucketRequest(const QString& objectKey)
{
    sOssRequest rq(Settings().ossBucket, OssEndpoint(), Settings().ossKeyId,
                   Settings().ossKeySecret.toUtf8());
    rq.SetScheme(0);
    rq.SetMethod(0);
    rq.objectKey = objectKey;
    return rq;
}

void CTaskQueueMgr::SetRecordPath(const QString& path)
{
    std::lock_guard<std::mutex> g(m_recordLock);
    m_recordPath = path;
}

QString CTaskQueueMgr::RecordPath() const
{
    std::lock_guard<std::mutex> g(m_recordLock);
    return m_recordPath;
}

void CTaskQueueMgr::OnQuit()
{
    if (m_onQuit) {
        m_onQuit();
    }
}

int CTaskQueueMgr::AddUploadTask(int type, const QString& remoteName, const QString& localPath, void*)
{
    if ((type != kTaskTrace && type != kTaskOss) || remoteName.isNull() || localPath.isNull() ||
        !QFileInfo(localPath).isFile()) {
        return 0;
    }
    if (ReportDisabled(type)) {
        return 0;
    }
    return RunOnQueue(QStringLiteral("AddUploadTask(%1) OtherThread ").arg(localPath),
                      [&] { return DoAddUploadTask(type, remoteName, localPath); });
}

int CTaskQueueMgr::DoAddUploadTask(int type, const QString& remoteName, const QString& localPath)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("AddUploadTask(%1) ").arg(localPath));
    const QString name = QFileInfo(localPath).fileName();
    for (const auto& task : m_tasks) {
        if (QFileInfo(task->localPath).fileName().compare(name, Qt::CaseInsensitive) == 0) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("AddUploadTask(%1) Exist").arg(localPath));
            return 0;
        }
    }
    auto task = std::make_unique<sUploadTask>();
    task->type = eTaskType(type);
    task->remoteName = remoteName;
    task->localPath = localPath;
    task->key = NowKey();
    m_tasks.push_back(std::move(task));
    UpdateCount();
    SortTasks();
    DoResumeUpload(type == kTaskTrace ? 1 : 0);
    return 1;
}

void CTaskQueueMgr::SortTasks()
{
    std::stable_sort(m_tasks.begin(), m_tasks.end(),
                     [](const std::unique_ptr<sUploadTask>& a, const std::unique_ptr<sUploadTask>& b) {
                         return a->key > b->key;
                     });
}

int CTaskQueueMgr::StartUpload()
{
    return RunOnQueue(QStringLiteral("StartUpload() OtherThread"), [this] {
        QZ_LOG(LogLevel::Plain, QStringLiteral("StartUpload()"));
        m_stopRequested = false;
        DoResumeUpload(0);
        return 1;
    });
}

int CTaskQueueMgr::PauseUpload()
{
    return RunOnQueue(QStringLiteral("PauseUpload() OtherThread"), [this] {
        QZ_LOG(LogLevel::Plain, QStringLiteral("PauseUpload()"));
        m_paused = true;
        ReleaseUploadEngine();
        return 1;
    });
}

int CTaskQueueMgr::ResumeUpload(int keepPause)
{
    return RunOnQueue(QStringLiteral("ResumeUpload(%1) OtherThread").arg(keepPause),
                      [this, keepPause] { return DoResumeUpload(keepPause); });
}

int CTaskQueueMgr::DoResumeUpload(int keepPause)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("ResumeUpload(%1)").arg(keepPause));
    if (keepPause == 0) {
        m_paused = false;
    }
    if (m_uploading || m_paused) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("ResumeUpload() %1")
                                    .arg(m_paused ? QStringLiteral("Pause") : QStringLiteral("Uploading")));
        return 1;
    }
    int started = 0;
    SortTasks();
    for (size_t i = 0; i < m_tasks.size();) {
        sUploadTask& task = *m_tasks[i];
        const QString what =
            task.type == kTaskTrace ? QStringLiteral("UploadFile") : QStringLiteral("OssUpLoad");
        if (!QFileInfo(task.localPath).isFile()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("ResumeUpload()::%1(%2,%3) FileNotExist")
                                        .arg(what, task.remoteName, task.localPath));
            if (task.event) {
                task.event->Set();
            }
            m_tasks.erase(m_tasks.begin() + long(i));
            UpdateCount();
            continue;
        }
        auto* copy = new sUploadTask(task);
        m_uploading = true;
        const HResult hr = task.type == kTaskTrace ? UploadFile(task.remoteName, task.localPath, copy)
                                                   : SendOssObject(sOssSource(task.localPath),
                                                                   LogBucketRequest(task.remoteName), copy);
        if (hr >= 0) {
            started = 1;
            break;
        }
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ResumeUpload()::%1(%2,%3) Failed").arg(what, task.remoteName, task.localPath));
        delete copy;
        m_uploading = false;
        // A refused task waits for the next trigger instead of being retried
        // at once; after a few refusals it leaves the queue, its file stays
        // for the next scan.
        if (++task.refusals < kMaxRefusals) {
            break;
        }
        QZ_LOG(LogLevel::Plain, QStringLiteral("ResumeUpload() %1 dropped after %2 refusals")
                                    .arg(task.localPath)
                                    .arg(kMaxRefusals));
        m_tasks.erase(m_tasks.begin() + long(i));
        UpdateCount();
    }
    if (started == 0 && m_stopRequested) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("ResumeUpload()::Call OnQuit()"));
        OnQuit();
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("ResumeUpload() return %1").arg(started));
    return started;
}

int CTaskQueueMgr::StopUpload(int wait)
{
    return RunOnQueue(QStringLiteral("StopUpload(%1) OtherThread").arg(wait),
                      [this, wait] { return DoStopUpload(wait); });
}

int CTaskQueueMgr::DoStopUpload(int wait)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("StopUpload(%1)").arg(wait));
    int result = 0;
    if (wait != 0 && !m_tasks.empty()) {
        m_stopRequested = true;
        if (DoResumeUpload(1) != 0) {
            result = 1;
        }
    }
    if (result == 0) {
        ReleaseUploadEngine();
        OnQuit();
        QZ_LOG(LogLevel::Plain, QStringLiteral("StopUpload() Call OnQuit()"));
    }
    return result;
}

int CTaskQueueMgr::IsQueueEmpty()
{
    return RunOnQueue(QString(), [this] { return m_tasks.empty() ? 1 : 0; });
}

void CTaskQueueMgr::OnError(uint64_t requestId, int32_t code, int32_t status, const QString& message)
{
    auto* copy = static_cast<sUploadTask*>(FindRequest(requestId));
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnError(%1,%2,%3,%4) %5")
                                .arg(requestId)
                                .arg(code)
                                .arg(status)
                                .arg(message, copy != nullptr ? copy->localPath : QStringLiteral("Unknown")));
    HandOver(requestId, copy, "CTaskQueueMgr::OnError", &CTaskQueueMgr::UploadError);
}

void CTaskQueueMgr::OnComplete(uint64_t requestId, int32_t, int32_t)
{
    auto* copy = static_cast<sUploadTask*>(FindRequest(requestId));
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnComplete(%1, %2)")
                                .arg(requestId)
                                .arg(copy != nullptr ? copy->localPath : QStringLiteral("Unknown")));
    HandOver(requestId, copy, "CTaskQueueMgr::OnComplete", &CTaskQueueMgr::OnUploadComplete);
}

void CTaskQueueMgr::HandOver(uint64_t requestId, sUploadTask* copy, const char* label, TaskEnd end)
{
    if (copy != nullptr) {
        // The closure owns the copy: dropped unrun, it is still freed.
        std::shared_ptr<sUploadTask> owned(copy);
        auto alive = m_alive;
        PostToQueue(label, [this, alive, owned, end] {
            if (alive->load()) {
                (this->*end)(std::make_unique<sUploadTask>(*owned));
            }
        });
    }
    RemoveRequest(requestId);
}

void CTaskQueueMgr::RemoveTaskWithKey(uint64_t key)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if ((*it)->key == key) {
            m_tasks.erase(it);
            break;
        }
    }
    UpdateCount();
}

void CTaskQueueMgr::Finished(std::unique_ptr<sUploadTask> copy)
{
    if (copy->event) {
        copy->event->Set();
    }
    RemoveTaskWithKey(copy->key);
    copy.reset();
    m_uploading = false;
    DoResumeUpload(1);
}

void CTaskQueueMgr::UploadError(std::unique_ptr<sUploadTask> copy)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("UploadError(%1)").arg(copy->localPath));
    Finished(std::move(copy));
}

void CTaskQueueMgr::OnUploadComplete(std::unique_ptr<sUploadTask> copy)
{
    const QString path = copy->localPath;
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnComplete(%1)").arg(path));
    const QString ext = Extension(path);
    if (ext.compare(QLatin1String(".xml"), Qt::CaseInsensitive) == 0) {
        WriteFlag("DxDiag");
    } else if (QFileInfo(path).fileName().compare(QLatin1String("browserlist.log"), Qt::CaseInsensitive) ==
               0) {
        WriteFlag("BrowserList");
    } else if (ext.compare(QLatin1String(".reg"), Qt::CaseInsensitive) == 0) {
        WriteFlag("RegUninstall");
    } else if (!Settings().traceUrl.isEmpty() && copy->remoteName == Settings().traceUrl) {
        WriteFlag("TraceFile");
        QFile::remove(path);
    } else {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!QFileInfo::exists(path) || QFile::remove(path)) {
                break;
            }
            QZ_LOG(LogLevel::Plain, QStringLiteral("OnComplete2(%1) %2-%3").arg(path).arg(0).arg(errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (ext.compare(QLatin1String(".logs"), Qt::CaseInsensitive) == 0) {
        const QDir dir(AssistantLogDir());
        if (dir.exists()) {
            for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
                if (QFile::remove(entry.absoluteFilePath())) {
                    QZ_LOG(
                        LogLevel::Plain,
                        QStringLiteral("Deleted uploaded assistant log: %1").arg(entry.absoluteFilePath()));
                } else {
                    QZ_LOG(LogLevel::Plain,
                           QStringLiteral("Delete uploaded assistant log failed: %1, error=%2")
                               .arg(entry.absoluteFilePath())
                               .arg(errno));
                }
            }
        }
    }
    const QString recordPath = RecordPath();
    if (ext.compare(QLatin1String(".mp3"), Qt::CaseInsensitive) == 0 && !recordPath.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("xxxxxSendrecord log =%1").arg(recordPath));
        SendRecordLog(recordPath);
    }
    Finished(std::move(copy));
}

} // namespace qzreport
