#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

class IRoomHolder;

// What a teacher's class does when the courseware player says it started or stopped.
//
// Threads: GUI thread only.
class PlayerMessages
{
public:
    // Every hook may be empty.
    struct Effects
    {
        // The holder of the open class.
        std::shared_ptr<IRoomHolder> room;
        std::function<void(int event, int action, quint64 operatorUid, quint64 courseId, int courseStyle)>
            eventLog;
        // Brings the main window to the front.
        std::function<void()> activateWindow;
        // The main window is closing: the messages are ignored.
        std::function<bool()> closing;
    };

    explicit PlayerMessages(Effects effects);

    void OnPlayerMessage(bool started);

private:
    Effects m_effects;
};
