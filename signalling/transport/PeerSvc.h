#pragma once

#include "task/ServiceTasks.h"

#include <ace/SOCK_Stream.h>
#include <ace/Svc_Handler.h>
#include <ace/Synch_Traits.h>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class CImoraSvc;
class TParseTask;
class PeerFileSend;
class PeerFraming;
class PeerHeartbeat;
class PeerSocks5;
class PeerWriteQueue;
struct SPacket;

// Atomic reference count; the last release deletes the object unless
// on_last_release says no.
class TRefCount
{
public:
    TRefCount() = default;
    TRefCount(const TRefCount&) = delete;
    TRefCount& operator=(const TRefCount&) = delete;
    virtual ~TRefCount() = default;
    virtual bool on_last_release() { return true; }
    // Deletes through the most derived class, whose allocator made it.
    virtual void delete_this() { delete this; }

    void add_ref_count() { count_.fetch_add(1, std::memory_order_relaxed); }
    void release_count(int32_t n)
    {
        const int32_t now = count_.fetch_sub(n, std::memory_order_acq_rel) - n;
        if (now < 1 && now + n >= 1 && on_last_release()) {
            delete_this();
        }
    }
    int32_t ref_count() const { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> count_{1};
};

// Timing of every peer of the process. Seconds are scaled by msPerSecond so
// tests can run the 60 s heartbeat schedule in a fraction of a second; the
// tick source is the clock the dead-time check reads.
struct PeerTiming
{
    static void SetMsPerSecond(uint32_t ms);
    static uint32_t MsPerSecond();
    static void SetTickSource(uint32_t (*source)());
    static uint32_t Tick();
};

// One TCP connection to a signalling server: connect, open and close, with
// its parts in classes of their own (transport/): framing, the write queue,
// the SOCKS 5 handshake, the heartbeat and the file send. Reactor thread:
// connect, proxy handshake, reads, writes, timers, close. Parse thread:
// reassembly and delivery. Other threads: send_packet, send_file,
// close_asyn.
class TPeerSvc : public ACE_Svc_Handler<ACE_SOCK_Stream, ACE_NULL_SYNCH>,
                 public TRefCount,
                 public IInputTaskPeer
{
public:
    using Base = ACE_Svc_Handler<ACE_SOCK_Stream, ACE_NULL_SYNCH>;

    enum : uint32_t
    {
        kHeartbeatConfigCmd = 0x11000C,
        kOutputWaterMarkBytes = 8388608,
        kDefaultSendIntervalSec = 15,
        kDefaultCheckIntervalSec = 30,
        kDefaultDeadTimeSec = 60,
        kFirstHeartbeatSec = 60,
        kConnectCheckLimit = 5,
        // Floors for the figures a server sends: a zero interval would
        // become a one-shot timer, a tiny one a busy loop.
        kMinIntervalSec = 5,
        kProxyHandshakeSec = 6,
        kFilePieceBytes = 524288,
    };

    TPeerSvc();

    // Wiring, before the connection starts.
    void set_owner(CImoraSvc* owner);
    void set_tasks(TInputTask* input, TParseTask* parse);
    void set_proxy(const char* user, const char* password, uint32_t address, uint16_t port);

    // Any thread.
    int connect_asyn();
    int open_asyn();
    int close_asyn();
    // 0 when queued, -1 when packing failed, the post failed or the output
    // queue is full (then logged).
    int send_packet(SPacket* packet, bool log);
    int send_file(const wchar_t* path);

    // IInputTaskPeer (reactor thread).
    void add_ref() override { add_ref_count(); }
    void release() override { release_count(1); }
    int on_connect_asyn() override;
    int open() override;
    // A connection made while the input thread was on its way to its
    // reactor takes that reactor here, before its connect or open.
    void adopt_reactor(ACE_Reactor* reactor) override
    {
        if (this->reactor() == nullptr) {
            this->reactor(reactor);
        }
    }
    int handle_close() override;
    int send_mb_syn(ACE_Message_Block* block) override;
    int start_file_send(const std::wstring& path) override;

    // Reactor thread.
    int end_asyn_connect();
    int handle_input(ACE_HANDLE fd) override;
    int handle_output(ACE_HANDLE fd) override;
    int handle_timeout(const ACE_Time_Value& now, const void* act) override;
    int handle_close(ACE_HANDLE handle, ACE_Reactor_Mask mask) override;

    // Parse thread.
    int on_recv_block(ACE_Message_Block* block);
    int deliver_packet(SPacket* packet);
    void on_update_heartbeatconfig(SPacket* packet);

    bool on_last_release() override;
    void delete_this() override { delete this; }

    // State, for the tasks and for tests.
    bool is_closing() const { return closingFlag_.load(); }
    bool is_closed() const { return closedFlag_.load(); }
    bool is_connected() const { return connected_.load() != 0; }
    uint32_t hb_send_interval() const;
    uint32_t hb_check_interval() const;
    uint32_t dead_time() const;
    uint32_t last_recv_tick() const;
    size_t file_jobs() const;

    // Splits a path like the system's splitter; '/' and '\' both separate.
    static bool SplitPathW(const wchar_t* path, std::wstring* drive, std::wstring* dir, std::wstring* fname,
                           std::wstring* ext);
    // The next heartbeat counter value (process-wide).
    static uint32_t NextHeartbeatCounter();

private:
    ~TPeerSvc() override;

    // What the parts see of this connection (PeerLink.h).
    class Link;
    friend class Link;

    long schedule(intptr_t act, uint32_t firstMs, uint32_t intervalMs);
    int cancel_timer_id(long& id);
    bool shutting_down() const { return closedFlag_ || closingFlag_; }

    void report_event(uint32_t code);
    void on_established();
    void start_heartbeat();
    int socket_error(int& error);

    // Owner link: detaching and every callback into the owner are serialised.
    std::recursive_mutex ownerLock_;
    CImoraSvc* owner_ = nullptr;
    TInputTask* inputTask_ = nullptr;
    TParseTask* parseTask_ = nullptr;

    std::atomic<uint8_t> connected_{0};
    std::atomic<bool> closedFlag_{false};
    std::atomic<bool> closingFlag_{false};

    long connectCheckTimer_ = -1;
    int32_t connectCheckTicks_ = 0;
    long proxyTimer_ = -1;

    std::unique_ptr<Link> link_;
    std::unique_ptr<PeerFraming> framing_;
    std::unique_ptr<PeerWriteQueue> writeQueue_;
    std::unique_ptr<PeerSocks5> socks_;
    std::unique_ptr<PeerHeartbeat> heartbeat_;
    std::unique_ptr<PeerFileSend> files_;
};

// The input task's reactor, or null while the input thread has none.
ACE_Reactor* InputTaskReactor(TInputTask& task);
