#pragma once

#include "TaskQueueMgr.h"
#include "TipWindow.h"
#include "pipe/PipeMsgServer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <mutex>

namespace qzreport {

// The report program's worker: serves "PipeServerQZReport", steers the
// upload queue from the main program's messages and shows the tip window
// when the main program closes with uploads pending.
//
// Threads: lives on the GUI thread. Pipe messages arrive on listener
// threads and are re-posted to this object's thread (the queued calls stand
// for the thread messages 1228 to 1231).
class CMainWorker : public QObject, public qzpipe::CPipeMsgServer
{
    Q_OBJECT

public:
    static constexpr const char16_t* kPipeName = u"\\\\.\\pipe\\PipeServerQZReport";
    static constexpr int kHeartbeatTimeoutMs = 10000;
    static constexpr int kCompletionCheckMs = 30000;
    // A main program that has not registered by then is not coming.
    static constexpr int kFirstClientWaitMs = 60000;

    explicit CMainWorker(ReportSettings settings, QObject* parent = nullptr);
    ~CMainWorker() override;

    // Starts the queue thread and the pipe server.
    bool Start();
    void OnPipeMessage(qzpipe::CPipeMessageBase* message) override;
    void OnClientStateChanged(const std::u16string& clientName, int state) override;

    CTaskQueueMgr& Queue() { return m_queue; }
    CTipWindow* TipWindow() const { return m_tipWindow.data(); }
    bool UploadsFinished() const { return m_uploadsFinished; }
    // Entries of the upload folder ("." and ".." included) plus the queue's tasks.
    int PendingCount();
    static bool TipWindowRole(int role);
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
    QPointer<CTipWindow> m_tipWindow;
    bool m_uploadsFinished = false;
    // Whether the queue is empty, asked of the queue thread and not yet answered.
    bool m_emptyAsked = false;
    bool m_classLog = false;
    std::mutex m_userLock;
    int m_role = 0;
    uint64_t m_userId = 0;
    QString m_userText;
};

} // namespace qzreport
