/*
 * Runs two kinds of worker thread: one around an ACE reactor, one around an ACE message queue.
 * Posts to the reactor kind go into a locked queue and wake the reactor, whose thread drains them
 * in handle_exception and hands them to on_notify; posts still queued when the thread ends or
 * fails to start go to on_discard instead. The input task builds on this, holding a peer reference
 * for each accepted post until one of those two has run. A start is announced with expect_reactor,
 * so that posts are accepted before the reactor exists. reactorLock_ is taken before queueLock_
 * where both are held.
 */
#include "task/ServiceTasks.h"

#include "str/ImoraStr.h"
#include "task/mbFactory.h"

#include <ace/ACE.h>
#include <ace/Dev_Poll_Reactor.h>
#include <ace/Message_Block.h>
#include <ace/OS_NS_sys_time.h>
#include <ace/OS_NS_unistd.h>
#include <ace/Reactor.h>
#include <ace/Select_Reactor.h>
#include <ace/Thread.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/resource.h>
#include <sys/syscall.h>

namespace {

// The kernel's thread id, which is not the value pthread_self gives.
uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

} // namespace

// ---------------------------------------------------------------- TReactorTask

TReactorTask::TReactorTask(int32_t reactorKind) : reactorKind_(reactorKind) {}

size_t TReactorTask::event_handles(size_t openFileLimit)
{
    // An unknown limit (0) gets the cap.
    return openFileLimit == 0 ? kEventHandlesCap : std::min(openFileLimit, kEventHandlesCap);
}

TReactorTask::~TReactorTask() = default;

bool TReactorTask::has_reactor()
{
    std::lock_guard<std::mutex> guard(reactorLock_);
    return reactor_ != nullptr;
}

void TReactorTask::expect_reactor()
{
    std::lock_guard<std::mutex> guard(reactorLock_);
    if (reactor_ == nullptr) {
        starting_ = true;
    }
}

// For a start announced by expect_reactor whose thread never came up. starting_ is cleared first,
// so that notify refuses new posts and the discard that follows misses none.
void TReactorTask::abandon_reactor()
{
    {
        std::lock_guard<std::mutex> guard(reactorLock_);
        starting_ = false;
    }
    // The lock is released by now because discarding runs peer callbacks, and one that posts again
    // would lock reactorLock_ a second time.
    reactorMade_.notify_all();
    discard_queued();
}

// The answer holds only for the moment: the reactor can go before the caller posts, so callers
// still check notify for kNoReactor.
bool TReactorTask::accepts_posts()
{
    std::lock_guard<std::mutex> guard(reactorLock_);
    return reactor_ != nullptr || starting_;
}

// Returns null when the limit passes, and at once when there is neither a reactor nor an announced
// start. The task's thread keeps ownership and deletes the reactor at the end of svc.
ACE_Reactor* TReactorTask::reactor_when_made(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard(reactorLock_);
    reactorMade_.wait_for(guard, limit, [this] { return reactor_ != nullptr || !starting_; });
    return reactor_;
}

std::future<bool> TReactorTask::reactor_ready()
{
    std::lock_guard<std::mutex> guard(reactorLock_);
    std::promise<bool> promise;
    std::future<bool> future = promise.get_future();
    if (reactor_ != nullptr) {
        promise.set_value(true);
        return future;
    }
    // One promise is kept at a time. An earlier waiter gets false here, because overwriting its
    // unset promise would make its future throw broken_promise.
    if (readyPending_) {
        ready_.set_value(false); // superseded
    }
    ready_ = std::move(promise);
    readyPending_ = true;
    return future;
}

// The caller holds reactorLock_. The flag is cleared with the value because setting a promise
// twice throws.
void TReactorTask::keep_ready(bool ok)
{
    if (readyPending_) {
        ready_.set_value(ok);
        readyPending_ = false;
    }
}

size_t TReactorTask::pending_notifications()
{
    std::lock_guard<std::mutex> guard(queueLock_);
    return notifyQueue_.size();
}

