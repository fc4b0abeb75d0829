#pragma once

#include "mainframe/ClassClosing.h"

#include <QObject>
#include <functional>
#include <memory>

// Where the program goes once the open class has ended or its close timed
// out, by what the class is being closed for (ClassClosing, shared with the
// window whose closes say it).
//
// Threads: GUI thread only.
class ClassCloseRoute : public QObject
{
    Q_OBJECT
public:
    using Next = ClassClosing::Next;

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
    // null connects nothing. A null closing is one of the route's own.
    ClassCloseRoute(QObject* roomSignals, Actions actions, std::shared_ptr<ClassClosing> closing,
                    QObject* parent = nullptr);

    Next Pending() const { return m_closing->Pending(); }
    void Expect(Next next) { m_closing->Expect(next); }

public slots:
    void OnRoomEnded();
    void OnCloseTimedOut();

private:
    Actions m_actions;
    std::shared_ptr<ClassClosing> m_closing;
};
