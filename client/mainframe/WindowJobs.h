#pragma once

#include "mainframe/AvailabilityPresenter.h"
#include "mainframe/ClassCloseRoute.h"
#include "mainframe/PlayerMessages.h"
#include "mainframe/SignInFlow.h"
#include "mainframe/StartupProbes.h"

#include <memory>

class MainFrame;
struct MainFrameParts;

// The jobs that act on the main window's parts, made by whoever owns the
// window (the session, a test) and ended before it: the sign-in states
// (SignIn()), the probes a sign-in sets going (Probes()), the availability
// panel (Availability()), what follows a class's end (ClassClose()) and the
// courseware player's messages (Player()). Each is handed only the hooks of
// the window it acts through; this class wires them and does nothing else,
// so a window built alone is only the window.
//
// Threads: GUI thread only.
class WindowJobs
{
public:
    // parts are the ones the window was built with: the jobs share its room
    // holder and question, and take the sign-out, the event log, the
    // monitor's hook and the services from them.
    WindowJobs(MainFrame& frame, const MainFrameParts& parts);
    // The sign-in first, then the probes: a helper still starting would
    // report its failure to jobs half gone.
    ~WindowJobs();
    WindowJobs(const WindowJobs&) = delete;
    WindowJobs& operator=(const WindowJobs&) = delete;

    SignInFlow& SignIn() const { return *m_signIn; }
    StartupProbes& Probes() const { return *m_probes; }
    AvailabilityPresenter& Availability() const { return *m_availability; }
    ClassCloseRoute& ClassClose() const { return *m_classClose; }
    PlayerMessages& Player() const { return *m_player; }

private:
    // Declared in the order they are made; they end in the reverse one.
    std::unique_ptr<AvailabilityPresenter> m_availability;
    std::unique_ptr<PlayerMessages> m_player;
    std::unique_ptr<ClassCloseRoute> m_classClose;
    std::unique_ptr<StartupProbes> m_probes;
    std::unique_ptr<SignInFlow> m_signIn;
};