// kNoReactor is returned before anything is queued, so data then stays with the caller. Once
// queued, an item is taken out once, either by on_notify or by on_discard.
int TReactorTask::notify(uint32_t type, void* data, bool force)
{
    // Held across the push. svc clears reactor_ under this lock before it discards the queue, so a
    // post either lands in time to be discarded or is refused; none is stranded.
    std::lock_guard<std::mutex> reactorGuard(reactorLock_);
    if (reactor_ == nullptr && !starting_) {
        return kNoReactor;
    }
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        notifyQueue_.push_back(NotifyItem{type, data});
    }
    if (reactor_ == nullptr) {
        return 0; // run once the thread has made its reactor
    }
    // One wake-up serves many posts. If three blocks are posted before the thread runs, the first
    // sets the flag and wakes the reactor, the other two are only queued, and one handle_exception
    // call handles all three.
    if (!force && notifyPending_.load() == 1) {
        return 0;
    }
    notifyPending_.store(1);
    return reactor_->notify(this, ACE_Event_Handler::EXCEPT_MASK, nullptr);
}

int TReactorTask::handle_exception(ACE_HANDLE)
{
    // Cleared before draining, not after. Otherwise a post arriving just after the queue was found
    // empty would still see 1, skip its wake-up and lie there until another post came.
    notifyPending_.store(0);
    for (;;) {
        NotifyItem item{0, nullptr};
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (notifyQueue_.empty()) {
                break;
            }
            // Taken out under the lock but run outside it, since on_notify may lead to another
            // post on this queue. Such a post is handled in this same loop.
            item = notifyQueue_.front();
            notifyQueue_.pop_front();
        }
        on_notify(item.type, item.data);
    }
    // Always 0, whatever on_notify returned: -1 would make the reactor call handle_close on this
    // task.
    return 0;
}

// The thread's whole life: build the reactor, publish it, run what was already posted, loop until
// stopped, then withdraw the reactor, discard what is left and delete it.
int TReactorTask::svc()
{
    ACE_Reactor* reactor = nullptr;
    ACE_Reactor_Impl* impl = nullptr;
    if (reactorKind_ == SelectReactor) {
        impl = new (std::nothrow) ACE_Select_Reactor();
    } else if (reactorKind_ == EventReactor) {
        // The reactor sets the process's soft open-file limit to its table's
        // size; the rest of the process (the web engine's pipes and shared
        // memory among them) keeps the limit it had. One reactor at a time,
        // so that none saves a limit another has just lowered.
        static std::mutex limitLock;
        std::lock_guard<std::mutex> guard(limitLock);
        rlimit before{};
        const bool known = ::getrlimit(RLIMIT_NOFILE, &before) == 0;
        // A failed query gives a negative number, passed on as 0, for which event_handles uses its
        // cap.
        const int limit = ACE::max_handles();
        impl = new (std::nothrow) ACE_Dev_Poll_Reactor(event_handles(limit > 0 ? size_t(limit) : 0));
        if (known) {
            ::setrlimit(RLIMIT_NOFILE, &before);
        }
    } else {
        return fail_start();
    }
    if (impl != nullptr) {
        // The true hands impl to the reactor, which deletes it with itself. Only when this
        // allocation fails must impl be deleted separately.
        reactor = new (std::nothrow) ACE_Reactor(impl, true);
        if (reactor == nullptr) {
            delete impl;
        }
    }
    if (reactor == nullptr) {
        fail_start();
        // Set after fail_start, whose discard callbacks could change errno.
        errno = ENOMEM;
        return -1;
    }
    // The reactor is not yet published, so on failure it can be deleted without another thread
    // holding it.
    if (on_start() == -1) {
        delete reactor;
        return fail_start();
    }
    threadId_.store(CurrentThreadId());
    std::string name;
    task_name(name);
    if (!name.empty()) {
        SetCurrentThreadName(name.c_str());
    }
    TTaskLog::open(name.c_str());

    bool run = false;
    {
        // Reading stopRequested_ and publishing the reactor form one step. A stop() either came
        // earlier and keeps the loop from running, or comes later and finds a reactor to end.
        std::lock_guard<std::mutex> guard(reactorLock_);
        run = !stopRequested_;
        reactor_ = reactor;
        starting_ = false;
        keep_ready(true);
    }
    reactorMade_.notify_all();
    if (run) {
        reactor->owner(ACE_Thread::self());
        // A signal delivered to this thread (a stopped and continued process,
        // a reaped child) interrupts the demultiplexer's wait; that must not
        // end the loop, which runs until stop().
        reactor->restart(true);
        // What was posted while the thread was on its way runs first.
        if (pending_notifications() > 0) {
            // These posts found no reactor to notify, so nothing else would wake the loop for
            // them.
            handle_exception(ACE_INVALID_HANDLE);
        }
        for (;;) {
            const int rc = reactor->run_reactor_event_loop();
            // Saved at once, before the calls below can overwrite errno.
            const int error = errno;
            if (reactor->reactor_event_loop_done() != 0) {
                break;
            }
            {
                std::lock_guard<std::mutex> guard(reactorLock_);
                if (stopRequested_) {
                    break;
                }
            }
            // An interrupted wait goes round again; another error is logged and ends the thread
            // through the same cleanup as a stop.
            if (rc == -1 && error != EINTR) {
                imora::LogError("%s event loop ended: %s\n", name.c_str(), std::strerror(error));
                break;
            }
        }
    }

    // No post gets in after this, so the stop sees every one left; the
    // reactor itself lives on for the closes the stop runs.
    {
        std::lock_guard<std::mutex> guard(reactorLock_);
        reactor_ = nullptr;
        stopRequested_ = false;
    }
    on_stop();
    delete reactor;
    TTaskLog::close();
    threadId_.store(0);
    return 0;
}

