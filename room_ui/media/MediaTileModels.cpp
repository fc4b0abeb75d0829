/*
 * Links a room's models and views to its media tiles and to the mask shown during an engine
 * switch. The media model finds its tile by widget name, initialises it, and from then on forwards
 * mirror, video mode and zoom requests to the tile's manager. The mask model turns the start and
 * end of a switch into show and hide calls on its view. The view owns the mask and a watchdog
 * timer that takes the mask away if the end is never reported. Bus events arrive only between
 * RegisterObserver and UnRegisterObserver.
 */
#include "room_ui/MediaTileModels.h"

#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "common/MainCommonBridge.h"
#include "log/LogManager.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomWidgets.h"
#include "room_ui/VideoWindow.h"

#include <QTimer>

namespace {

constexpr long kVideoModeKey = 41;

const BusSubscription kMediaRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
};

const BusSubscription kMaskRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitching),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
};

// The role style a signalling uid carries in its top byte.
} // namespace

// ------------------------------------------------------------------- media

ModelMediaBase::ModelMediaBase(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : RoomModelDelegate(context), m_mediaWindowName(std::move(mediaWindowName)), m_uid(uid)
{
}

ModelMediaBase::~ModelMediaBase() = default;

QZWindowHandle ModelMediaBase::GetMediaHWND() const
{
    return m_mediaManager ? m_mediaManager->VideoControl().GetVideoHWND() : 0;
}

void ModelMediaBase::InitModel()
{
    const QWidget* room = GetRoomWidget();
    // The search goes through all descendants of the room widget and needs the exact object name.
    // If nothing matches, the manager stays unset, which the handlers below check for.
    auto* tile = room ? room->findChild<MediaWindow*>(m_mediaWindowName) : nullptr;
    if (!tile) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no media window %1").arg(m_mediaWindowName));
        return;
    }
    // The tile is initialised first, and only then asked for the manager that everything else here
    // uses.
    tile->InitMedia(GetRoomContext(), m_uid, m_toolBarStyle);
    m_mediaManager = tile->GetMediaManager();
    MainCommonBridge* bridge = MainCommonBridge::GetInstance();
    connect(bridge, &MainCommonBridge::ChangeMirrorModeSignal, this, &ModelMediaBase::OnChangeMirrorMode);
    // A direct connection runs the slot inside the emit, in the emitting thread, so the zoom
    // signals have gone out before the sender continues.
    connect(bridge, &MainCommonBridge::SignalSetTeacherBigVideoStatus, this,
            &ModelMediaBase::OnTeacherBigVideoStatus, Qt::DirectConnection);
}

void ModelMediaBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kMediaRows, connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelMediaBase::RegisterObserver()
{
    RegisterBroadcastSignal(true);
}

void ModelMediaBase::UnRegisterObserver()
{
    RegisterBroadcastSignal(false);
}

void ModelMediaBase::RegisterUserDataHandle()
{
    RegisterUserDataKey(kVideoModeKey);
}

void ModelMediaBase::OnUserDefineDataNotify(quint64, quint64, long dataType, QString text)
{
    // Other data types can arrive here too and are ignored.
    if (dataType != kVideoModeKey) {
        return;
    }
    if (!m_mediaManager) {
        return;
    }
    // The match is exact and case-sensitive: "audio" switches the video off, while "Audio" changes
    // nothing and is logged, cut to 64 characters.
    if (text == QLatin1String("audio")) {
        m_mediaManager->VideoControl().SetVideoShow(false);
    } else if (text == QLatin1String("video")) {
        m_mediaManager->VideoControl().SetVideoShow(true);
    } else {
        QZ_LOG(LogLevel::Warning, QStringLiteral("unknown video mode \"%1\" ignored").arg(text.left(64)));
    }
}

void ModelMediaBase::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType engine, unsigned long error)
{
    // A switch that fails has left the engine before: without one, this
    // member is neither seen nor heard, and its own tile says why.
    auto* tile = qobject_cast<MediaManager*>(m_mediaManager.data());
    // The cast gives null for a manager of another class. Other members' tiles are left alone, as
    // the failure concerns only the signed-in user's engine.
    if (tile && tile->IsOwnTile()) {
        if (VideoWindow* video = tile->GetVideoWindowObject()) {
            // Also runs on success, where error 0 clears a notice left by an earlier failed
            // switch.
            video->SetNoEngine(error != 0);
        }
    }
    if (error == 0) {
        RestoreMediaAfterSwitch(engine);
    }
}

