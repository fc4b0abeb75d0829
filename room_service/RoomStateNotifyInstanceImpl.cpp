/*
 * Passes each room notice to the registered observers, on the thread an observer was added from
 * when that thread runs an event loop, else on the notifier's own. The notify methods wrap their
 * arguments in a callable for Notify, which copies the list and then posts the call to the
 * observer's context object or runs it through Deliver. One mutex guards the list, the changes to
 * the tokens and the record of calls in progress. It is not held while an observer runs, so an
 * observer may add, remove or notify from inside its own call.
 */
#include "RoomStateNotifyInstanceImpl.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

// The static is built on the first call, once even if several threads arrive together, and each
// caller shares that one hub.
QSharedPointer<IRoomStateNotifyInstance> IRoomStateNotifyInstance::instance()
{
    static QSharedPointer<IRoomStateNotifyInstance> hub(new RoomStateNotifyInstanceImpl);
    return hub;
}

// The caller holds m_lock and uses the iterator before letting go, since a change of the list
// invalidates it. An observer is listed at most once, so the first match is the only one.
std::vector<RoomStateNotifyInstanceImpl::Entry>::iterator
RoomStateNotifyInstanceImpl::Find(IRoomNotifyObserver* observer)
{
    return std::find_if(m_observers.begin(), m_observers.end(),
                        [&](const Entry& e) { return e.observer == observer; });
}

RoomStateNotifyInstanceImpl::~RoomStateNotifyInstanceImpl()
{
    // Only tests destroy one (the process's lives on).
    std::lock_guard<std::mutex> g(m_lock);
    for (Entry& entry : m_observers) {
        Release(*entry.token);
    }
}

// Called with m_lock held. With the context on another thread its deletion waits for that thread's
// loop; notices queued ahead of the deletion still arrive there and find the flag already cleared.
void RoomStateNotifyInstanceImpl::Release(Token& token)
{
    token.registered = false;
    if (token.context != nullptr) {
        // Its notices posted and not yet arrived are dropped with it.
        if (token.context->thread() == QThread::currentThread()) {
            delete token.context;
        } else {
            token.context->deleteLater();
        }
        token.context = nullptr;
    }
}

bool RoomStateNotifyInstanceImpl::HasObserver(IRoomNotifyObserver* observer)
{
    std::lock_guard<std::mutex> g(m_lock);
    return Find(observer) != m_observers.end();
}

void RoomStateNotifyInstanceImpl::addNotifyObserver(IRoomNotifyObserver* observer)
{
    if (observer == nullptr) {
        return;
    }
    auto token = std::make_shared<Token>();
    QThread* here = QThread::currentThread();
    // Without an event dispatcher a posted notice would not be picked up, so the context stays
    // null and Notify calls the observer directly.
    if (QCoreApplication::instance() != nullptr && here->eventDispatcher() != nullptr) {
        token->context = new QObject; // lives on this thread
    }
    std::lock_guard<std::mutex> g(m_lock);
    if (Find(observer) == m_observers.end()) {
        m_observers.push_back(Entry{observer, std::move(token)});
    } else {
        // A second add of the same observer changes nothing: the first registration keeps its
        // thread, and the context made above is deleted on the thread that made it.
        delete token->context;
    }
}

void RoomStateNotifyInstanceImpl::removeNotifyObserver(IRoomNotifyObserver* observer)
{
    std::unique_lock<std::mutex> g(m_lock);
    auto it = Find(observer);
    if (it == m_observers.end()) {
        return;
    }
    // A copy of the pointer, because erasing the entry drops the list's reference while Release
    // still needs the token.
    const std::shared_ptr<Token> token = it->token;
    m_observers.erase(it);
    Release(*token);
    // Only a call on another thread is waited for: one of an observer of a
    // thread without a loop, or one removed off its own thread. A call of
    // this observer on our own thread is the one we are inside of; waiting
    // for it would never end.
    const std::thread::id self = std::this_thread::get_id();
    // The wait gives up m_lock, so that Deliver can take it to strike off its call. If thread B is
    // inside the observer while thread A removes it, A sleeps until B's record is gone; no new
    // call can begin, as the flag was cleared above.
    m_callEnded.wait(g, [&] {
        return std::none_of(m_calls.begin(), m_calls.end(),
                            [&](const Call& c) { return c.observer == observer && c.thread != self; });
    });
}

void RoomStateNotifyInstanceImpl::Deliver(const Entry& entry, const ObserverCall& call)
{
    const std::thread::id self = std::this_thread::get_id();
    {
        // The flag is tested and the call recorded under one lock: a removal either comes first
        // and the call is skipped, or comes second and finds the record to wait for.
        std::lock_guard<std::mutex> g(m_lock);
        if (!entry.token->registered) {
            return;
        }
        m_calls.push_back({entry.observer, self});
    }
    call(entry.observer);
    {
        std::lock_guard<std::mutex> g(m_lock);
        // An observer that notifies from inside its call can have two equal records on this
        // thread; erasing either one leaves the right number.
        auto it = std::find_if(m_calls.begin(), m_calls.end(), [&](const Call& c) {
            return c.observer == entry.observer && c.thread == self;
        });
        m_calls.erase(it);
    }
    m_callEnded.notify_all();
}

