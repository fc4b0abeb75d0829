#pragma once

// What the open class is being closed for. The window's closes say it, a
// sign-out's question says it, and the route that acts on the class's end
// (ClassCloseRoute) reads and resets it. The window and the route each hold
// a share of it, so neither holds the other, and either may end first.
//
// Threads: GUI thread only.
class ClassClosing
{
public:
    enum class Next
    {
        // Nothing pending: back to the timetable.
        Timetable = 1,
        SignOut,
        // The caption's close is being decided: the room's end only logs.
        CaptionClose,
        ProgramEnd,
    };

    Next Pending() const { return m_next; }
    void Expect(Next next) { m_next = next; }

private:
    Next m_next = Next::Timetable;
};
