#pragma once

#include "TaskQueueMgr.h"
#include "TipProcess.h"
#include "pipe/PipeMsgServer.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>

namespace qzreport {

// The report program's worker: serves "PipeServerQZReport", steers the
// upload queue from the main program's messages and shows the tip window
// when the main program closes with uploads pending (in a process of its
// own: this one holds no window system's connection).
//
// Threads: lives on the GUI thread. Pipe messages arrive on listener
// threads and are re-posted to this object's thread (the queued calls stand
// for the thread messages 1228 to 1231). A sign-in's device files are made
// on a task thread each and handed to the queue; the online log's
// client-status records go out on a thread of their own.
class CMainWorker : public QObject, public qzpipe::CPipeMsgServer
{
    Q_OBJECT

public:
    static constexpr const char16_t* kPipeName = u"\\\\.\\pipe\\PipeServerQZReport";
    static constexpr int kHeartbeatTimeoutMs = 10000;
    static constexpr int kCompletionCheckMs = 30000;
    // A main program that has not registered by then is not coming.
    static constexpr int kFirstClientWaitMs = 60000;
    // How long the end waits for queued online-log records.
    static constexpr int kOnlineLogFlushMs = 5000;
    // How often the heap's freed pages go back to the system.
    static constexpr int kHeapReturnMs = 10000;

    explicit CMainWorker(ReportSettings settings, QObject* parent = nullptr);
    ~CMainWorker() override;

    // Starts the queue thread and the pipe server.
    bool Start();
    void OnPipeMessage(qzpipe::CPipeMessageBase* message) override;
    void OnClientStateChanged(const std::u16string& clientName, int state) override;

    CTaskQueueMgr& Queue() { return m_queue; }
    // Whether the tip window's process said its window shows.
    bool TipWindowShown() const { return m_tipWindow && m_tipWindow->IsShown(); }
    bool UploadsFinished() const { return m_uploadsFinished; }
    // Entries of the upload folder ("." and ".." included) plus the queue's tasks.
    int PendingCount();
    static bool TipWindowRole(int role);
    // The user text of the last sign-in (its message's text).
    QString CurrentUserText();
    // What the statistics handler reports of the main program.
    enum ClientStatus
    {
        kClientRunning = 0,
        kClientStopping = 1,
        kClientCrashed = 2,
        kClientSilent = 3,
    };
    // The thread messages of the sign-in's uploads.
    enum DeviceUpload
    {
        kUploadDxDiag = 1232,
        kUploadRegUninstall = 1233,
        kUploadBrowserList = 1234,
        kUploadTrace = 1235,
    };
    void SetCompletionCheckMs(int ms) { m_completionCheckMs = ms; }
    // Before Start (tests shorten them).
    void SetHeartbeatTimeoutMs(int ms) { m_heartbeatTimeoutMs = ms; }
    void SetFirstClientWaitMs(int ms) { m_firstClientWaitMs = ms; }

public slots:
    void OnOperatorUploadQueue(int type, int argument); // 1228
    void OnUploadsDone();                               // 1229
    void OnTipWindowClosed();                           // 1230

signals:
    // The worker is done: the program ends.
    void Quit();
    void TipWindowOpened();

private:
    class WorkerQueue : public CTaskQueueMgr
    {
    public:
        WorkerQueue(ReportSettings settings, CMainWorker* owner)
            : CTaskQueueMgr(std::move(settings)), m_owner(owner)
        {
        }
        void OnQuit() override;

    private:
        CMainWorker* m_owner;
    };

    void OnQZStoping(uint32_t processId);
    // On the pipe thread: the flags read, the uploads they ask for started.
    void OnUserSignedIn(uint64_t userId);
    // Skipped while the previous job of its kind still runs.
    void StartDeviceUpload(DeviceUpload which, uint64_t userId);
    void DeviceUploadJob(DeviceUpload which, uint64_t userId);
    bool OssUploadsOn();
    // Thread message 1237: the client-status record, off the GUI thread.
    void PostStatistics(ClientStatus status);
    void ApplyCachedOssEndpoint();
    void OpenTipWindow(int count);
    void AddUnfinishedPackages();
    void OnCompletionTimer();
    // Without a main program the uploads end as after its stop.
    void FinishWithoutClient(const QString& why);

    WorkerQueue m_queue;
    QTimer m_completionTimer;
    int m_completionCheckMs = kCompletionCheckMs;
    int m_heartbeatTimeoutMs = kHeartbeatTimeoutMs;
    int m_firstClientWaitMs = kFirstClientWaitMs;
    QTimer m_firstClientTimer;
    // The sign-in's files, the tools' output and the transfers' buffers are
    // freed in the middle of the arenas, where glibc keeps them resident
    // for the whole class.
    QTimer m_heapReturnTimer;
    std::unique_ptr<CTipProcess> m_tipWindow;
    bool m_uploadsFinished = false;
    // Whether the queue is empty, asked of the queue thread and not yet answered.
    bool m_emptyAsked = false;
    bool m_classLog = false;
    std::mutex m_userLock;
    int m_role = 0;
    uint64_t m_userId = 0;
    QString m_userText;
    // The sign-in's jobs ("QZReport_DxDiag", "QZReport_RegUninstall",
    // "QZReport_BrowserInfo", "QZReport_TraceFile"), joined before the queue goes.
    std::mutex m_deviceTaskLock;
    std::unique_ptr<CAsyncTask> m_deviceTasks[4];
    std::atomic<bool> m_ending{false};
    // Sends the online log's direct records (they wait on the network).
    std::unique_ptr<CThreadSync> m_statistics;
};

} // namespace qzreport
