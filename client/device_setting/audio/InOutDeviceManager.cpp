/*
 * Connects to the sound server from a pool thread, counts its endpoint events and reads the names
 * of the default source and sink on request. What the pool thread and the watcher both touch sits
 * in one shared state, which either side keeps alive. The constructor queues the connection, the
 * pool thread files the session in that state, and later queries use it under the mutex. A watcher
 * destroyed before the connection is made leaves a closed mark, and the pool thread then ends the
 * session itself.
 */
#include "device_setting/audio/InOutDeviceManager.h"

#include "bus/BroadcastSignalManager.h"
#include "device_setting/audio/PulseSession.h"
#include "log/LogManager.h"

#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <mutex>

namespace {

void Log(const QString& text)
{
    QZ_LOG_FN(QStringLiteral("InOutDeviceManager::OnGetSystemDeviceInfo"), LogLevel::Info, text);
}

} // namespace

// What the pool thread that connects and the watcher share; the session's
// handlers point here, and the session ends before it.
struct InOutDeviceManager::Shared
{
    // Guards session and closed; the atomics below are read without it.
    std::mutex mutex;
    std::unique_ptr<tavloaudio::PulseSession> session;
    bool closed = false;
    std::atomic<bool> settled{false};
    std::atomic<bool> active{false};
    std::atomic<int> events{0};
};

namespace {

// Blocks while the server is slow to answer, so it belongs on a pool thread. The result is never
// null: a failed connection comes back with Ready() false, and a refused subscription leaves a
// session that can still answer name queries while active stays false. The handlers keep both
// references, which must outlive the session.
std::unique_ptr<tavloaudio::PulseSession> Connect(std::atomic<bool>& active, std::atomic<int>& events)
{
    auto session = std::make_unique<tavloaudio::PulseSession>();
    if (!session->Ready()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no sound server (%1): audio endpoint watcher inert")
                                   .arg(session->Error().left(128)));
        return session;
    }
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    // Acknowledged without action: a plugged headset changes nothing here.
    if (!session->Subscribe(
            mask, [&events](pa_context*, pa_subscription_event_type_t, uint32_t) { events.fetch_add(1); })) {
        QZ_LOG(LogLevel::Info, QStringLiteral("sound server refused the endpoint events: watcher inert"));
        return session;
    }
    session->SetLostHandler([&active] {
        active.store(false);
        QZ_LOG_FN(QStringLiteral("InOutDeviceManager"), LogLevel::Plain,
                  QStringLiteral("[Info] sound server gone: audio endpoint watcher inert"));
    });
    active.store(true);
    return session;
}

} // namespace

InOutDeviceManager::InOutDeviceManager() : QObject(nullptr), m_shared(std::make_shared<Shared>())
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    bus->ConnectSignalSlot(bus->get_IServiceQZRoomCallback_OnCurDefaultDevice_signal_name(), this,
                           bus->get_IServiceQZRoomCallback_OnCurDefaultDevice_slot_name());
    // The task holds the shared state and not this, since the watcher can be destroyed while the
    // connection is still being made.
    const std::shared_ptr<Shared> shared = m_shared;
    QtConcurrent::run([shared]() {
        std::unique_ptr<tavloaudio::PulseSession> session = Connect(shared->active, shared->events);
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->closed) {
            // The watcher went meanwhile: the session ends here.
            shared->active.store(false);
        } else {
            shared->session = std::move(session);
        }
        // Stored last, so whoever sees it true finds the session already filed or turned away.
        shared->settled.store(true);
    });
}

InOutDeviceManager::~InOutDeviceManager()
{
    // The session (and its loop thread) ends before the counters go.
    std::unique_ptr<tavloaudio::PulseSession> session;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->closed = true;
        session = std::move(m_shared->session);
    }
    // Ending the session joins its loop thread, which is done after the mutex is released.
    session.reset();
}

bool InOutDeviceManager::Active() const
{
    return m_shared->active.load();
}

int InOutDeviceManager::EventsSeen() const
{
    return m_shared->events.load();
}

bool InOutDeviceManager::Settled() const
{
    return m_shared->settled.load();
}

void InOutDeviceManager::OnCurDefaultDevice(QString default_mic, QString default_speaker)
{
    Q_UNUSED(default_mic)
    Q_UNUSED(default_speaker)
}

void InOutDeviceManager::OnGetSystemDeviceInfo(QString& mic, QString& speaker)
{
    // Held through the whole query, including the wait for the server, so the session cannot be
    // moved away meanwhile.
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    tavloaudio::PulseSession* session = m_shared->session.get();
    if (session == nullptr || !session->Ready()) {
        Log(QStringLiteral("InOutDeviceManager::OnGetSystemDeviceInfo  p_mm_device_enumerator_ null"));
        return;
    }
    struct Names
    {
        QString source;
        QString sink;
    } names;
    // names lives on this stack; Wait cancels an operation that runs out of time, so the callback
    // cannot write to it later.
    const bool done = session->Wait([&names](pa_context* c) {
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
        // The number is 0 when the server answered but named no usable source, as with
        // "tavlo_speakers.monitor", and 1 when the query itself failed.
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
