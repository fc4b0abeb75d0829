// The media manager's stream watch: a member whose picture this side asked
// for and that never comes (the member is on another engine after a lost
// list notice, or its stream was lost on the way) is said and re-synced.
#include "MediaBus.h"
#include "MediaManager.h"
#include "MediaRoomFaces.h"
#include "log/LogManager.h"
#include "render/RenderTargets.h"
#include "room/IRoomStateNotify.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace {

// Silence is measured in elapsed time but checked only on these ticks, so it can be noticed up to
// about one tick after its wait runs out.
constexpr int kStreamWatchTickMs = 2000;
// The first silence said; each further try waits twice as long, up to the
// longest, so a member that left its camera off costs a question a minute.
constexpr qint64 kFirstSilenceMs = 10000;
// WatchStreams doubles the wait up to this cap: 10 s, 20 s, 40 s, then 60 s instead of 80 s.
constexpr qint64 kLongestSilenceMs = 60000;

// The steady clock doesn't jump when the system time is changed; its values are good only for
// differences such as now - sinceMs.
qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void MediaManager::StartStreamWatch()
{
    if (m_streamWatchTimer != nullptr) {
        return;
    }
    auto* timer = new QTimer(this);
    timer->setInterval(kStreamWatchTickMs);
    connect(timer, &QTimer::timeout, this, [this] {
        // The exchange stands last, so the flag is set only when a pass will be queued. It keeps
        // ticks from piling up: if the switch thread is busy for 10 s, the ticks in that time
        // leave one WatchStreams waiting, not five.
        if (m_uninitialised.load() || m_quitting.load() || m_streamWatchQueued.exchange(true)) {
            return;
        }
        OnSwitchThread("WatchStreams", [this] {
            // Cleared before the pass, so a tick that falls during a long pass can queue the next
            // one.
            m_streamWatchQueued.store(false);
            WatchStreams();
        });
    });
    timer->start();
    m_streamWatchTimer = timer;
}

void MediaManager::StopStreamWatch()
{
    QObject* timer = m_streamWatchTimer;
    if (timer == nullptr) {
        return;
    }
    // A QTimer has to be stopped and deleted on the thread it lives in, so the deletion is done
    // only when called on the manager's own thread.
    if (QThread::currentThread() == thread()) {
        m_streamWatchTimer = nullptr;
        delete timer;
    }
    // Elsewhere the ticks find the manager uninitialised; the timer goes
    // with its owner.
}

void MediaManager::WatchStreams()
{
    // Outside a room, or with no engine, no picture can be expected. Forgetting the records gives
    // each member a full first wait after the next entry, not a silence counted across the gap.
    if (m_quitting.load() || m_uninitialised.load() || m_sink == nullptr || !m_engine.InAVRoom() ||
        m_engine.SwitchedSDK() == SDK_NONE) {
        m_watchedStreams.clear();
        return;
    }
    const std::map<quint64, QZWindowHandle> wanted = m_video->WantedPictures(m_ownUid);
    // Members no longer wanted lose their record; if they are subscribed again later, they start
    // from a new baseline.
    for (auto it = m_watchedStreams.begin(); it != m_watchedStreams.end();) {
        it = wanted.count(it->first) != 0 ? std::next(it) : m_watchedStreams.erase(it);
    }
    const qint64 now = NowMs();
    std::vector<quint64> silent;
    for (const auto& entry : wanted) {
        const quint64 uid = entry.first;
        const std::shared_ptr<render::RenderTarget> target = render::FindTarget(entry.second);
        if (!target) {
            continue;
        }
        const quint64 frames = target->FramesSubmitted();
        // In this AV room with no video stream: most likely its camera is
        // off (or its publish was lost): re-synced, but not said.
        const bool cameraOff = m_video->InRoomWithoutVideo(uid);
        const auto found = m_watchedStreams.find(uid);
        // A member seen for the first time, or not in the class, gets a fresh baseline at this
        // pass. While a member stays out of the class the silence therefore never adds up.
        if (found == m_watchedStreams.end() || !m_sink->IsInClass(uid)) {
            m_watchedStreams[uid] = WatchedStream{frames, now, kFirstSilenceMs, false};
            continue;
        }
        WatchedStream& watched = found->second;
        // Compared for difference, not for growth: a count that starts again from a lower number
        // is also a sign of life. The reset brings the wait back to 10 s and lets a later silence
        // be told again.
        if (frames != watched.frames) {
            if (watched.told) {
                QZ_LOG_FN(QStringLiteral("MediaManager::WatchStreams"), LogLevel::Info,
                          QStringLiteral("the picture of %1 comes again").arg(uid));
            }
            watched = WatchedStream{frames, now, kFirstSilenceMs, false};
            continue;
        }
        if (now - watched.sinceMs < watched.waitMs) {
            continue;
        }
        QZ_LOG_FN(QStringLiteral("MediaManager::WatchStreams"), LogLevel::Info,
                  QStringLiteral("no picture of %1 for %2 s on engine %3%4; asking the class for "
                                 "its engine")
                      .arg(uid)
                      .arg((now - watched.sinceMs) / 1000)
                      .arg(int(m_engine.SwitchedSDK()))
                      .arg(cameraOff ? QStringLiteral(" (in the room without a video stream)") : QString()));
        // The room is told once per silence; only a changed frame count clears the flag. With the
        // camera off the flag stays false, so the notice can still be given at a later try if that
        // changes.
        if (!watched.told && !cameraOff) {
            watched.told = true;
            if (auto hub = IRoomStateNotifyInstance::instance()) {
                hub->notifyRemoteStreamMissing(uid);
            }
        }
        // The next wait runs from this try, not from the last frame. With no frame at all the
        // tries come at about 10, 30, 70 and 130 s, and the log gives the seconds since the
        // previous try.
        watched.sinceMs = now;
        watched.waitMs = std::min(watched.waitMs * 2, kLongestSilenceMs);
        silent.push_back(uid);
    }
    if (silent.empty()) {
        return;
    }
    // Stored before the class is asked, because OnClassEngineInForce takes the members to
    // subscribe again from this list.
    m_silentStreams = silent;
    if (!m_sink->AskClassEngine()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::WatchStreams"), LogLevel::Info,
                  QStringLiteral("the class cannot be asked here; subscribing again"));
        Resubscribe(silent);
    }
}

