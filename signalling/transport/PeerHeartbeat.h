#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class IPeerLink;
struct SPacket;

// The heartbeat of a peer connection: the send and check timers, the
// figures the server sends (applied on the reactor thread), and the dead
// time measured from the last received packet.
// Threads: on_config and note_received on the parse thread; the rest on the
// reactor thread; the getters anywhere.
class PeerHeartbeat
{
public:
    PeerHeartbeat();

    // Default figures, no timers, nothing received.
    void reset();
    void start_timers(IPeerLink& link);
    void cancel_timers(IPeerLink& link);
    int request_config(IPeerLink& link);
    void send(IPeerLink& link);
    // True when nothing arrived for longer than the dead time.
    bool dead() const;
    void note_received();
    // A config reply: answered at once, applied on the reactor thread by
    // ActApplyHeartbeatConfig, which holds a reference of the link.
    void on_config(IPeerLink& link, SPacket* packet);
    void apply_config(IPeerLink& link);

    uint32_t send_interval() const { return sendInterval_.load(); }
    uint32_t check_interval() const { return checkInterval_.load(); }
    uint32_t dead_time() const { return deadTime_.load(); }
    uint32_t last_recv_tick() const { return lastRecvTick_.load(); }

    // The next heartbeat counter value (process-wide).
    static uint32_t NextCounter();

private:
    long sendTimer_ = -1;
    long checkTimer_ = -1;
    std::atomic<uint32_t> sendInterval_{0};
    std::atomic<uint32_t> deadTime_{0};
    std::atomic<uint32_t> checkInterval_{0};
    std::atomic<uint32_t> lastRecvTick_{0};
    std::mutex pendingLock_;
    uint32_t pending_[3] = {0, 0, 0};
};
