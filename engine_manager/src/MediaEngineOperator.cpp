/*
 * Carries one account through the engine, from start to end, and turns what the engine reports
 * into calls on the caller. Login configures and starts the engine, makes the denoise state and
 * then hooks the captured audio; the outcome arrives later in OnEngineInitialize. Session reports
 * drive a small recovery: a loss sets m_reconnecting and starts a timer, and a new entry stops the
 * timer and publishes the audio again. The denoise state is shared with the engine's audio thread
 * and is touched only under m_denoiseLock. Logout undoes Login with the hook first and the state
 * last.
 */
#include "MediaEngineOperator.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "roles/ClassRoles.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <cstring>

using namespace QZ::Media;

namespace {

// Samples in 10 ms at 16000 Hz mono (16000 / 100). m_denoiseIn and m_denoiseOut are declared with
// the same 160, so the three change together.
constexpr int kFrame = 160;
constexpr int kRecoverMs = 5000;

bool IsBroadcasterRole(int role)
{
    return roles::IsTeachingRole(role);
}

} // namespace

MediaEngineOperator::MediaEngineOperator(MediaEngineCallback* callback, int engineType, QObject* parent)
    : QObject(parent), m_callback(callback), m_engineType(engineType)
{
}

MediaEngineOperator::~MediaEngineOperator()
{
    // Unhooking comes first so that the engine is told to stop before the state goes; taking the
    // lock then waits for a frame that is still being processed.
    SetDenoiseHook(false);
    std::lock_guard<std::mutex> guard(m_denoiseLock);
    cx_destroy(m_denoise);
    m_denoise = nullptr;
}

std::string MediaEngineOperator::ExtraConfig(int engineType, int courseStyle, int roleStyle)
{
    // These course styles get no extra parameters, whatever the role. For engine type 12, style 1
    // with a teaching role gives {"isLiveRoom":true,"isBroadCaster":true}, while style 2 gives an
    // empty string.
    const bool smallClass = courseStyle == 0 || courseStyle == 2 || courseStyle == 9 || courseStyle == 16 ||
                            courseStyle == 126 || courseStyle == 9999;
    if (engineType != 12 || smallClass) {
        return {};
    }
    return std::string("{\"isLiveRoom\":true,\"isBroadCaster\":") +
           (IsBroadcasterRole(roleStyle) ? "true" : "false") + "}";
}

void MediaEngineOperator::SetDenoiseHook(bool on)
{
    // Without an engine instance there is nothing to register with, so callers may use this before
    // start and after the end.
    if (MediaEngine* engine = MediaEngine::SDK()) {
        engine->EnableAudioDataCallback(kAudioCaptured, on ? 1 : 0, this);
    }
}

void MediaEngineOperator::Login(uint64_t uid, uint64_t cid, int courseStyle, int roleStyle)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("!MediaEngine::SDK"));
        return;
    }
    if (uid == 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("0 == uid"));
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("(uid=%1, cid=%2, courseStyle=%3)").arg(uid).arg(cid).arg(courseStyle));
    m_uid = uid;
    // Set before the start is tried; Logout does nothing unless this is set.
    m_loggedIn = true;
    // One folder for each cid, such as strel_9999. The file name carries the time down to the
    // second, which keeps logins at different seconds apart.
    const QString folder = QDir(IniManager::GetlogFolderPath()).filePath(QStringLiteral("strel_%1").arg(cid));
    Tools::CreateDir(folder);
    QDateTime now;
    TimeUtils::GetInstance()->GetCurrentDataTime(now);
    EngineConfig config;
    config.logPath = QDir(folder)
                         .filePath(QStringLiteral("strel_") + now.toString(QStringLiteral("yyyyMMddThhmmss")))
                         .toStdString();
    config.userId = std::to_string(uid);
    config.extraConfig = ExtraConfig(m_engineType, courseStyle, roleStyle);
    // A zero here only says that the start was accepted. The caller learns the result from
    // OnLogin, raised in OnEngineInitialize.
    const int r = MediaEngine::InitializeSdk(&config);
    if (r != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("MediaEngine::SDK()->InitializeSdk fail, res=%1").arg(r));
    } else {
        ApplyAutoSwitchSettings();
        QString type;
        IniManager::GetSubConfigIniValue(QStringLiteral("/Camera/type"), QString(), type);
        bool ok = false;
        const int value = type.toInt(&ok);
        // Only whole numbers from 0 to 2 are passed on. A missing entry, "3" or "abc" leaves the
        // engine's camera type as it is.
        if (!type.isEmpty() && ok && value >= 0 && value <= 2) {
            engine->SetCameraType(value);
        }
    }
    engine->SetDeviceChangeCallback(m_event);
    // The state changes only with the hook off: a second Login keeps it.
    SetDenoiseHook(false);
    {
        std::lock_guard<std::mutex> guard(m_denoiseLock);
        if (m_denoise == nullptr) {
            // The format must agree with what OnEngineAudioData lets through (16000 Hz, not
            // stereo) and with the block size kFrame.
            const cx_config format{16000, 1};
            m_denoise = cx_create(&format);
        }
    }
    SetDenoiseHook(true);
}

