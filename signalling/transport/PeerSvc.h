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

// One TCP connection to a signalling server. Reactor thread: connect,
// proxy handshake, reads, writes, timers, close. Parse thread: reassembly
// and delivery. Other threads: send_packet, send_file, close_asyn.
class TPeerSvc : public ACE_Svc_Handler<ACE_SOCK_Stream, ACE_NULL_SYNCH>,
                 public TRefCount,
                 public IInputTaskPeer
{
public:
    using Base = ACE_Svc_Handler<ACE_SOCK_Stream, ACE_NULL_SYNCH>;

    enum TimerAct : intptr_t
    {
        ActHeartbeatSend = 1,
        ActConnectCheck = 2,
        ActHeartbeatCheck = 3,
        ActProxyTimeout = 4,
        ActApplyHeartbeatConfig = 5,
    };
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
    int handle_close() override;
    int send_mb_syn(ACE_Message_Block* block) override;
    int start_file_send(const std::wstring& path) override;

    // Reactor thread.
    int end_asyn_connect();
    int handle_input(ACE_HANDLE fd) override;
    int handle_output(ACE_HANDLE fd) override;
    int handle_timeout(const ACE_Time_Value& now, const void* act) override;
    int handle_close(ACE_HANDLE handle, ACE_Reactor_Mask mask) override;

    // Heartbeat.
    int ResetHeartbeatConfig();
    int StartHeartbeatTimers();
    int RequestHeartbeatConfig();
    int SendHeartbeat();
    int on_heartbeatcheck_timer();
    void on_update_heartbeatconfig(SPacket* packet);

    // File upload (reactor thread).
    struct FileJob
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
        uint64_t size = 0;
        uint64_t offset = 0;
        std::string name;
        std::wstring path;
    };
    int send_file_chunks(FileJob& job);
    int continue_file_send();
    int stop_file_send();

    // Parse thread.
    int on_recv_block(ACE_Message_Block* block);
    int deliver_packet(SPacket* packet);

    bool on_last_release() override;
    void delete_this() override { delete this; }

    // State, for the tasks and for tests.
    bool is_closing() const { return closingFlag_.load(); }
    bool is_closed() const { return closedFlag_.load(); }
    bool is_connected() const { return connected_.load() != 0; }
    uint32_t hb_send_interval() const { return hbSendInterval_.load(); }
    uint32_t hb_check_interval() const { return hbCheckInterval_.load(); }
    uint32_t dead_time() const { return deadTime_.load(); }
    uint32_t last_recv_tick() const { return lastRecvTick_.load(); }
    size_t file_jobs() const { return fileJobs_.size(); }

    // Splits a path like the system's splitter; '/' and '\' both separate.
    static bool SplitPathW(const wchar_t* path, std::wstring* drive, std::wstring* dir, std::wstring* fname,
                           std::wstring* ext);
    // The next heartbeat counter value (process-wide).
    static uint32_t NextHeartbeatCounter();

private:
    ~TPeerSvc() override;

    enum class ProxyStep : uint8_t
    {
        None = 1,
        Method,
        Auth,
        Reply,
        Done
    };

    void report_event(uint32_t code);
    void on_established();
    void free_chain();
    int write_chain(ACE_Message_Block*& block);
    int flush_output_queue();
    void note_queue_bytes();
    int cancel_timer_id(long& id);
    long schedule(TimerAct act, uint32_t firstMs, uint32_t intervalMs);
    int socket_error(int& error);
    bool send_all(const void* data, size_t size);
    int proxy_input();
    bool proxy_advance();
    void pump_file_jobs();

    // Owner link: detaching and every callback into the owner are serialised.
    std::recursive_mutex ownerLock_;
    CImoraSvc* owner_ = nullptr;
    TInputTask* inputTask_ = nullptr;
    TParseTask* parseTask_ = nullptr;

    std::atomic<uint8_t> connected_{0};
    std::atomic<bool> closedFlag_{false};
    std::atomic<bool> closingFlag_{false};
    int32_t outputPending_ = 0;
    // Bytes in the output queue, readable by senders on other threads.
    std::atomic<size_t> queuedBytes_{0};

    long hbSendTimer_ = -1;
    long connectCheckTimer_ = -1;
    int32_t connectCheckTicks_ = 0;
    long hbCheckTimer_ = -1;
    long proxyTimer_ = -1;
    std::atomic<uint32_t> hbSendInterval_{kDefaultSendIntervalSec};
    std::atomic<uint32_t> deadTime_{kDefaultDeadTimeSec};
    std::atomic<uint32_t> hbCheckInterval_{kDefaultCheckIntervalSec};
    std::atomic<uint32_t> lastRecvTick_{0};
    // Figures from the server, applied on the reactor thread.
    std::mutex pendingConfigLock_;
    uint32_t pendingConfig_[3] = {0, 0, 0};

    // Receive chain (parse thread only).
    uint8_t headerBytes_[6] = {};
    int32_t headerHave_ = 0;
    uint32_t chainBytes_ = 0;
    uint32_t packetLength_ = 0;
    ACE_Message_Block* chainHead_ = nullptr;
    ACE_Message_Block* chainTail_ = nullptr;

    // File upload (reactor thread only).
    uint32_t fileSendActive_ = 0;
    std::deque<FileJob> fileJobs_;

    // Proxy.
    std::string proxyUser_;
    std::string proxyPassword_;
    uint32_t targetAddress_ = 0;
    uint16_t targetPort_ = 0;
    uint8_t proxyOn_ = 0;
    ProxyStep proxyStep_ = ProxyStep::None;
    uint8_t proxyBuf_[262] = {};
    size_t proxyHave_ = 0;
};

// The input task's reactor, or null while the input thread has none.
ACE_Reactor* InputTaskReactor(TInputTask& task);
