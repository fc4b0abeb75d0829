// The network's figures, once a second on the network thread: round trip,
// loss each way and rates for GetStatistics and the speed reports, and the
// automatic switch to live mode once the thresholds are exceeded long
// enough.
#include "Engine.h"
#include "EngineLog.h"
#include "speed_sample/SpeedFields.h"

#include <algorithm>

namespace korbo {

using namespace QZ::Media;

void Engine::UpdateStatisticsLocked(int64_t nowMs)
{
    const int64_t spanMs = m_lastStatsMs == 0 ? 1000 : nowMs - m_lastStatsMs;
    m_lastStatsMs = nowMs;
    const uint64_t bytesSent = m_bytesSentAudio.exchange(0, std::memory_order_relaxed) +
                               m_bytesSentVideo.exchange(0, std::memory_order_relaxed);
    if (m_haveLink) {
        const uint32_t expected = m_lastLinkSequence - m_linkFirst + 1;
        if (expected >= 20) {
            m_lossDown = static_cast<int32_t>(
                expected > m_linkReceived ? (expected - m_linkReceived) * 100 / expected : 0);
            m_linkFirst = m_lastLinkSequence + 1;
            m_linkReceived = 0;
        }
    }
    if (m_speedReports && m_state == kSessionUp) {
        using namespace speedfield;
        auto* e = new EngineSpeedMonitorEvent;
        const auto perSecond = [spanMs](uint64_t bytes) {
            return static_cast<int32_t>(bytes * 1000 / static_cast<uint64_t>(std::max<int64_t>(spanMs, 1)));
        };
        // One link carries both kinds, so audio and video share its loss
        // and round trip; -1 until the relay first answered.
        const bool answered = m_rttMs >= 0;
        const int32_t lossUp = std::max(m_lossUp, 0);
        const int32_t lossDown = std::max(m_lossDown, 0);
        const int32_t rtt = std::max(m_rttMs, 0);
        e->values[OutgoingBytesPerSec] = perSecond(bytesSent);
        e->values[IncomingBytesPerSec] = perSecond(m_bytesReceived);
        e->values[Quality] = QualityOf(answered, std::max(lossUp, lossDown), rtt);
        e->values[AudioUpLoss] = lossUp;
        e->values[AudioDownLoss] = lossDown;
        e->values[AudioRttMs] = rtt;
        e->values[VideoUpLoss] = lossUp;
        e->values[VideoDownLoss] = lossDown;
        e->values[VideoRttMs] = rtt;
        e->audioTraceroute = m_audioRoute;
        e->videoTraceroute = m_videoRoute;
        Raise(e);
    }
    m_bytesReceived = 0;
    CheckSwitchThresholdsLocked(nowMs);
}

void Engine::CheckSwitchThresholdsLocked(int64_t nowMs)
{
    constexpr int32_t kErrorNetworkDisconnect = 1000;
    constexpr int32_t kErrorUplinkLossRate = 1001;
    constexpr int32_t kErrorDownlinkLossRate = 1002;
    constexpr int32_t kErrorRoundTrip = 1004;
    if (m_switchThresholds.size() != 11 || m_state != kSessionUp) {
        m_lossAboveSec = 0;
        m_rttAboveSec = 0;
        return;
    }
    const int32_t callbackSec = std::max<int32_t>(1, m_switchThresholds[0]);
    const int32_t lossLimit = std::min(m_switchThresholds[3], m_switchThresholds[8]);
    const int32_t rttLimit = std::min(m_switchThresholds[4], m_switchThresholds[6]);
    // A relay that stopped answering counts as everything lost.
    const bool silent = m_lastAckMs != 0 && nowMs - m_lastAckMs > 2000;
    const int32_t loss = silent ? 100 : std::max(m_lossUp, m_lossDown);
    m_lossAboveSec = loss > lossLimit ? m_lossAboveSec + 1 : 0;
    m_rttAboveSec = m_rttMs > rttLimit ? m_rttAboveSec + 1 : 0;
    // The codes of the client's switch table: a lost network, the audio
    // uplink or downlink loss rate, the audio round trip.
    const int32_t lossCode = silent                   ? kErrorNetworkDisconnect
                             : m_lossUp >= m_lossDown ? kErrorUplinkLossRate
                                                      : kErrorDownlinkLossRate;
    for (auto [above, code] :
         {std::pair<int*, int32_t>{&m_lossAboveSec, lossCode}, {&m_rttAboveSec, kErrorRoundTrip}}) {
        if (*above >= callbackSec) {
            *above = 0;
            auto* event = new EngineSdkSwitchEvent;
            event->errorType = 2;
            event->errorCode = code;
            KORBO_INFO("Engine::CheckSwitchThresholds", event->Description());
            Raise(event);
        }
    }
}

} // namespace korbo