// Only asks for the end; the caller waits for the thread itself. The pointer is valid under the
// lock, since svc clears it there before deleting the reactor.
int TReactorTask::stop()
{
    std::lock_guard<std::mutex> guard(reactorLock_);
    // A stop that comes before the thread made its reactor must still end it.
    stopRequested_ = true;
    if (reactor_ != nullptr) {
        reactor_->end_reactor_event_loop();
    }
    return 0;
}

int TReactorTask::on_start()
{
    return 0;
}

// The counterpart of abandon_reactor for a thread that did run: it also answers a pending
// reactor_ready future with false. Its -1 becomes the result of svc.
int TReactorTask::fail_start()
{
    {
        std::lock_guard<std::mutex> guard(reactorLock_);
        starting_ = false;
        keep_ready(false);
    }
    reactorMade_.notify_all();
    discard_queued();
    return -1;
}

int TReactorTask::on_stop()
{
    discard_queued();
    return 0;
}

void TReactorTask::discard_queued()
{
    // Each post holds references (a peer's, a block); dropped unread they
    // would keep their peers alive for ever.
    std::deque<NotifyItem> left;
    {
        // The queue is emptied in one swap, so that the callbacks below run without the lock.
        std::lock_guard<std::mutex> guard(queueLock_);
        left.swap(notifyQueue_);
    }
    for (const NotifyItem& item : left) {
        on_discard(item.type, item.data);
    }
}

// Does nothing here; a task whose posts own something must override it to give that up.
void TReactorTask::on_discard(uint32_t, void*) {}

void TReactorTask::task_name(std::string& name)
{
    name = "reactor_task";
}

int TReactorTask::on_notify(uint32_t, void*)
{
    return 0;
}

// ------------------------------------------------------------------ TInputTask

TInputTask::TInputTask() : TReactorTask(EventReactor) {}

void TInputTask::task_name(std::string& name)
{
    name = "input_task";
}

