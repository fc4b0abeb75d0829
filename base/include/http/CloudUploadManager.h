#pragma once

#include "common/QZExport.h"
#include "http/CALiYunTool.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One queued upload. callback (may be empty) gets (ok, the object's URL or
// the failure text, ext_info) on the queue's worker thread.
struct QZ_API UploadInfo
{
    QString file_path;
    QString ext_info;
    AccConfigInfo acc_config;
    std::function<void(bool, QString, QString)> callback;
};

// The process-wide upload queue: one worker thread uploads the queued files
// one after the other, in queue order, each tried once.
//
// Threads: every operation may be called from any thread, but
// StopUploadCloudThread from an item's callback only asks the worker to end
// (it cannot wait for itself).
class QZ_API CloudUploadManager : public QObject
{
public:
    static CloudUploadManager* GetInstance();

    CloudUploadManager();
    ~CloudUploadManager() override;

    // A second start while the worker runs is ignored.
    void StartUploadCloudThread();
    // Discards the waiting items without callbacks, lets the item in
    // progress finish and waits for the worker.
    void StopUploadCloudThread();
    // Items queued while no worker runs wait for the next start.
    void UploadFileToCloud(const UploadInfo info);
    // Items waiting (the one in progress not counted).
    size_t PendingCount();

private:
    void ThreadFunCallBack();

    std::thread m_worker;
    std::atomic<bool> m_run{false};
    std::condition_variable m_wake;
    std::mutex m_lock; // the queue
    std::deque<UploadInfo> m_queue;
    std::mutex m_controlLock; // start and stop
    std::atomic<std::thread::id> m_workerId{};
};
