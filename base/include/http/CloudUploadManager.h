#pragma once

#include "common/QZExport.h"
#include "http/CALiYunTool.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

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
// Threads: every operation may be called from any thread, and none waits
// for an upload: a stop lets the item in progress finish on its worker,
// which then ends by itself (a worker started after it begins once it has
// ended). The worker uses the queue's shared state, never this object; only
// the destructor (the program's end) waits for the workers, bounded.
class QZ_API CloudUploadManager : public QObject
{
public:
    static CloudUploadManager* GetInstance();

    CloudUploadManager();
    ~CloudUploadManager() override;

    // A second start while the worker runs is ignored.
    void StartUploadCloudThread();
    // Discards the waiting items without callbacks; the item in progress
    // finishes (its callback too) after the return.
    void StopUploadCloudThread();
    // Items queued while no worker runs wait for the next start.
    void UploadFileToCloud(const UploadInfo info);
    // Items waiting (the one in progress not counted).
    size_t PendingCount();
    // Workers, stopped or not, that have not ended yet.
    int WorkersAlive();

private:
    struct Shared;
    struct Worker;
    static void Run(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Worker>& worker,
                    const std::shared_ptr<Worker>& previous);

    const std::shared_ptr<Shared> m_shared;
    std::mutex m_controlLock; // start and stop
    std::shared_ptr<Worker> m_worker;
};