void ModelMediaBase::OnChangeMirrorMode(bool enable)
{
    if (m_mediaManager) {
        m_mediaManager->VideoControl().ChangeMirrorMode(enable);
    }
}

void ModelMediaBase::OnTeacherBigVideoStatus(const bool& status)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("status:%1").arg(status));
    if (!m_mediaManager) {
        return;
    }
    // The signals are emitted on the manager's behalf, so its listeners do the zooming and this
    // model changes no window itself.
    if (status) {
        emit m_mediaManager->signalQzpToZoomInVideo();
    } else {
        emit m_mediaManager->signalQzpToRestoreVideo();
    }
}

ViewMediaBase::ViewMediaBase(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : RoomViewDelegate(context), m_uid(uid), m_mediaWindowName(std::move(mediaWindowName))
{
}

// -------------------------------------------------------------------- mask

ModelMaskBase::ModelMaskBase(const RoomContext* context) : RoomModelDelegate(context) {}

ModelMaskBase::~ModelMaskBase() = default;

void ModelMaskBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kMaskRows, connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelMaskBase::RegisterObserver()
{
    RegisterBroadcastSignal(true);
}

void ModelMaskBase::UnRegisterObserver()
{
    RegisterBroadcastSignal(false);
}

void ModelMaskBase::ShowMaskWidget(bool show)
{
    // The cast gives null when there is no view or it is not a mask view, and the request is then
    // dropped.
    if (auto* view = dynamic_cast<ViewMaskBase*>(GetRoomView().get())) {
        view->ShowMaskWnd(show);
    }
}

void ModelMaskBase::OnAVSDKSwitching(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    ShowMaskWidget(true);
}

void ModelMaskBase::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    // The error code is not looked at: a failed switch removes the mask as well, so the room stays
    // usable.
    ShowMaskWidget(false);
}

ViewMaskBase::ViewMaskBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewMaskBase::~ViewMaskBase()
{
    // The timer is created without a parent, so nothing else deletes it. Deleting null is allowed,
    // which covers a view that never showed a mask.
    delete m_watchdog;
    delete m_maskWindow.data();
}

void ViewMaskBase::DestroyMaskWnd()
{
    delete m_maskWindow.data();
    m_maskWindow = nullptr;
}

void ViewMaskBase::ShowMaskWnd(bool show)
{
    // The room widget is the room's own window; the mask and the focus are
    // put on it.
    auto* room = RoomWindowParent();
    // Hiding does not depend on m_shown, so it also stops a watchdog that was started when no room
    // widget was there to carry a mask.
    if (!show) {
        if (m_watchdog && m_watchdog->isActive()) {
            m_watchdog->stop();
        }
        DestroyMaskWnd();
        if (room) {
            room->setFocus();
        }
        m_shown = false;
        return;
    }
    // A repeated show returns before the timer is restarted, so the time limit counts from the
    // first successful show.
    if (m_shown) {
        return;
    }
    // Restored before its geometry is read below, so the mask is sized to the normal window.
    if (room && room->isMinimized()) {
        room->showNormal();
    }
    if (!m_watchdog) {
        m_watchdog = new QTimer();
        connect(m_watchdog, &QTimer::timeout, this, &ViewMaskBase::slotMonitorMaskWndTimeOut);
    }
    // Started before the mask is created, so a mask on screen has a running time limit behind it.
    m_watchdog->start(kWatchdogMs);
    if (!m_maskWindow && room) {
        m_maskWindow = new AVChangeMaskWnd(room);
    }
    if (m_maskWindow && room) {
        m_maskWindow->resize(room->geometry().size());
        m_maskWindow->move(room->geometry().topLeft());
        m_maskWindow->show();
        // Set only once a mask is really up; without a room widget, the next show request tries
        // again.
        m_shown = true;
    }
}

void ViewMaskBase::slotMonitorMaskWndTimeOut()
{
    // A QTimer repeats unless told otherwise, so it is stopped here before the mask is removed.
    if (m_watchdog && m_watchdog->isActive()) {
        m_watchdog->stop();
    }
    ShowMaskWnd(false);
}
