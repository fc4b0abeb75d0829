/*
 * Runs the volume rounds on one detached worker thread that sleeps on a condition variable. A
 * timer tick sets wake and Stop sets stopped, both under the same lock, and Run tests stopped
 * before each round, so a tick still pending at the stop starts none. The worker owns a share of
 * the state, which lets it finish a round after the manager is gone.
 */
#include "device_setting/audio/VolumeSynthesizerManager.h"

#include "utils/BaseUtils.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

struct VolumeSynthesizerManager::Shared
{
    std::mutex lock;
    std::condition_variable wakeCondition;
    bool wake = false;    // under lock
    bool stopped = false; // under lock
    std::atomic<bool> running{false};
    std::atomic<bool> workerAlive{false};
    std::atomic<int> rounds{0};
    CAudioManager sessions;
    // The worker reads both functions without the lock, so replacing them while it runs would be a
    // data race.
    std::function<int()> systemVolume;
    std::function<void()> roundHook;
};

VolumeSynthesizerManager::VolumeSynthesizerManager() : QObject(nullptr), m_shared(std::make_shared<Shared>())
{
    m_timer.setInterval(120000);
    connect(&m_timer, &QTimer::timeout, this, &VolumeSynthesizerManager::SlotsTimerOut);
    m_shared->systemVolume = [] { return BaseUtils::GetInstance()->GetSystemAudioVolume(); };
    m_shared->sessions.Init();
}

VolumeSynthesizerManager::~VolumeSynthesizerManager()
{
    // A worker never runs on behind its object: it is told to end.
    Stop();
}

void VolumeSynthesizerManager::SetSystemVolumeSource(std::function<int()> source)
{
    m_shared->systemVolume = std::move(source);
}

void VolumeSynthesizerManager::SetRoundHook(std::function<void()> hook)
{
    m_shared->roundHook = std::move(hook);
}

int VolumeSynthesizerManager::RoundsDone() const
{
    return m_shared->rounds.load();
}

bool VolumeSynthesizerManager::Running() const
{
    return m_shared->running.load();
}

bool VolumeSynthesizerManager::WorkerAlive() const
{
    return m_shared->workerAlive.load();
}

CAudioManager& VolumeSynthesizerManager::Sessions()
{
    return m_shared->sessions;
}

void VolumeSynthesizerManager::Start()
{
    m_shared->running.store(true);
    // Set before the thread exists, so WorkerAlive() is already true when Start returns.
    m_shared->workerAlive.store(true);
    std::thread([shared = m_shared] { Run(shared); }).detach();
    m_timer.start();
}

void VolumeSynthesizerManager::Stop()
{
    m_timer.stop();
    // A second Stop, or one without a Start, ends here; the destructor relies on it.
    if (!m_shared->running.exchange(false)) {
        return;
    }
    {
        // Setting the flag under the lock keeps the worker from missing the notification between
        // testing its condition and falling asleep.
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->stopped = true;
    }
    m_shared->wakeCondition.notify_one();
}

void VolumeSynthesizerManager::SlotsTimerOut()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        // A flag and not a count: ticks that come during a round merge into a single further
        // round.
        m_shared->wake = true;
    }
    m_shared->wakeCondition.notify_one();
}

void VolumeSynthesizerManager::Run(const std::shared_ptr<Shared>& shared)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(shared->lock);
            shared->wakeCondition.wait(lock, [&] { return shared->wake || shared->stopped; });
            shared->wake = false;
            if (shared->stopped) {
                break;
            }
        }
        Round(*shared);
        shared->rounds.fetch_add(1);
    }
    shared->sessions.Release();
    shared->workerAlive.store(false);
}

void VolumeSynthesizerManager::Round(Shared& shared)
{
    if (shared.roundHook) {
        shared.roundHook();
    }
    QList<AudioSessionProcess> list;
    shared.sessions.getSessionNameList(list);
    for (const AudioSessionProcess& item : list) {
        // The whole name, letter case included.
        if (item.exeName != QLatin1String("QZCefSubProcess")) {
            continue;
        }
        const int systemVolume = shared.systemVolume ? shared.systemVolume() : 0;
        float volume = 0.0f;
        shared.sessions.GetSessionVolume(item.processId, volume);
        // A volume that could not be read stays 0 and is left alone. At 0.5 the distance from 1.0
        // is 0.5 and the stream is raised; at 1.0 it is 0 and no call is made.
        if (systemVolume > 0 && volume > 0.0f && std::fabs(static_cast<double>(volume) - 1.0) >= 0.0000001) {
            shared.sessions.SetSessionVolume(item.processId, 1.0f);
        }
        // Only the first stream with that name is looked at, whether or not it was changed.
        break;
    }
}