// Reports a missing reactor as kNoReactor, where the other posting calls turn it into -1.
int TInputTask::connect_svc_asyn(IInputTaskPeer* peer)
{
    if (peer == nullptr) {
        return -1;
    }
    if (!accepts_posts()) {
        imora::LogDebug("TInputTask::connect_svc_asyn NULL == p_task_reactor_\r\n");
        return kNoReactor;
    }
    // Taken before posting, because the input thread may handle the post and release its reference
    // before notify even returns.
    peer->add_ref();
    const int rc = notify(ConnectPeer, peer, true);
    if (rc == kNoReactor) {
        peer->release();
    }
    return rc;
}

int TInputTask::open_svc_asyn(IInputTaskPeer* peer)
{
    if (peer == nullptr) {
        return -1;
    }
    if (!accepts_posts()) {
        imora::LogDebug("TInputTask::open_svc_asyn p_task_reactor_ null\r\n");
        return -1;
    }
    peer->add_ref();
    const int rc = notify(OpenPeer, peer, true);
    if (rc == kNoReactor) {
        peer->release();
        return -1;
    }
    return rc;
}

int TInputTask::close_svc_asyn(IInputTaskPeer* peer)
{
    if (peer == nullptr || !accepts_posts()) {
        return -1;
    }
    peer->add_ref();
    const int rc = notify(ClosePeer, peer, true);
    if (rc == kNoReactor) {
        peer->release();
        return -1;
    }
    return rc;
}

// On 0 the block belongs to the task, which sends it or, if the thread ends first, frees it. On -1
// it is still the caller's.
int TInputTask::send_mb_asyn(IInputTaskPeer* peer, ACE_Message_Block* block)
{
    if (peer == nullptr || !accepts_posts()) {
        return -1;
    }
    auto* item = new (std::nothrow) SendItem{peer, block};
    if (item == nullptr) {
        return -1;
    }
    peer->add_ref();
    if (notify(SendBlock, item, false) == kNoReactor) {
        // The reactor went away meanwhile: the caller keeps its block.
        peer->release();
        delete item;
        return -1;
    }
    return 0;
}

int TInputTask::send_file_asyn(IInputTaskPeer* peer, const std::wstring& path)
{
    if (peer == nullptr || !accepts_posts()) {
        return -1;
    }
    FileItem* item = nullptr;
    try {
        item = new FileItem{peer, path};
    } catch (const std::bad_alloc&) {
        return -1;
    }
    peer->add_ref();
    if (notify(SendFile, item, false) == kNoReactor) {
        peer->release();
        delete item;
        return -1;
    }
    return 0;
}

// Runs on the input thread. Each case releases the reference its post took, and does so last, as
// the peer may not outlive it.
int TInputTask::on_notify(uint32_t type, void* data)
{
    if (data == nullptr) {
        return -1;
    }
    ACE_Reactor* reactor = nullptr;
    {
        // The copy can be used after unlocking because only this thread deletes the reactor.
        std::lock_guard<std::mutex> guard(reactorLock_);
        reactor = reactor_;
    }
    switch (type) {
    case ConnectPeer: {
        auto* peer = static_cast<IInputTaskPeer*>(data);
        peer->adopt_reactor(reactor);
        peer->on_connect_asyn();
        peer->release();
        break;
    }
    case OpenPeer: {
        auto* peer = static_cast<IInputTaskPeer*>(data);
        peer->adopt_reactor(reactor);
        if (peer->open() == -1) {
            peer->handle_close();
        }
        peer->release();
        break;
    }
    case ClosePeer: {
        auto* peer = static_cast<IInputTaskPeer*>(data);
        peer->handle_close();
        peer->release();
        break;
    }
    case SendBlock: {
        auto* item = static_cast<SendItem*>(data);
        item->peer->send_mb_syn(item->block);
        item->peer->release();
        delete item;
        break;
    }
    case SendFile: {
        auto* item = static_cast<FileItem*>(data);
        item->peer->start_file_send(item->path);
        item->peer->release();
        delete item;
        break;
    }
    default:
        break;
    }
    return 0;
}

