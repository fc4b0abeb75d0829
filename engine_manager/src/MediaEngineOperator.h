#pragma once

#include "MediaEngineEvents.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <atomic>
#include <clarivox/clarivox.h>
#include <mutex>
#include <string>

// Drives the outside media engine for one IMediaEngine: the session of a
// Login, the forwarders, the switch thresholds, the denoise of the captured
// microphone, and the engine's reports turned into the caller's callbacks.
class MediaEngineOperator : public QObject, public QZ::Media::EngineAudioDataCallback
{
    Q_OBJECT
public:
    MediaEngineOperator(MediaEngineCallback* callback, int engineType, QObject* parent);
    ~MediaEngineOperator() override;

    void SetEvent(MediaEngineEvent* event) { m_event = event; }
    void Login(uint64_t uid, uint64_t cid, int courseStyle, int roleStyle);
    void Logout();
    int EnableVideoDataCallBack(bool on);
    void SetAiNoiseEnable(bool on) { m_aiNoiseEnable.exchange(on); }
    void SetAiNoiseVisible(bool on) { m_aiNoiseVisible.exchange(on); }
    bool LoggedIn() const { return m_loggedIn; }
    bool DenoiseReady() const
    {
        std::lock_guard<std::mutex> guard(m_denoiseLock);
        return m_denoise != nullptr;
    }
    // The error recovery of a lost session is waiting to report.
    bool RecoveryPending() const { return m_errorRecoverTimer != nullptr && m_errorRecoverTimer->isActive(); }
    // The extra engine parameters of a Login (empty for most).
    static std::string ExtraConfig(int engineType, int courseStyle, int roleStyle);

    // Engine reports, on the owner thread.
    void OnEngineInitialize(int code);
    void OnEngineSessionState(const std::string& session, int oldState, int newState);
    void OnEngineMediaPublishStatus(const std::string& userId, int type, int action);
    // State 0: the local microphone's level; 1: another member's (the echo).
    void OnEngineALR(const std::string& userId, int level, int speaking);
    void OnEngineSpeedMonitor(const SpeedMonitorInfo& info);
    void OnDeviceChanged(int status, const std::wstring& device);

    // The denoise hook, on the engine's audio thread.
    void OnEngineAudioData(QZ::Media::EngineAudioFrame* frame) override;

private slots:
    void TimerOutErrorRecover();

private:
    void ApplyAutoSwitchSettings();
    void PublishAudio();
    void StartErrorRecoverTimer();
    void SetDenoiseHook(bool on);

    MediaEngineCallback* m_callback;
    MediaEngineEvent* m_event = nullptr;
    int m_engineType = 0;
    bool m_loggedIn = false;
    uint64_t m_uid = 0;
    bool m_audioPublished = false;
    bool m_reconnecting = false;
    std::atomic<bool> m_aiNoiseEnable{true};
    std::atomic<bool> m_aiNoiseVisible{false};
    // The hook may still be running on the engine's thread after it is
    // unregistered (the engine promises nothing more), so the state is
    // made, used and freed under this lock.
    mutable std::mutex m_denoiseLock;
    cx_state* m_denoise = nullptr;
    int16_t m_denoiseIn[160] = {};
    int16_t m_denoiseOut[160] = {};
    QTimer* m_errorRecoverTimer = nullptr;
};
