#pragma once

#include <QObject>
#include <functional>

// Where the program goes once the open class has ended or its close timed out.
//
// Threads: GUI thread only.
class ClassCloseRoute : public QObject
{
    Q_OBJECT
public:
    // What the class is being closed for.
    enum class Next
    {
        // Nothing pending: back to the timetable.
        Timetable = 1,
        SignOut,
        // The caption's close is being decided: the room's end only logs.
        CaptionClose,
        ProgramEnd,
    };

    // Every hook may be empty.
    struct Actions
    {
        std::function<void()> refreshTimetable;
        std::function<void()> logoutServer;
        std::function<void()> closeWindow;
        // The program is ending and its class never reported its end.
        std::function<void()> programEndTimedOut;
        // The class ended and the timetable stays (no sign-out, no program end).
        std::function<void()> classEnded;
    };

    // roomSignals raises DestoryClassRoomSignal() and SignalCloseRoomTimeout();
    // null connects nothing.
    ClassCloseRoute(QObject* roomSignals, Actions actions, QObject* parent = nullptr);

    Next Pending() const { return m_next; }
    void Expect(Next next) { m_next = next; }

public slots:
    void OnRoomEnded();
    void OnCloseTimedOut();

private:
    Actions m_actions;
    Next m_next = Next::Timetable;
};