// Works once for each time the setting is switched on: the last line writes enable back to 0, so
// later logins skip it until something sets it again.
void MediaEngineOperator::ApplyAutoSwitchSettings()
{
    if (IniManager::GetSubConfigIniIntValue(QStringLiteral("/SdkAutoSwitchThreshold/enable"), 0) == 0) {
        return;
    }
    // The values are defaults for keys missing from the settings. The engine gets the numbers
    // without the names, so the row order is part of the call. A new row also needs the three 11s
    // below raised.
    static const struct
    {
        const char* key;
        int32_t value;
    } kThresholds[] = {{"CallbackTime", 30},
                       {"AudioLevelThreshold", 50},
                       {"ChoppyJudgementStandard", 500},
                       {"AudioLossrateThreshold", 30},
                       {"AudioRttThreshold", 300},
                       {"AudioSendPacketThreshold", 50},
                       {"VideoRttThreshold", 300},
                       {"VideoCfrThreshold", 4},
                       {"VideoLossrateThreshold", 20},
                       {"AudioExpandThreshold", 10000},
                       {"VideoChoppyThreshold", 10000}};
    int32_t values[11] = {};
    for (int i = 0; i < 11; ++i) {
        values[i] = IniManager::GetSubConfigIniIntValue(QStringLiteral("/SdkAutoSwitchThreshold/") +
                                                            QLatin1String(kThresholds[i].key),
                                                        kThresholds[i].value);
    }
    if (MediaEngine* engine = MediaEngine::SDK()) {
        engine->SetAutoSwitchThresholds(values, 11);
    }
    IniManager::SetSubConfigIniValue(QStringLiteral("/SdkAutoSwitchThreshold/enable"), QStringLiteral("0"));
}

void MediaEngineOperator::Logout()
{
    QZ_LOG(LogLevel::Plain, QString());
    // Without a login or an engine this returns quietly, and no OnLogout is raised.
    if (!m_loggedIn || MediaEngine::SDK() == nullptr) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QString::fromUtf8("Logout\xEF\xBC\x9A"
                                              "MediaEngine::SDK()->TerminateSdk() begin"));
    // Off before the state goes: no hook runs on it afterwards.
    SetDenoiseHook(false);
    MediaEngine::TerminateSdk();
    QZ_LOG(LogLevel::Plain, QStringLiteral("Logout::MediaEngine::SDK()->TerminateSdk() end"));
    m_callback->Raise([](IMediaEngineCallback* caller) { caller->OnLogout(0); });
    QZ_LOG(LogLevel::Plain, QStringLiteral("Logout finished"));
    // A loss may still be waiting to be reported; stopping the timer keeps "unpublished" from
    // reaching the caller after OnLogout.
    if (m_errorRecoverTimer != nullptr) {
        m_errorRecoverTimer->stop();
    }
    // The lock lets a frame already inside the hook finish first. A frame that comes later finds
    // m_denoise null and passes unchanged.
    std::lock_guard<std::mutex> guard(m_denoiseLock);
    cx_destroy(m_denoise);
    m_denoise = nullptr;
}

int MediaEngineOperator::EnableVideoDataCallBack(bool on)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("Enable:%1").arg(on ? 1 : 0));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return 0;
    }
    // The video frames go to m_event, not to this object as the captured audio does.
    return engine->EnableVideoProcessCallback(on ? 1 : 0, m_event);
}

