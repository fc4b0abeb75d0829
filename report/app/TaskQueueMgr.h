#pragma once

#include "NetMgr.h"
#include "TaskThreads.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qzreport {

enum eTaskType
{
    kTaskTrace = 0, // UploadFile to the trace server
    kTaskOss = 1,   // SendOssObject into the log bucket
};

// Signalled when a task ends: uploaded, failed, or dropped with its file gone.
class CompletionEvent
{
public:
    void Set();
    bool Wait(int timeoutMs);
    bool IsSet();

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_set = false;
};

struct sUploadTask
{
    eTaskType type = kTaskTrace;
    QString remoteName; // trace URL (type 0) or object key (type 1)
    QString localPath;
    uint64_t key = 0; // file time (100 ns since 1601, UTC + 8 h) of the adding
    std::shared_ptr<CompletionEvent> event;
    int refusals = 0; // transport refusals so far
};

// The upload queue: one upload at a time, newest first, on the thread
// "Thread_TaskQueueMgr"; clean-up after each success; pause, resume, stop.
//
// Threads: every public operation from any thread; off the queue thread it
// is run there synchronously ("OtherThread"); a window's thread hands its
// operations over with Queue instead. GetTaskCount and the record
// path are safe from any thread. The transport's callbacks post to the queue
// thread. The queue thread must run (StartThread) before calls from other
// threads.
class CTaskQueueMgr : public CNetMgr
{
public:
    // A task the transport refuses this often is dropped (its file stays).
    static constexpr int kMaxRefusals = 3;

    explicit CTaskQueueMgr(ReportSettings settings);
    ~CTaskQueueMgr() override;

    void StartThread();
    void StopThread();
    bool IsQueueThread() const;

    int AddUploadTask(int type, const QString& remoteName, const QString& localPath, void* testArg = nullptr);
    int StartUpload();
    int PauseUpload();
    int ResumeUpload(int keepPause);
    int StopUpload(int wait);
    int IsQueueEmpty();
    int GetTaskCount() const { return m_taskCount.load(); }
    // Runs fn on the queue thread and returns when it has run (at once when
    // the thread does not run).
    void SyncFCall(const std::function<void()>& fn);
    // Queues fn on the queue thread behind what is there and returns (fn is
    // dropped when the thread does not run): for a window's thread, which
    // waits for no upload's step. The operations above run inline there.
    void Queue(const char* label, std::function<void()> fn) { PostToQueue(label, std::move(fn)); }

    void SetRecordPath(const QString& path);
    QString RecordPath() const;

    void OnError(uint64_t requestId, int32_t code, int32_t status, const QString& message) override;
    void OnComplete(uint64_t requestId, int32_t status, int32_t reserved) override;
    // Nothing left to upload after a stop request.
    virtual void OnQuit();
    void SetOnQuit(std::function<void()> onQuit) { m_onQuit = std::move(onQuit); }

    // The object-storage request for the log bucket.
    sOssRequest LogBucketRequest(const QString& objectKey);
    // Now as a task key.
    static uint64_t NowKey();
    // The folder of the main program's assistant logs.
    static QString AssistantLogDir();

private:
    // fn on the queue thread; from another thread the line is logged first
    // and the caller waits (0 when the queue has gone).
    int RunOnQueue(const QString& otherThreadLine, const std::function<int()>& fn);
    int DoAddUploadTask(int type, const QString& remoteName, const QString& localPath);
    int DoResumeUpload(int keepPause);
    int DoStopUpload(int wait);
    using TaskEnd = void (CTaskQueueMgr::*)(std::unique_ptr<sUploadTask>);
    // Hands a transport callback's task copy to the queue thread and forgets
    // the request.
    void HandOver(uint64_t requestId, sUploadTask* copy, const char* label, TaskEnd end);
    void UploadError(std::unique_ptr<sUploadTask> copy);
    void OnUploadComplete(std::unique_ptr<sUploadTask> copy);
    void RemoveTaskWithKey(uint64_t key);
    void SortTasks();
    void Finished(std::unique_ptr<sUploadTask> copy);
    void PostToQueue(const char* label, std::function<void()> fn);
    void UpdateCount() { m_taskCount.store(int(m_tasks.size())); }

    std::vector<std::unique_ptr<sUploadTask>> m_tasks;
    std::atomic<int> m_taskCount{0};
    bool m_uploading = false;
    bool m_paused = false;
    bool m_stopRequested = false;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<CThreadSync> m_thread;
    mutable std::mutex m_recordLock;
    QString m_recordPath;
    std::function<void()> m_onQuit;
};

} // namespace qzreport