void TInputTask::on_discard(uint32_t type, void* data)
{
    if (data == nullptr) {
        return;
    }
    switch (type) {
    case ConnectPeer:
    case OpenPeer:
    case ClosePeer: {
        // A connection that was to start or end ends here: its owner hears
        // of it and its own reference goes.
        auto* peer = static_cast<IInputTaskPeer*>(data);
        peer->handle_close();
        peer->release();
        break;
    }
    case SendBlock: {
        auto* item = static_cast<SendItem*>(data);
        mbFactory::instance()->free_block(item->block);
        item->peer->release();
        delete item;
        break;
    }
    case SendFile: {
        auto* item = static_cast<FileItem*>(data);
        item->peer->release();
        delete item;
        break;
    }
    default:
        break;
    }
}

// --------------------------------------------------------------- TMsgQueueTask

TMsgQueueTask::TMsgQueueTask() = default;

TMsgQueueTask::~TMsgQueueTask() = default;

int TMsgQueueTask::on_start()
{
    std::string name;
    task_name(name);
    if (!name.empty()) {
        SetCurrentThreadName(name.c_str());
    }
    TTaskLog::open(name.c_str());
    // With both marks equal, a producer blocked on a full queue is woken as soon as the queue
    // falls back to the mark, without waiting for it to drain further.
    msg_queue()->high_water_mark(kWaterMarkBytes);
    msg_queue()->low_water_mark(kWaterMarkBytes);
    return 0;
}

int TMsgQueueTask::on_stop()
{
    TTaskLog::close();
    return 0;
}

void TMsgQueueTask::task_name(std::string& name)
{
    name = "msg_queue_task";
}

int TMsgQueueTask::on_idle()
{
    return 0;
}

int TMsgQueueTask::svc()
{
    {
        // Shared with stop(). Without it, a stop falling between the check and the store would
        // have its false overwritten by true.
        std::lock_guard<std::mutex> guard(startLock_);
        if (msg_queue()->deactivated()) {
            // Stopped before it began (the process's exit): it ends here.
            return 0;
        }
        running_.store(true);
    }
    on_start();
    while (running_.load()) {
        ACE_Message_Block* block = nullptr;
        if (getq(block, nullptr) == -1) {
            if (errno == EWOULDBLOCK) {
                on_idle();
            } else if (errno == ESHUTDOWN) {
                std::string name;
                task_name(name);
                imora::LogDebug("%s thread : exit...\n", name.c_str());
                break;
            }
            continue;
        }
        handle_message(block);
        release_message(block);
    }
    on_stop();
    return 0;
}

// Both steps count: the flag ends the loop after the current message, and deactivating wakes a
// getq that is waiting. Messages still queued are not handled, and the queue must be activated
// again before another start.
int TMsgQueueTask::stop()
{
    std::lock_guard<std::mutex> guard(startLock_);
    running_.store(false);
    msg_queue()->deactivate();
    return 0;
}

// Returns 0 or an errno value, EINVAL for a null block. On an error the block was not queued and
// stays with the caller.
int TMsgQueueTask::add_task(ACE_Message_Block* block, uint32_t type, const ACE_Time_Value& limit)
{
    if (block == nullptr) {
        return EINVAL;
    }
    block->data_block()->msg_type(static_cast<ACE_Message_Block::ACE_Message_Type>(type));
    // putq expects a point in time, not a duration: a limit of 2 seconds at 10:00:00 becomes
    // 10:00:02. With a zero limit, a full queue fails without waiting.
    ACE_Time_Value deadline = ACE_OS::gettimeofday() + limit;
    if (putq(block, &deadline) != -1) {
        return 0;
    }
    // Saved first, since building the name and logging may change errno.
    const int error = errno;
    std::string name;
    task_name(name);
    if (error == EWOULDBLOCK) {
        imora::LogError("%s add_task timeout...\n", name.c_str());
    } else if (error == ESHUTDOWN) {
        imora::LogDebug("%s thread : exit...\n", name.c_str());
    }
    return error;
}
