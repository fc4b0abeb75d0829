/*
 * Builds the five jobs around one window and joins them through small hooks. The order matters:
 * the availability presenter comes first because the class-close route and the probes capture a
 * plain pointer to it, and the sign-in comes last because it takes references to the probes and
 * the presenter. Many hooks also hold the window by plain pointer, so the window has to outlive
 * this object.
 */
#include "mainframe/WindowJobs.h"

#include "common/MainCommonBridge.h"
#include "mainframe/MainFrame.h"
#include "mainframe/MainFrameServices.h"

#include <QAction>
#include <QPointer>

namespace {

// The hook holds its own share of the room holder, so it can be called as long as it exists. With
// no holder it answers false.
std::function<bool()> InClass(const std::shared_ptr<IRoomHolder>& room)
{
    return [room]() { return room && room->HasRoomController(); };
}

} // namespace

WindowJobs::WindowJobs(MainFrame& frame, const MainFrameParts& parts)
{
    MainFrame* window = &frame;
    // One services object is shared by the probes and the sign-in; a default one is made only when
    // the parts bring none.
    const std::shared_ptr<MainFrameServices> services =
        parts.services ? parts.services : std::make_shared<MainFrameServices>();

    AvailabilityPresenter::Window panelWindow;
    panelWindow.widget = window;
    panelWindow.clearOfTopPx = MainFrame::kCaptionHeight;
    panelWindow.inClass = InClass(parts.room);
    // The probes don't exist yet, so the hook looks up m_probes at each call and answers 0 until
    // they are made. It captures this, which stays valid because the class can't be copied or
    // moved.
    panelWindow.deviceScore = [this]() { return m_probes ? m_probes->DeviceScore() : 0; };
    m_availability = std::make_unique<AvailabilityPresenter>(panelWindow);
    AvailabilityPresenter* availability = m_availability.get();
    // The classic check's end: the availability panel it held back shows
    // once the check's opener is done.
    QObject::connect(
        MainCommonBridge::GetInstance(), &MainCommonBridge::UpdateDeviceSettingStatusSignal, availability,
        [availability](bool) { availability->OnClassicCheckEnded(); }, Qt::QueuedConnection);
    // The presenter is the connection's context object, so the connection ends with it and the
    // captured pointer is never used after that.
    QObject::connect(frame.ContentStack(), &ContentStackBase::emitPlayVideoFinish, availability,
                     [availability]() { availability->OnPlayVideoFinish(); });

    m_player = std::make_unique<PlayerMessages>(
        PlayerMessages::Effects{parts.room, parts.eventLog, [window]() { window->activateWindow(); },
                                [window]() { return window->IsClosing(); }});

    ClassCloseRoute::Actions actions;
    actions.refreshTimetable = [window]() { window->RefreshOutClassPage(); };
    actions.logoutServer = parts.logoutServer;
    actions.closeWindow = [window]() { window->close(); };
    // A stop from the system must end the program even when the room
    // never reports its end.
    actions.programEndTimedOut = [window]() {
        // When the close wasn't asked for by the system, a timeout does nothing here and the
        // window stays open.
        if (window->IsStoppedBySystem()) {
            window->ForceClose();
        }
    };
    actions.classEnded = [availability]() { availability->OnClassEnded(); };
    m_classClose = std::make_unique<ClassCloseRoute>(parts.room ? parts.room->RoomSignals() : nullptr,
                                                     actions, frame.Closing());

    StartupProbes::Window probeWindow;
    probeWindow.inClass = InClass(parts.room);
    // Held through QPointer, which turns null when the caption bar is destroyed; a late call then
    // does nothing.
    probeWindow.setBeautyVisible = [caption = QPointer<CaptionBarBase>(frame.CaptionBar())](bool visible) {
        if (caption) {
            caption->SetBeautyVisible(visible);
        }
    };
    probeWindow.showAccess = [availability](const devicerules::Access& access, bool accentSwitch) {
        availability->ShowAccess(access, accentSwitch);
    };
    probeWindow.tellMonitor = parts.tellMonitor;
    // Made without a parent, so the unique_ptr is the only owner and the destructor below decides
    // when it ends.
    m_probes = std::make_unique<StartupProbes>(services, probeWindow);

    SignInFlow::Window signInWindow;
    signInWindow.widget = window;
    signInWindow.caption = frame.CaptionBar();
    signInWindow.content = frame.ContentStack();
    signInWindow.room = parts.room;
    signInWindow.logoutServer = parts.logoutServer;
    signInWindow.ask = parts.ask;
    signInWindow.trayMenu = [window](bool signedIn) { window->UpdateTrayMenu(signedIn); };
    signInWindow.toast = [window](const QString& text, int timeMs) { window->OnShowToastSlot(text, timeMs); };
    signInWindow.closeClassForSignOut = [closing = frame.Closing()]() {
        closing->Expect(ClassClosing::Next::SignOut);
    };
    m_signIn = std::make_unique<SignInFlow>(services, *m_probes, *m_availability, signInWindow);
    QObject::connect(frame.SwitchAccountAction(), &QAction::triggered, m_signIn.get(),
                     &SignInFlow::OnSwitchUser);
}

WindowJobs::~WindowJobs()
{
    // Users go before what they use: the sign-in refers to the probes and the presenter, while the
    // probes and the class-close route point at the presenter, which therefore goes last. reset()
    // clears the pointer before it deletes, so a deviceScore call made while the probes are ending
    // gets 0.
    m_signIn.reset();
    m_probes.reset();
    m_player.reset();
    m_classClose.reset();
    m_availability.reset();
}
