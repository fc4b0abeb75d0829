#pragma once

#include "room/IRoomStateNotify.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The hub behind IRoomStateNotifyInstance. A notification takes a snapshot
// of the observers under the lock and calls each one without it, skipping
// those removed meanwhile. An observer added on a thread that runs an event
// loop (the interface's, a worker's) is called there only: a notice from
// another thread is posted to it and checks, as it arrives, the token its
// removal clears on that same thread. Its removal there so never waits for
// another thread. An observer of a thread without a loop is called on the
// notifier's; calls in progress are counted so that a removal can wait for
// them.
class RoomStateNotifyInstanceImpl : public IRoomStateNotifyInstance
{
public:
    ~RoomStateNotifyInstanceImpl() override;
    void addNotifyObserver(IRoomNotifyObserver* observer) override;
    void removeNotifyObserver(IRoomNotifyObserver* observer) override;
    void notifyUserEnterRoomAvRoom(QSharedPointer<SLiveStreamConfig> config) override;
    void notifyUserLeaveRoomAvRoom() override;
    void notifyStartCaptureScreen(QSharedPointer<SLiveStreamConfig> config) override;
    void notifyStopCaptureScreen() override;
    void notifyShowRecordTipsDialog() override;
    void notifyRecordMode(bool on) override;
    void notifyScreenSharingMostNumbers(const std::string& a, const std::string& b, const std::string& c,
                                        const std::string& d, const std::string& e) override;
    void notifySnapletChange(bool start, ICaptureExtendVideoSource* source) override;
    void notifyVirtualBkEnableStatus(const std::string& a, const std::string& b) override;
    void notifyTranslateWhiteList(const QList<std::string>& list) override;
    void notifyEmotionType(int type) override;
    void notifyRemoteStreamMissing(quint64 uid) override;
    void notifyTeachingRefreshVisible(const std::string& a, const std::string& b,
                                      const std::string& c) override;

    bool HasObserver(IRoomNotifyObserver* observer);

private:
    using ObserverCall = std::function<void(IRoomNotifyObserver*)>;
    struct Token
    {
        // Cleared under m_lock; a posted notice reads it first, so that one
        // arriving after the hub went touches nothing.
        std::atomic<bool> registered{true};
        // On the adding thread when it runs an event loop, else null.
        QObject* context = nullptr;
    };
    struct Entry
    {
        IRoomNotifyObserver* observer;
        std::shared_ptr<Token> token;
    };
    struct Call
    {
        IRoomNotifyObserver* observer;
        std::thread::id thread;
    };
    void Notify(const ObserverCall& call);
    // Calls the observer here unless its token was cleared.
    void Deliver(const Entry& entry, const ObserverCall& call);
    std::vector<Entry>::iterator Find(IRoomNotifyObserver* observer);
    static void Release(Token& token);

    std::mutex m_lock;
    std::condition_variable m_callEnded;
    std::vector<Entry> m_observers;
    std::vector<Call> m_calls;
};
