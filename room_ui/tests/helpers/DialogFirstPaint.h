#pragma once

#include "room_ui/RoomDialogBase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

// Notes, from where it is installed on the application, the first paint
// inside a room dialog's own window: the windows that float beside it (the
// frames' top widgets, hidden pop-ups) paint on their own and are not the
// room's first picture.
class DialogFirstPaint : public QObject
{
public:
    DialogFirstPaint() { qApp->installEventFilter(this); }
    ~DialogFirstPaint() override { qApp->removeEventFilter(this); }

    bool painted = false;

    // Runs the loop until the paint came; false after timeoutMs without.
    bool Wait(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!painted && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return painted;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Paint && watched->isWidgetType()) {
            painted = qobject_cast<RoomDialogBase*>(static_cast<QWidget*>(watched)->window()) != nullptr;
        }
        return QObject::eventFilter(watched, event);
    }
};
