#include "device_setting/audio/InOutDeviceManager.h"

#include "bus/BroadcastSignalManager.h"
#include "device_setting/audio/PulseSession.h"
#include "log/LogManager.h"

namespace {

void Log(const QString& text)
{
    LogManager::WriteQZClientLog(QStringLiteral("QZClient"),
                                 QStringLiteral("InOutDeviceManager::OnGetSystemDeviceInfo"),
                                 QStringLiteral("[Info] %1").arg(text));
}

} // namespace

InOutDeviceManager::InOutDeviceManager() : QObject(nullptr)
{
    m_session = std::make_unique<tavloaudio::PulseSession>();
    if (!m_session->Ready()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no sound server (%1): audio endpoint watcher inert")
                                   .arg(m_session->Error().left(128)));
        return;
    }
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    // Acknowledged without action: a plugged headset changes nothing here.
    if (!m_session->Subscribe(
            mask, [this](pa_context*, pa_subscription_event_type_t, uint32_t) { m_events.fetch_add(1); })) {
        QZ_LOG(LogLevel::Info, QStringLiteral("sound server refused the endpoint events: watcher inert"));
        return;
    }
    m_session->SetLostHandler([this] {
        m_active.store(false);
        LogManager::WriteQZClientLog(
            QStringLiteral("QZClient"), QStringLiteral("InOutDeviceManager"),
            QStringLiteral("[Info] sound server gone: audio endpoint watcher inert"));
    });
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    bus->ConnectSignalSlot(bus->get_IServiceQZRoomCallback_OnCurDefaultDevice_signal_name(), this,
                           bus->get_IServiceQZRoomCallback_OnCurDefaultDevice_slot_name());
    m_active.store(true);
}

InOutDeviceManager::~InOutDeviceManager()
{
    // The session (and its loop thread) ends before the counters go.
    m_session.reset();
}

void InOutDeviceManager::OnCurDefaultDevice(QString default_mic, QString default_speaker)
{
    Q_UNUSED(default_mic)
    Q_UNUSED(default_speaker)
}

void InOutDeviceManager::OnGetSystemDeviceInfo(QString& mic, QString& speaker)
{
    if (!m_session || !m_session->Ready()) {
        Log(QStringLiteral("InOutDeviceManager::OnGetSystemDeviceInfo  p_mm_device_enumerator_ null"));
        return;
    }
    struct Names
    {
        QString source;
        QString sink;
    } names;
    const bool done = m_session->Wait([&names](pa_context* c) {
        return pa_context_get_server_info(
            c,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* out = static_cast<Names*>(data);
                if (info != nullptr) {
                    out->source = QString::fromUtf8(info->default_source_name);
                    out->sink = QString::fromUtf8(info->default_sink_name);
                }
            },
            &names);
    });
    // A monitor source is no microphone.
    if (!done || names.source.isEmpty() || names.source.endsWith(QLatin1String(".monitor"))) {
        Log(QStringLiteral("GetDefaultAudioEndpoint hr false%1").arg(done ? 0 : 1));
    } else {
        mic = names.source;
        Log(QStringLiteral("GetDefaultAudioEndpoint system_mic %1").arg(mic.left(256)));
    }
    if (done && !names.sink.isEmpty()) {
        speaker = names.sink;
        Log(QStringLiteral("GetDefaultAudioEndpoint system_speaker %1").arg(speaker.left(256)));
    }
}
