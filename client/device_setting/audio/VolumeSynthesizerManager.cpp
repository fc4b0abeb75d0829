#include "device_setting/audio/VolumeSynthesizerManager.h"

#include "utils/BaseUtils.h"

#include <cmath>

VolumeSynthesizerManager::VolumeSynthesizerManager() : QObject(nullptr)
{
    m_timer.setInterval(120000);
    connect(&m_timer, &QTimer::timeout, this, &VolumeSynthesizerManager::SlotsTimerOut);
    m_systemVolume = [] { return BaseUtils::GetInstance()->GetSystemAudioVolume(); };
    m_sessions.Init();
}

VolumeSynthesizerManager::~VolumeSynthesizerManager()
{
    // A worker is never left running behind its object.
    if (m_worker.joinable()) {
        Stop();
    }
}

void VolumeSynthesizerManager::Start()
{
    m_running.store(true);
    m_worker = std::thread([this] { Run(); });
    m_timer.start();
}

void VolumeSynthesizerManager::Stop()
{
    m_running.store(false);
    m_timer.stop();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_wake = true;
    }
    m_wakeCondition.notify_one();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_sessions.Release();
}

void VolumeSynthesizerManager::SlotsTimerOut()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_wake = true;
    }
    m_wakeCondition.notify_one();
}

void VolumeSynthesizerManager::Run()
{
    while (m_running.load()) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wakeCondition.wait(lock, [this] { return m_wake; });
        m_wake = false;
        if (!m_running.load()) {
            return;
        }
        Round();
        m_rounds.fetch_add(1);
    }
}

void VolumeSynthesizerManager::Round()
{
    if (m_roundHook) {
        m_roundHook();
    }
    QList<AudioSessionProcess> list;
    m_sessions.getSessionNameList(list);
    for (const AudioSessionProcess& item : list) {
        // The whole name, letter case included.
        if (item.exeName != QLatin1String("QZCefSubProcess")) {
            continue;
        }
        const int systemVolume = m_systemVolume ? m_systemVolume() : 0;
        float volume = 0.0f;
        m_sessions.GetSessionVolume(item.processId, volume);
        if (systemVolume > 0 && volume > 0.0f && std::fabs(static_cast<double>(volume) - 1.0) >= 0.0000001) {
            m_sessions.SetSessionVolume(item.processId, 1.0f);
        }
        break;
    }
}
