#pragma once

#include "room/IRoomStateNotify.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The hub behind IRoomStateNotifyInstance. A notification takes a snapshot
// of the observers under the lock and calls each one without it, skipping
// those removed meanwhile; calls in progress are counted so that a removal
// can wait for them.
class RoomStateNotifyInstanceImpl : public IRoomStateNotifyInstance
{
public:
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
    void notifyTeachingRefreshVisible(const std::string& a, const std::string& b,
                                      const std::string& c) override;

    bool HasObserver(IRoomNotifyObserver* observer);

private:
    struct Call
    {
        IRoomNotifyObserver* observer;
        std::thread::id thread;
    };
    void Notify(const std::function<void(IRoomNotifyObserver*)>& call);
    bool IsRegistered(IRoomNotifyObserver* observer) const;

    std::mutex m_lock;
    std::condition_variable m_callEnded;
    std::vector<IRoomNotifyObserver*> m_observers;
    std::vector<Call> m_calls;
};
