#include "transport/PeerHeartbeat.h"

#include "codec/PacketParser.h"
#include "imora/HeartbeatRecords.h"
#include "log/TaskLog.h"
#include "transport/PeerLink.h"
#include "transport/PeerSvc.h"

#include <algorithm>

namespace {

std::atomic<uint32_t> g_heartbeatCounter{0};

} // namespace

PeerHeartbeat::PeerHeartbeat()
{
    reset();
}

uint32_t PeerHeartbeat::NextCounter()
{
    uint32_t value = g_heartbeatCounter.load();
    for (;;) {
        const uint32_t current = value == 0xFFFFFFFFu ? 0 : value;
        if (g_heartbeatCounter.compare_exchange_weak(value, current + 1)) {
            return current;
        }
    }
}

void PeerHeartbeat::reset()
{
    sendTimer_ = -1;
    checkTimer_ = -1;
    sendInterval_ = TPeerSvc::kDefaultSendIntervalSec;
    checkInterval_ = TPeerSvc::kDefaultCheckIntervalSec;
    deadTime_ = TPeerSvc::kDefaultDeadTimeSec;
    lastRecvTick_ = 0;
}

void PeerHeartbeat::start_timers(IPeerLink& link)
{
    const uint32_t second = PeerTiming::MsPerSecond();
    const uint32_t first = TPeerSvc::kFirstHeartbeatSec;
    sendTimer_ = link.schedule_timer(ActHeartbeatSend, first * second, sendInterval_ * second);
    checkTimer_ =
        link.schedule_timer(ActHeartbeatCheck, (first + sendInterval_) * second, checkInterval_ * second);
}

void PeerHeartbeat::cancel_timers(IPeerLink& link)
{
    link.cancel_timer(sendTimer_);
    link.cancel_timer(checkTimer_);
}

void PeerHeartbeat::send(IPeerLink& link)
{
    CHeartBeatV2 heartbeat;
    heartbeat.context = NextCounter();
    imora::RecordRef<CHeartBeatV2> body(heartbeat);
    SPacket packet;
    packet.body = &body;
    packet.head.context = heartbeat.context;
    link.send_packet(&packet, false);
    packet.body = nullptr;
}

bool PeerHeartbeat::dead() const
{
    const uint32_t elapsed = PeerTiming::Tick() - lastRecvTick_.load();
    if (elapsed > deadTime_.load() * PeerTiming::MsPerSecond()) {
        imora::LogDebug("TPeerSvc::on_heartbeatcheck_timer() timeout\n");
        return true;
    }
    return false;
}

void PeerHeartbeat::note_received()
{
    lastRecvTick_ = PeerTiming::Tick();
}

int PeerHeartbeat::request_config(IPeerLink& link)
{
    CHBGetConfig_C2S request;
    imora::RecordRef<CHBGetConfig_C2S> body(request);
    SPacket packet;
    packet.body = &body;
    const int result = link.send_packet(&packet, false);
    packet.body = nullptr;
    return result;
}

void PeerHeartbeat::on_config(IPeerLink& link, SPacket* packet)
{
    CHBGetConfig_S2C reply;
    imora::RecordRef<CHBGetConfig_S2C> body(reply);
    packet->ownsBody = 0;
    packet->body = &body;
    const int result = PacketParser::Instance().Unpack(*packet);
    packet->body = nullptr;
    if (result != 0 || link.shutting_down()) {
        packet->release();
        return;
    }

    CHBUploadConfig answer;
    answer.echo = reply.echo;
    imora::RecordRef<CHBUploadConfig> answerBody(answer);
    SPacket out;
    out.body = &answerBody;
    link.send_packet(&out, false);
    out.body = nullptr;

    const uint32_t minimum = TPeerSvc::kMinIntervalSec;
    const auto floor = [minimum](uint16_t v) { return std::max<uint32_t>(v, minimum); };
    if (reply.sendIntervalSec < minimum || reply.checkIntervalSec < minimum || reply.deadTimeSec < minimum) {
        imora::LogError("heartbeat config (%u,%u,%u) raised to at least %u s\n",
                        static_cast<unsigned>(reply.sendIntervalSec),
                        static_cast<unsigned>(reply.checkIntervalSec),
                        static_cast<unsigned>(reply.deadTimeSec), static_cast<unsigned>(minimum));
    }
    {
        std::lock_guard<std::mutex> guard(pendingLock_);
        pending_[0] = floor(reply.sendIntervalSec);
        pending_[1] = floor(reply.checkIntervalSec);
        pending_[2] = floor(reply.deadTimeSec);
    }
    // The timers change on the reactor thread, where the close that cancels
    // them runs too; the reference keeps the connection alive until then.
    link.add_ref();
    if (link.schedule_timer(ActApplyHeartbeatConfig, 0, 0) == -1) {
        link.release();
    }
    packet->release();
}

void PeerHeartbeat::apply_config(IPeerLink& link)
{
    if (link.shutting_down()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(pendingLock_);
        sendInterval_ = pending_[0];
        checkInterval_ = pending_[1];
        deadTime_ = pending_[2];
    }
    imora::LogDebug("TPeerSvc::on_update_heartbeatconfig(%d,%d,%d)\n", static_cast<int>(sendInterval_.load()),
                    static_cast<int>(checkInterval_.load()), static_cast<int>(deadTime_.load()));
    cancel_timers(link);
    start_timers(link);
}
