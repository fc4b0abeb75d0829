#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace BrowserCall {
class BrowserCallClient;
}

// Where a launch payload goes: the program's own (its start's link) and one
// a second start hands over both reach the browser-call client, which holds
// a request until somebody signs in. A start without a link is no request:
// nothing is held and nobody is told of a damaged link. A handed-over
// payload brings the main window to the front; while the window closes it
// is ignored.
//
// Threads: GUI thread only.
class LaunchPayloads
{
public:
    // What it acts through in the main window.
    struct Window
    {
        // Shows the window and makes it the active one.
        std::function<void()> toFront;
        // True while the window closes for good.
        std::function<bool()> closing;
    };

    explicit LaunchPayloads(Window window);
    ~LaunchPayloads();
    LaunchPayloads(const LaunchPayloads&) = delete;
    LaunchPayloads& operator=(const LaunchPayloads&) = delete;

    // The program's own payload, before its window shows.
    void Take(const QString& payload);
    // A second start's payload (the hand-over's content message).
    void HandOver(const QString& payload);
    // A sign-in reached the held requests' step.
    void ReplayHeld();

    BrowserCall::BrowserCallClient& Client() const { return *m_client; }

private:
    Window m_window;
    std::unique_ptr<BrowserCall::BrowserCallClient> m_client;
};
