#pragma once

// What the parts of a peer connection (framing, write queue, SOCKS 5
// handshake, heartbeat, file send) ask of the connection they serve.

#include <cstdint>

class ACE_Message_Block;
struct SPacket;

// The reactor timers of one peer connection, told apart by their act.
enum PeerTimerAct : intptr_t
{
    ActHeartbeatSend = 1,
    ActConnectCheck = 2,
    ActHeartbeatCheck = 3,
    ActProxyTimeout = 4,
    ActApplyHeartbeatConfig = 5,
};

class IPeerLink
{
public:
    // Reactor timers; schedule_timer may be called from any thread, -1 when
    // there is no reactor.
    virtual long schedule_timer(PeerTimerAct act, uint32_t firstMs, uint32_t intervalMs) = 0;
    virtual void cancel_timer(long& id) = 0;
    // Packs and queues a packet (any thread); 0 when queued.
    virtual int send_packet(SPacket* packet, bool log) = 0;
    // Writes or queues a packed block (reactor thread): 1 written, 0 queued,
    // negative on failure (the block is freed).
    virtual int send_mb_syn(ACE_Message_Block* block) = 0;
    // A whole received packet (parse thread); the packet is handed over.
    virtual int deliver_packet(SPacket* packet) = 0;
    // Closed or closing: nothing new may start.
    virtual bool shutting_down() const = 0;
    virtual void add_ref() = 0;
    virtual void release() = 0;

protected:
    ~IPeerLink() = default;
};
