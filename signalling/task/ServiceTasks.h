#pragma once

#include "log/TaskLog.h"

#include <ace/Synch_Traits.h>
#include <ace/Task_T.h>
#include <ace/Time_Value.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <string>

class ACE_Reactor;

// What the input task does with a peer connection on the reactor thread.
// The peer connection implements it; every post holds one reference, dropped
// by the reactor thread after the work (or by the poster when posting fails).
class IInputTaskPeer
{
public:
    virtual ~IInputTaskPeer() = default;
    virtual void add_ref() = 0;
    virtual void release() = 0;
    virtual int on_connect_asyn() = 0;
    virtual int open() = 0;
    virtual int handle_close() = 0;
    virtual int send_mb_syn(ACE_Message_Block* block) = 0;
    virtual int start_file_send(const std::wstring& path) = 0;
    // Before a connect or open on the reactor thread: that thread's reactor.
    virtual void adopt_reactor(ACE_Reactor*) {}
};

// A thread running a reactor, fed by queued notifications that it drains on
// its own thread. Threads: notify() from any thread; everything else on the
// reactor thread, except stop().
class TReactorTask : public ACE_Task<ACE_NULL_SYNCH>, public TTaskLog
{
public:
    enum ReactorKind : int32_t
    {
        SelectReactor = 1,
        // The platform's event-demultiplexing reactor (epoll here).
        EventReactor = 3,
    };
    static constexpr int kNoReactor = -1001;
    // The event reactor's handler table is indexed by descriptor and made
    // whole at its start: sized by the open-file limit it cost 0.46 MiB at
    // a limit of 20,000 and 24 MiB at a container's million, for a task
    // that watches a few sockets. Descriptors up to this one are served,
    // four times the common soft limit of 1,024 (so never fewer than such a
    // system lets the process open) and far above what a client holds.
    static constexpr size_t kEventHandlesCap = 4096;
    // The table's size for an open-file limit (0: not known).
    static size_t event_handles(size_t openFileLimit);

    explicit TReactorTask(int32_t reactorKind = SelectReactor);
    ~TReactorTask() override;

    int notify(uint32_t type, void* data, bool force);
    int svc() override;
    int handle_exception(ACE_HANDLE) override;

    virtual int stop();
    virtual int on_start();
    virtual int on_stop();
    virtual void task_name(std::string& name);
    virtual int on_notify(uint32_t type, void* data);
    // A notification the stop left undelivered: what it holds is let go.
    virtual void on_discard(uint32_t type, void* data);

    bool has_reactor();
    // From here on posts are taken while the thread is still on its way to
    // its reactor: they wait in the queue and run there once it has one
    // (dropped, as a stop drops them, when it cannot make one). Call before
    // starting it, so that its starter need not wait for it.
    void expect_reactor();
    // The thread never came: what waits is dropped.
    void abandon_reactor();
    // The thread has its reactor, or is on its way to it.
    bool accepts_posts();
    // The reactor, for a user that needs it at once (a datagram socket's
    // registration): while the thread is on its way to it, awaited up to
    // limit. Null without one.
    ACE_Reactor* reactor_when_made(std::chrono::milliseconds limit);
    // Ready once the thread has its reactor (true) or failed to make one
    // (false); at once when it has one already. Call before starting it.
    std::future<bool> reactor_ready();
    uint32_t thread_id() const { return threadId_.load(); }
    size_t pending_notifications();

protected:
    struct NotifyItem
    {
        uint32_t type;
        void* data;
    };

    std::mutex queueLock_;
    std::deque<NotifyItem> notifyQueue_;
    std::atomic<uint32_t> threadId_{0};
    int32_t reactorKind_ = SelectReactor;
    // Guards reactor_ against the reactor thread deleting it while a poster
    // notifies through it.
    std::mutex reactorLock_;
    ACE_Reactor* reactor_ = nullptr;
    // Under reactorLock_: posts are queued until the reactor is made.
    bool starting_ = false;
    std::condition_variable reactorMade_;
    bool stopRequested_ = false;
    // Under reactorLock_: the promise reactor_ready handed out, until kept.
    std::promise<bool> ready_;
    bool readyPending_ = false;

private:
    void keep_ready(bool ok);
    // Lets go of every post still queued (on_discard).
    void discard_queued();
    // A start that failed: no more posts; those queued are let go.
    int fail_start();
    std::atomic<int32_t> notifyPending_{0};
};

// The input thread: every connect, read, write and timer of the peer
// connections runs on its reactor.
class TInputTask : public TReactorTask
{
public:
    enum NotifyType : uint32_t
    {
        ConnectPeer = 1,
        OpenPeer = 2,
        ClosePeer = 3,
        SendBlock = 4,
        SendFile = 5,
    };

    TInputTask();

    int connect_svc_asyn(IInputTaskPeer* peer);
    int open_svc_asyn(IInputTaskPeer* peer);
    int close_svc_asyn(IInputTaskPeer* peer);
    int send_mb_asyn(IInputTaskPeer* peer, ACE_Message_Block* block);
    int send_file_asyn(IInputTaskPeer* peer, const std::wstring& path);

    void task_name(std::string& name) override;
    int on_notify(uint32_t type, void* data) override;
    void on_discard(uint32_t type, void* data) override;

private:
    struct SendItem
    {
        IInputTaskPeer* peer;
        ACE_Message_Block* block;
    };
    struct FileItem
    {
        IInputTaskPeer* peer;
        std::wstring path;
    };
};

// A thread draining a message queue (16 MiB water marks).
// Threads: add_task() and stop() from any thread; the rest on the task thread.
class TMsgQueueTask : public ACE_Task<ACE_MT_SYNCH>, public TTaskLog
{
public:
    static constexpr size_t kWaterMarkBytes = 16777216;

    TMsgQueueTask();
    ~TMsgQueueTask() override;

    int svc() override;

    virtual int stop();
    virtual int on_start();
    virtual int on_stop();
    virtual void task_name(std::string& name);
    virtual int on_idle();
    virtual int release_message(ACE_Message_Block* block) = 0;
    virtual int handle_message(ACE_Message_Block* block) = 0;
    // 0 when queued, else the error number (EWOULDBLOCK after the time limit,
    // ESHUTDOWN once the queue is deactivated).
    virtual int add_task(ACE_Message_Block* block, uint32_t type, const ACE_Time_Value& limit);

    bool running() const { return running_.load(); }

protected:
    std::atomic<bool> running_{false};

private:
    // Orders a stop and svc's beginning: a stop that comes first (the
    // process's exit may stop a thread still starting) ends svc there, so no
    // starter waits for it.
    std::mutex startLock_;
};