void MediaEngineOperator::OnEngineAudioData(EngineAudioFrame* frame)
{
    // The two switches are atomics because the owner thread sets them while this runs on the audio
    // thread. Visible starts false, so nothing is denoised until SetAiNoiseVisible(true). These
    // checks come before the lock, so frames that are skipped never wait for it.
    if (frame == nullptr || frame->source != kAudioCaptured || !m_aiNoiseEnable.load() ||
        !m_aiNoiseVisible.load() || frame->sampleRate != 16000 || frame->stereo != 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_denoiseLock);
    if (m_denoise == nullptr) {
        return;
    }
    // Every whole 10 ms frame in place; a shorter tail passes as it came.
    const std::size_t whole = frame->samples.size() / kFrame * kFrame;
    // 170 samples give whole = 170 / 160 * 160 = 160: one pass, with the last 10 samples left
    // alone. 100 samples give no pass at all.
    for (std::size_t at = 0; at < whole; at += kFrame) {
        int16_t* block = frame->samples.data() + at;
        // The block goes through the member buffers, which the lock also guards, and the result is
        // written back over it, so the frame keeps its length.
        std::memcpy(m_denoiseIn, block, sizeof m_denoiseIn);
        std::memset(m_denoiseOut, 0, sizeof m_denoiseOut);
        cx_process_frame(m_denoise, m_denoiseOut, m_denoiseIn);
        std::memcpy(block, m_denoiseOut, sizeof m_denoiseOut);
    }
}

void MediaEngineOperator::OnEngineInitialize(int code)
{
    QZ_LOG_FN(QStringLiteral("MediaEngineOperator::OnEngineInitializeEvent"), LogLevel::Plain,
              QStringLiteral("code=%1").arg(code));
    if (code == 0) {
        if (MediaEngine* engine = MediaEngine::SDK()) {
            engine->SetAudioOptionA(true);
            engine->SetAudioOptionB(true);
            engine->SetEchoOption3(true);
            engine->SetEchoOption2(true);
            // The device check reads the levels and the network report.
            engine->EnableAudioLevelReport(1);
            engine->EnableSpeedMonitor(1);
        }
        m_callback->Raise([](IMediaEngineCallback* caller) { caller->OnLogin(0); });
    } else {
        // The largest 32-bit unsigned value, which is -1 as an unsigned int, stands for any
        // failure; the engine's own code goes only to the log.
        m_callback->Raise([](IMediaEngineCallback* caller) { caller->OnLogin(4294967295u); });
    }
}

void MediaEngineOperator::StartErrorRecoverTimer()
{
    // Made at the first loss and owned by this object, then used again for later ones.
    if (m_errorRecoverTimer == nullptr) {
        m_errorRecoverTimer = new QTimer(this);
        m_errorRecoverTimer->setSingleShot(true);
        connect(m_errorRecoverTimer, &QTimer::timeout, this, &MediaEngineOperator::TimerOutErrorRecover);
    }
    // Starting a running timer begins the wait anew: a failed entry 3 s after the loss moves the
    // report from 5 s to 8 s after it.
    m_errorRecoverTimer->start(kRecoverMs);
}

// Entered after a loss raises OnEnterRoomSetEnableEcho, then OnLogin(0), then publishes the audio.
// Losing an entered session raises OnRuntimeReconnecting once; failed tries to enter again only
// restart the timer. A very first entry that fails matches no branch and is just logged.
void MediaEngineOperator::OnEngineSessionState(const std::string& session, int oldState, int newState)
{
    QZ_LOG_FN(QStringLiteral("MediaEngineOperator::OnEngineSessionStateEvent"), LogLevel::Plain,
              QStringLiteral("Sessionid:%1, OldState:%2, NewState:%3")
                  .arg(QString::fromStdString(session))
                  .arg(oldState)
                  .arg(newState));
    if (newState == kSessionUp) {
        QZ_LOG_FN(QStringLiteral("MediaEngineOperator::OnEngineSessionStateEvent"), LogLevel::Plain,
                  QStringLiteral("SESSION_STATE_ENTERED"));
        // Entered again: the recovery of the loss must not report audio and
        // video unpublished after it.
        if (m_errorRecoverTimer != nullptr) {
            m_errorRecoverTimer->stop();
        }
        m_callback->Raise([](IMediaEngineCallback* caller) { caller->OnEnterRoomSetEnableEcho(); });
        if (m_reconnecting) {
            m_reconnecting = false;
            m_callback->Raise([](IMediaEngineCallback* caller) { caller->OnLogin(0); });
            PublishAudio();
        }
    } else if (newState == kSessionFailed && oldState == kSessionUp) {
        m_reconnecting = true;
        QZ_LOG_FN(QStringLiteral("MediaEngineOperator::OnRuntimeReconnecting"), LogLevel::Plain, QString());
        m_callback->Raise([](IMediaEngineCallback* caller) { caller->OnRuntimeReconnecting(); });
        StartErrorRecoverTimer();
    } else if (newState == kSessionFailed && oldState == kSessionEntering && m_reconnecting) {
        StartErrorRecoverTimer();
    }
}

