#include "http/CloudUploadManager.h"

#include "log/LogManager.h"
#include "thread/ThreadManager.h"

#include <chrono>

CloudUploadManager* CloudUploadManager::GetInstance()
{
    static CloudUploadManager instance;
    return &instance;
}

CloudUploadManager::CloudUploadManager() = default;

CloudUploadManager::~CloudUploadManager()
{
    QZ_LOG(LogLevel::Info, QString());
    StopUploadCloudThread();
}

void CloudUploadManager::StartUploadCloudThread()
{
    QZ_LOG(LogLevel::Info, QString());
    std::lock_guard<std::mutex> control(m_controlLock);
    if (m_worker.joinable()) {
        if (m_run) {
            QZ_LOG(LogLevel::Warning, "upload thread already runs");
            return;
        }
        // Told to stop from its own callback: it ends by itself.
        m_worker.join();
    }
    m_run = true;
    m_worker = std::thread(&CloudUploadManager::ThreadFunCallBack, this);
    m_workerId = m_worker.get_id();
}

void CloudUploadManager::StopUploadCloudThread()
{
    QZ_LOG(LogLevel::Info, QString());
    const bool onWorker = std::this_thread::get_id() == m_workerId.load();
    if (onWorker) {
        m_run = false;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_queue.clear();
        }
        m_wake.notify_all();
        QZ_LOG(LogLevel::Warning, "called on the upload thread; it ends "
                                  "after this item");
        return;
    }
    std::lock_guard<std::mutex> control(m_controlLock);
    m_run = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_workerId = std::thread::id();
}

void CloudUploadManager::UploadFileToCloud(const UploadInfo info)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_queue.push_back(info);
    }
    m_wake.notify_all();
}

size_t CloudUploadManager::PendingCount()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_queue.size();
}

void CloudUploadManager::ThreadFunCallBack()
{
    ThreadManager::NameCurrentThread(QStringLiteral("CloudUploadThread"));
    QZ_LOG(LogLevel::Plain, QStringLiteral("b_run:%1").arg(m_run ? 1 : 0));
    while (m_run) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return !m_run || !m_queue.empty(); });
        if (!m_run) {
            return;
        }
        UploadInfo item = m_queue.front();
        m_queue.pop_front();
        lock.unlock();

        QString url;
        const bool ok = CALiYunTool::GetInstance()->UploadLocalFile(item.acc_config, item.file_path, url);
        if (item.callback) {
            item.callback(ok, url, item.ext_info);
        }

        // A pause between uploads that a stop cuts short.
        lock.lock();
        m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return !m_run; });
    }
}
