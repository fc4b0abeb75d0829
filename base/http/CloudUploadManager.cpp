#include "http/CloudUploadManager.h"

#include "log/LogManager.h"
#include "thread/ThreadManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

namespace {

constexpr int kEndWaitMs = 10000;

} // namespace

struct CloudUploadManager::Shared
{
    std::mutex lock; // the queue and the workers' ends
    std::condition_variable wake;
    std::deque<UploadInfo> queue;
    int alive = 0;
};

struct CloudUploadManager::Worker
{
    std::atomic<bool> run{true};
    // Under Shared::lock.
    bool ended = false;
};

CloudUploadManager* CloudUploadManager::GetInstance()
{
    static CloudUploadManager instance;
    return &instance;
}

CloudUploadManager::CloudUploadManager() : m_shared(std::make_shared<Shared>()) {}

CloudUploadManager::~CloudUploadManager()
{
    QZ_LOG(LogLevel::Info, QString());
    StopUploadCloudThread();
    // The program's end: an upload in progress may finish first.
    std::unique_lock<std::mutex> lock(m_shared->lock);
    if (!m_shared->wake.wait_for(lock, std::chrono::milliseconds(kEndWaitMs),
                                 [this] { return m_shared->alive == 0; })) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("an upload still runs at the end"));
    }
}

void CloudUploadManager::StartUploadCloudThread()
{
    QZ_LOG(LogLevel::Info, QString());
    std::lock_guard<std::mutex> control(m_controlLock);
    if (m_worker && m_worker->run.load()) {
        QZ_LOG(LogLevel::Warning, "upload thread already runs");
        return;
    }
    const std::shared_ptr<Worker> previous = std::move(m_worker);
    m_worker = std::make_shared<Worker>();
    {
        std::lock_guard<std::mutex> g(m_shared->lock);
        ++m_shared->alive;
    }
    std::thread([shared = m_shared, worker = m_worker, previous] { Run(shared, worker, previous); }).detach();
}

void CloudUploadManager::StopUploadCloudThread()
{
    QZ_LOG(LogLevel::Info, QString());
    std::shared_ptr<Worker> worker;
    {
        std::lock_guard<std::mutex> control(m_controlLock);
        worker = m_worker;
    }
    {
        std::lock_guard<std::mutex> g(m_shared->lock);
        if (worker) {
            worker->run.store(false);
        }
        m_shared->queue.clear();
    }
    m_shared->wake.notify_all();
}

void CloudUploadManager::UploadFileToCloud(const UploadInfo info)
{
    {
        std::lock_guard<std::mutex> g(m_shared->lock);
        m_shared->queue.push_back(info);
    }
    m_shared->wake.notify_all();
}

size_t CloudUploadManager::PendingCount()
{
    std::lock_guard<std::mutex> g(m_shared->lock);
    return m_shared->queue.size();
}

int CloudUploadManager::WorkersAlive()
{
    std::lock_guard<std::mutex> g(m_shared->lock);
    return m_shared->alive;
}

void CloudUploadManager::Run(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Worker>& worker,
                             const std::shared_ptr<Worker>& previous)
{
    ThreadManager::NameCurrentThread(QStringLiteral("CloudUploadThread"));
    QZ_LOG(LogLevel::Plain, QStringLiteral("b_run:%1").arg(worker->run.load() ? 1 : 0));
    std::unique_lock<std::mutex> lock(shared->lock);
    // One upload at a time: the worker stopped before this one finishes its
    // item first.
    if (previous) {
        shared->wake.wait(lock, [&] { return previous->ended; });
    }
    while (worker->run.load()) {
        shared->wake.wait(lock, [&] { return !worker->run.load() || !shared->queue.empty(); });
        if (!worker->run.load()) {
            break;
        }
        UploadInfo item = shared->queue.front();
        shared->queue.pop_front();
        lock.unlock();

        QString url;
        const bool ok = CALiYunTool::GetInstance()->UploadLocalFile(item.acc_config, item.file_path, url);
        if (item.callback) {
            item.callback(ok, url, item.ext_info);
        }

        // A pause between uploads that a stop cuts short.
        lock.lock();
        shared->wake.wait_for(lock, std::chrono::milliseconds(50), [&] { return !worker->run.load(); });
    }
    worker->ended = true;
    --shared->alive;
    lock.unlock();
    shared->wake.notify_all();
}