void MediaEngineOperator::TimerOutErrorRecover()
{
    m_errorRecoverTimer->stop();
    QZ_LOG_FN(QStringLiteral("MediaEngineOperator::OnErrorRecover"), LogLevel::Plain, QString());
    if (MediaEngine::SDK() == nullptr) {
        return;
    }
    m_callback->Raise([](IMediaEngineCallback* caller) { caller->OnVideoPublishedStatus(false); });
    // Cleared so that a later entry opens the microphone again in PublishAudio. m_reconnecting
    // stays set, so an entry after this report still counts as a recovery.
    m_audioPublished = false;
    m_callback->Raise([](IMediaEngineCallback* caller) { caller->OnAudioPublishedStatus(false); });
}

void MediaEngineOperator::PublishAudio()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("Enable:%1").arg(1));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return;
    }
    // When the audio still counts as published, the microphone is not opened a second time, but
    // the caller is told "published" again all the same.
    if (!m_audioPublished) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OpenMic"));
        // If either step fails, the flag stays false and nothing is reported, so the next call
        // tries both again.
        if (engine->OpenMic() != 0 || engine->StartMic() != 0) {
            return;
        }
    }
    m_audioPublished = true;
    m_callback->Raise([](IMediaEngineCallback* caller) { caller->OnAudioPublishedStatus(true); });
    QZ_LOG_FN(QStringLiteral("MediaEngineOperator::OnAddAudioStream"), LogLevel::Plain,
              QStringLiteral("EndpointID:%1, AVStreamID:%2").arg(m_uid).arg(m_uid));
}

void MediaEngineOperator::OnEngineMediaPublishStatus(const std::string& userId, int type, int action)
{
    QZ_LOG_FN(QStringLiteral("MediaEngineOperator::OnEngineMediaPublishStatusEvent"), LogLevel::Plain,
              QStringLiteral("PublishStatus UserId:%1 Type:%2 Action:%3")
                  .arg(QString::fromStdString(userId))
                  .arg(type)
                  .arg(action));
    if (action == 0 && type == kMediaVideo) {
        QZ_LOG_FN(QStringLiteral("MediaEngineOperator::OnAddVideoStream"), LogLevel::Plain,
                  QStringLiteral("EndpointID:%1, AVStreamID:%2").arg(m_uid).arg(m_uid));
        // A copy, so that the lambda carries the number itself and reads nothing from this object
        // when it runs.
        const uint64_t uid = m_uid;
        m_callback->Raise(
            [uid](IMediaEngineCallback* caller) { caller->OnVideoOnStreamPublished(uid, uid); });
    }
}

void MediaEngineOperator::OnEngineALR(const std::string& userId, int level, int speaking)
{
    // Login gives the engine the uid as decimal text, so the same text marks the local user: with
    // m_uid 20001, "20001" gives state 0 and "20002" gives 1.
    const int state = userId == std::to_string(m_uid) ? 0 : 1;
    QZ_LOG_FN(QStringLiteral("MediaEngineOperator::OnEngineALREvent"), LogLevel::Plain,
              QStringLiteral("OnEngineALREvent %1").arg(state));
    if (state == 0 || state == 1) {
        m_callback->Raise([state, level, speaking](IMediaEngineCallback* caller) {
            caller->OnAudioLeavel(state, level, speaking);
        });
    }
}

void MediaEngineOperator::OnEngineSpeedMonitor(const SpeedMonitorInfo& info)
{
    m_callback->Raise([info](IMediaEngineCallback* caller) { caller->OnSpeedMonitor(info); });
}

void MediaEngineOperator::OnDeviceChanged(int status, const std::wstring& device)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("status:%1").arg(status));
    // The lambda holds its own copy of the name, and c_str() points into that copy; a caller that
    // wants the text after OnDeviceChanged returns has to copy it.
    m_callback->Raise(
        [status, device](IMediaEngineCallback* caller) { caller->OnDeviceChanged(status, device.c_str()); });
}
