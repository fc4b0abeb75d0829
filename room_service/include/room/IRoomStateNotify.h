#pragma once

#include "room/QZRoomExport.h"

#include <QList>
#include <QSharedPointer>
#include <string>

struct SLiveStreamConfig;
class ICaptureExtendVideoSource;

// An observer of the room state hub; every operation has an empty body, so
// an observer overrides only what it needs. Callbacks arrive on the thread
// that added the observer when it runs an event loop (a notice from another
// thread is posted there), else on the notifier's.
class QZROOM_API IRoomNotifyObserver
{
public:
    virtual ~IRoomNotifyObserver() = default;
    virtual void onRecordMode(bool) {}
    virtual void onScreenSharingMostNumbers(const std::string&, const std::string&, const std::string&,
                                            const std::string&, const std::string&)
    {
    }
    virtual void onVirtualBkEnableStatus(const std::string&, const std::string&) {}
    virtual void onTeachingRefreshVisible(const std::string&, const std::string&, const std::string&) {}
    virtual void onUserEnterRoomAvRoom(QSharedPointer<SLiveStreamConfig>) {}
    virtual void onUserLeaveRoomAvRoom() {}
    virtual void onNotifyStartCaptureScreen(QSharedPointer<SLiveStreamConfig>) {}
    virtual void onNotifyStopCaptureScreen() {}
    virtual void onShowRecordTipsDialog() {}
    virtual void onUserWillStartSnaplet(ICaptureExtendVideoSource*) {}
    virtual void onUserWillStopSnaplet() {}
    virtual void onTranslateWhiteListChanged(const QList<std::string>&) {}
    virtual void onEmotionType(int) {}
    // No picture of the member has come for a while though the class has
    // the member and this side asked for it; the media side is re-syncing.
    virtual void onRemoteStreamMissing(quint64 /*uid*/) {}
};

// The process-wide room state hub. Any thread may notify. Observers are
// called in registration order, never under the hub's lock, so a callback
// may add, remove or notify. After removeNotifyObserver returns the
// observer is never called again and may be destroyed: on the observer's
// own thread it returns at once (its notices from elsewhere arrive there and
// find it gone); elsewhere it waits for a call of it in progress.
class QZROOM_API IRoomStateNotifyInstance
{
public:
    virtual ~IRoomStateNotifyInstance() = default;
    static QSharedPointer<IRoomStateNotifyInstance> instance();

    virtual void addNotifyObserver(IRoomNotifyObserver*) {}
    virtual void removeNotifyObserver(IRoomNotifyObserver*) {}
    virtual void notifyUserEnterRoomAvRoom(QSharedPointer<SLiveStreamConfig>) {}
    virtual void notifyUserLeaveRoomAvRoom() {}
    virtual void notifyStartCaptureScreen(QSharedPointer<SLiveStreamConfig>) {}
    virtual void notifyStopCaptureScreen() {}
    virtual void notifyShowRecordTipsDialog() {}
    virtual void notifyRecordMode(bool) {}
    virtual void notifyScreenSharingMostNumbers(const std::string&, const std::string&, const std::string&,
                                                const std::string&, const std::string&)
    {
    }
    virtual void notifySnapletChange(bool, ICaptureExtendVideoSource*) {}
    virtual void notifyVirtualBkEnableStatus(const std::string&, const std::string&) {}
    virtual void notifyTranslateWhiteList(const QList<std::string>&) {}
    virtual void notifyEmotionType(int) {}
    virtual void notifyRemoteStreamMissing(quint64) {}
    virtual void notifyTeachingRefreshVisible(const std::string&, const std::string&, const std::string&) {}
};