void RoomStateNotifyInstanceImpl::Notify(const ObserverCall& call)
{
    std::vector<Entry> snapshot;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // An observer added after this copy misses the notice. One removed and added again gets a
        // new token, so the copied entry with the old token stays dead.
        snapshot = m_observers;
    }
    QThread* here = QThread::currentThread();
    for (const Entry& entry : snapshot) {
        {
            // Posted under the lock: a removal on the observer's thread
            // deletes the context under it.
            std::lock_guard<std::mutex> g(m_lock);
            // This block must end before Deliver runs: Deliver locks m_lock itself, and a
            // std::mutex cannot be taken twice by one thread.
            QObject* context = entry.token->context;
            if (!entry.token->registered) {
                continue;
            }
            if (context != nullptr && context->thread() != here) {
                // The closure owns copies of the entry and the call, so the token and the
                // arguments last until it runs, after this method may have returned.
                QMetaObject::invokeMethod(
                    context,
                    [this, entry, call] {
                        if (entry.token->registered) {
                            Deliver(entry, call);
                        }
                    },
                    Qt::QueuedConnection);
                continue;
            }
        }
        Deliver(entry, call);
    }
}

void RoomStateNotifyInstanceImpl::notifyUserEnterRoomAvRoom(QSharedPointer<SLiveStreamConfig> config)
{
    Notify([config](IRoomNotifyObserver* o) { o->onUserEnterRoomAvRoom(config); });
}

void RoomStateNotifyInstanceImpl::notifyUserLeaveRoomAvRoom()
{
    Notify([](IRoomNotifyObserver* o) { o->onUserLeaveRoomAvRoom(); });
}

void RoomStateNotifyInstanceImpl::notifyStartCaptureScreen(QSharedPointer<SLiveStreamConfig> config)
{
    Notify([config](IRoomNotifyObserver* o) { o->onNotifyStartCaptureScreen(config); });
}

void RoomStateNotifyInstanceImpl::notifyStopCaptureScreen()
{
    Notify([](IRoomNotifyObserver* o) { o->onNotifyStopCaptureScreen(); });
}

void RoomStateNotifyInstanceImpl::notifyShowRecordTipsDialog()
{
    Notify([](IRoomNotifyObserver* o) { o->onShowRecordTipsDialog(); });
}

void RoomStateNotifyInstanceImpl::notifyRecordMode(bool on)
{
    Notify([on](IRoomNotifyObserver* o) { o->onRecordMode(on); });
}

void RoomStateNotifyInstanceImpl::notifyScreenSharingMostNumbers(const std::string& a, const std::string& b,
                                                                 const std::string& c, const std::string& d,
                                                                 const std::string& e)
{
    // Captured by value, since the caller's references may have ended by the time a posted call
    // runs.
    Notify([a, b, c, d, e](IRoomNotifyObserver* o) { o->onScreenSharingMostNumbers(a, b, c, d, e); });
}

// Only the pointer to the source is captured, with no ownership, so the source has to live until
// the notices posted to other threads have arrived. On a stop it is not used.
void RoomStateNotifyInstanceImpl::notifySnapletChange(bool start, ICaptureExtendVideoSource* source)
{
    if (start) {
        Notify([source](IRoomNotifyObserver* o) { o->onUserWillStartSnaplet(source); });
    } else {
        Notify([](IRoomNotifyObserver* o) { o->onUserWillStopSnaplet(); });
    }
}

void RoomStateNotifyInstanceImpl::notifyVirtualBkEnableStatus(const std::string& a, const std::string& b)
{
    Notify([a, b](IRoomNotifyObserver* o) { o->onVirtualBkEnableStatus(a, b); });
}

void RoomStateNotifyInstanceImpl::notifyTranslateWhiteList(const QList<std::string>& list)
{
    Notify([list](IRoomNotifyObserver* o) { o->onTranslateWhiteListChanged(list); });
}

void RoomStateNotifyInstanceImpl::notifyEmotionType(int type)
{
    Notify([type](IRoomNotifyObserver* o) { o->onEmotionType(type); });
}

void RoomStateNotifyInstanceImpl::notifyRemoteStreamMissing(quint64 uid)
{
    Notify([uid](IRoomNotifyObserver* o) { o->onRemoteStreamMissing(uid); });
}

void RoomStateNotifyInstanceImpl::notifyTeachingRefreshVisible(const std::string& a, const std::string& b,
                                                               const std::string& c)
{
    Notify([a, b, c](IRoomNotifyObserver* o) { o->onTeachingRefreshVisible(a, b, c); });
}
