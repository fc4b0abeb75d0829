/*
 * Carries out what was planned for the end of a class. Both slots, one for a reported end and one
 * for a close that timed out, read the shared ClassClosing and run the matching hook. A sign-out
 * is used up by either slot, while a program end stays pending through both.
 */
#include "mainframe/ClassCloseRoute.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"

namespace {

void Run(const std::function<void()>& action)
{
    // Calling an empty std::function throws, so a hook left unset is skipped here.
    if (action) {
        action();
    }
}

} // namespace

ClassCloseRoute::ClassCloseRoute(QObject* roomSignals, Actions actions, std::shared_ptr<ClassClosing> closing,
                                 QObject* parent)
    : QObject(parent), m_actions(std::move(actions)),
      m_closing(closing ? std::move(closing) : std::make_shared<ClassClosing>())
{
    // The signals are matched by name at run time, so their spelling here must be exactly that of
    // the sender.
    if (roomSignals != nullptr) {
        connect(roomSignals, SIGNAL(DestoryClassRoomSignal()), this, SLOT(OnRoomEnded()));
        connect(roomSignals, SIGNAL(SignalCloseRoomTimeout()), this, SLOT(OnCloseTimedOut()));
    }
}

void ClassCloseRoute::OnRoomEnded()
{
    // The room is still there while this runs: what waits for the class
    // learns of its end here.
    if (m_closing->Pending() == Next::Timetable || m_closing->Pending() == Next::CaptionClose) {
        Run(m_actions.classEnded);
    }
    switch (m_closing->Pending()) {
    case Next::CaptionClose:
        QZ_LOG(LogLevel::Info, QStringLiteral("b_close_room_status_ = 3"));
        break;
    case Next::ProgramEnd:
        QZ_LOG(LogLevel::Info, QStringLiteral("b_close_room_status_ = 0"));
        Run(m_actions.closeWindow);
        break;
    case Next::SignOut:
        QZ_LOG(LogLevel::Info, QStringLiteral("b_close_room_status_ = 2"));
        Run(m_actions.logoutServer);
        // Used up: a second room end would otherwise log out again. The check below then reads
        // Timetable, so a sign-out logs the slot line too.
        m_closing->Expect(Next::Timetable);
        break;
    case Next::Timetable:
        Run(m_actions.refreshTimetable);
        break;
    }
    if (m_closing->Pending() != Next::CaptionClose) {
        QZ_LOG(LogLevel::Info, QStringLiteral("MainFrame::OnDestoryClassRoomSlot"));
    }
    DataProvider::GetInstance()->SetBrowserCallClient(false);
}

void ClassCloseRoute::OnCloseTimedOut()
{
    switch (m_closing->Pending()) {
    case Next::ProgramEnd:
        QZ_LOG(LogLevel::Info, QStringLiteral("close room app timeout!"));
        Run(m_actions.programEndTimedOut);
        // Leaves before the reset below, so a room end that still arrives late finds ProgramEnd
        // and closes the window.
        return;
    case Next::SignOut:
        QZ_LOG(LogLevel::Info, QStringLiteral("close room timeout, LogoutQZServer"));
        Run(m_actions.logoutServer);
        break;
    case Next::Timetable:
    case Next::CaptionClose:
        QZ_LOG(LogLevel::Info, QStringLiteral("close room timeout, OnRefreshSlot"));
        Run(m_actions.refreshTimetable);
        break;
    }
    // A caption close ends here as well: after a timeout its pending state is dropped, whereas a
    // reported room end leaves it set.
    m_closing->Expect(Next::Timetable);
}