void MediaManager::OnClassEngineInForce(EAVSDKType engine)
{
    // Moves itself to the switch thread, where WatchStreams also runs, so the stream records are
    // used from one thread there.
    if (m_switchThread == nullptr || !m_switchThread->IsCurrentThread()) {
        OnSwitchThread("OnClassEngineInForce", [this, engine] { OnClassEngineInForce(engine); });
        return;
    }
    if (m_quitting.load() || m_uninitialised.load()) {
        return;
    }
    const EAVSDKType current = m_engine.SwitchedSDK();
    // Same engine on both sides: the engine isn't the reason for the silence, so renewing the
    // subscriptions is enough and no switch is made.
    if (engine == current) {
        QZ_LOG_FN(
            QStringLiteral("MediaManager::OnClassEngineInForce"), LogLevel::Info,
            QStringLiteral("the class is on engine %1, as this member; subscribing again").arg(int(engine)));
        Resubscribe(m_silentStreams);
        return;
    }
    QSharedPointer<SDKInfo> info;
    m_engine.Loader()->FindSDK(engine, &info);
    if (!info) {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnClassEngineInForce"), LogLevel::Info,
                  QStringLiteral("the class is on engine %1, which is not registered here; engine %2 kept")
                      .arg(int(engine))
                      .arg(int(current)));
        MediaBus::LocalNoSDK(engine);
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::OnClassEngineInForce"), LogLevel::Info,
              QStringLiteral("the class is on engine %1, this member on %2; switching there")
                  .arg(int(engine))
                  .arg(int(current)));
    // The class's engine goes first and the others keep their order as fallbacks: a list of A, B,
    // C with the class on C becomes C, A, B. An engine that wasn't in the list is added.
    QVector<EAVSDKType> list{engine};
    for (EAVSDKType other : m_sdkTryList) {
        if (other != engine) {
            list << other;
        }
    }
    m_sdkTryList = list;
    // Each member gets a new baseline and the full first wait after the switch.
    m_watchedStreams.clear();
    SetSwitchMode(SDK_SWITCH_IN_CLASS);
    StartSwitch(list);
}

void MediaManager::Resubscribe(const std::vector<quint64>& uids)
{
    if (uids.empty()) {
        return;
    }
    m_thread->OnMediaThread("Resubscribe", [this, uids] {
        auto videoEx = RoomFace<AVRT::IAVRoomVideoCtrlEx>(AVRoom());
        if (!videoEx) {
            return;
        }
        for (quint64 uid : uids) {
            // The window is looked up when the task runs, so a member whose window was unbound
            // since the silence was found is skipped.
            const QZWindowHandle window = m_video->GetPreviewWnd(uid);
            if (window == 0) {
                continue;
            }
            QZ_LOG_FN(QStringLiteral("MediaManager::Resubscribe"), LogLevel::Plain,
                      QStringLiteral("(%1, hWndPreview:0x%2)").arg(uid).arg(window, 0, 16));
            // Off and on again, so that the engine gets a new request instead of a repeat of one
            // it already holds; the window is bound in between, before the stream is asked for.
            videoEx->SubscribeVideoStream(uid, 0);
            videoEx->SetVideoStreamPreviewWnd(uid, uid, window);
            videoEx->SubscribeVideoStream(uid, 1);
        }
    });
}
