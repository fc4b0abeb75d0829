#include "RoomStateNotifyInstanceImpl.h"

#include <algorithm>

QSharedPointer<IRoomStateNotifyInstance> IRoomStateNotifyInstance::instance()
{
    static QSharedPointer<IRoomStateNotifyInstance> hub(new RoomStateNotifyInstanceImpl);
    return hub;
}

bool RoomStateNotifyInstanceImpl::IsRegistered(IRoomNotifyObserver* observer) const
{
    return std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
}

bool RoomStateNotifyInstanceImpl::HasObserver(IRoomNotifyObserver* observer)
{
    std::lock_guard<std::mutex> g(m_lock);
    return IsRegistered(observer);
}

void RoomStateNotifyInstanceImpl::addNotifyObserver(IRoomNotifyObserver* observer)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!IsRegistered(observer)) {
        m_observers.push_back(observer);
    }
}

void RoomStateNotifyInstanceImpl::removeNotifyObserver(IRoomNotifyObserver* observer)
{
    std::unique_lock<std::mutex> g(m_lock);
    auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it == m_observers.end()) {
        return;
    }
    m_observers.erase(it);
    // A call of this observer on our own thread is the one we are inside of;
    // waiting for it would never end.
    const std::thread::id self = std::this_thread::get_id();
    m_callEnded.wait(g, [&] {
        return std::none_of(m_calls.begin(), m_calls.end(),
                            [&](const Call& c) { return c.observer == observer && c.thread != self; });
    });
}

void RoomStateNotifyInstanceImpl::Notify(const std::function<void(IRoomNotifyObserver*)>& call)
{
    std::vector<IRoomNotifyObserver*> snapshot;
    {
        std::lock_guard<std::mutex> g(m_lock);
        snapshot = m_observers;
    }
    const std::thread::id self = std::this_thread::get_id();
    for (IRoomNotifyObserver* observer : snapshot) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (observer == nullptr || !IsRegistered(observer)) {
                continue;
            }
            m_calls.push_back({observer, self});
        }
        call(observer);
        {
            std::lock_guard<std::mutex> g(m_lock);
            auto it = std::find_if(m_calls.begin(), m_calls.end(),
                                   [&](const Call& c) { return c.observer == observer && c.thread == self; });
            m_calls.erase(it);
        }
        m_callEnded.notify_all();
    }
}

void RoomStateNotifyInstanceImpl::notifyUserEnterRoomAvRoom(QSharedPointer<SLiveStreamConfig> config)
{
    Notify([&](IRoomNotifyObserver* o) { o->onUserEnterRoomAvRoom(config); });
}

void RoomStateNotifyInstanceImpl::notifyUserLeaveRoomAvRoom()
{
    Notify([](IRoomNotifyObserver* o) { o->onUserLeaveRoomAvRoom(); });
}

void RoomStateNotifyInstanceImpl::notifyStartCaptureScreen(QSharedPointer<SLiveStreamConfig> config)
{
    Notify([&](IRoomNotifyObserver* o) { o->onNotifyStartCaptureScreen(config); });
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
    Notify([&](IRoomNotifyObserver* o) { o->onRecordMode(on); });
}

void RoomStateNotifyInstanceImpl::notifyScreenSharingMostNumbers(const std::string& a, const std::string& b,
                                                                 const std::string& c, const std::string& d,
                                                                 const std::string& e)
{
    Notify([&](IRoomNotifyObserver* o) { o->onScreenSharingMostNumbers(a, b, c, d, e); });
}

void RoomStateNotifyInstanceImpl::notifySnapletChange(bool start, ICaptureExtendVideoSource* source)
{
    if (start) {
        Notify([&](IRoomNotifyObserver* o) { o->onUserWillStartSnaplet(source); });
    } else {
        Notify([](IRoomNotifyObserver* o) { o->onUserWillStopSnaplet(); });
    }
}

void RoomStateNotifyInstanceImpl::notifyVirtualBkEnableStatus(const std::string& a, const std::string& b)
{
    Notify([&](IRoomNotifyObserver* o) { o->onVirtualBkEnableStatus(a, b); });
}

void RoomStateNotifyInstanceImpl::notifyTranslateWhiteList(const QList<std::string>& list)
{
    Notify([&](IRoomNotifyObserver* o) { o->onTranslateWhiteListChanged(list); });
}

void RoomStateNotifyInstanceImpl::notifyEmotionType(int type)
{
    Notify([&](IRoomNotifyObserver* o) { o->onEmotionType(type); });
}

void RoomStateNotifyInstanceImpl::notifyTeachingRefreshVisible(const std::string& a, const std::string& b,
                                                               const std::string& c)
{
    Notify([&](IRoomNotifyObserver* o) { o->onTeachingRefreshVisible(a, b, c); });
}
