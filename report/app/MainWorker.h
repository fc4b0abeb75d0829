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

    explicit CMainWorker(ReportSettings settings, QObject* parent = nullptr);
    ~CMainWorker() override;

    // Starts the queue thread and the pipe server.
    bool Start();
    void OnPipeMessage(qzpipe::CPipeMessageBase* message) override;

    CTaskQueueMgr& Queue() { return m_queue; }
    CTipWindow* TipWindow() const { return m_tipWindow.data(); }
    bool UploadsFinished() const { return m_uploadsFinished; }
    // Entries of the upload folder ("." and ".." included) plus the queue's tasks.
    int PendingCount();
    static bool TipWindowRole(int role);
    void SetCompletionCheckMs(int ms) { m_completionCheckMs = ms; }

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

    WorkerQueue m_queue;
    QTimer m_completionTimer;
    int m_completionCheckMs = kCompletionCheckMs;
    QPointer<CTipWindow> m_tipWindow;
    bool m_uploadsFinished = false;
    bool m_classLog = false;
    std::mutex m_userLock;
    int m_role = 0;
    uint64_t m_userId = 0;
    QString m_userText;
};

} // namespace qzreport
