#pragma once

#include "room_ui/RoomControllerBase.h"
#include "room_ui/RoomDialogBase.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

// Notes, from where it is installed on the application, the first paint
// inside a room dialog's own window once the controller has set up every
// area, the late ones included: the room as a user enters it, not the empty
// frame the show paints first. The windows that float beside the dialog
// (the frames' top widgets, hidden pop-ups) paint on their own and are not
// the room's picture.
class DialogFirstPaint : public QObject
{
public:
    explicit DialogFirstPaint(RoomControllerBase* controller)
    {
        m_clock.start();
        QObject::connect(controller, &RoomControllerBase::AreasReadySignal, this, [this]() {
            if (areasReadyMs < 0) {
                areasReadyMs = double(m_clock.nsecsElapsed()) / 1e6;
            }
        });
        qApp->installEventFilter(this);
    }
    ~DialogFirstPaint() override { qApp->removeEventFilter(this); }

    bool painted = false;
    // From the watch's start; negative until it came.
    double areasReadyMs = -1;
    double paintedMs = -1;
    // Paints of the dialog before its areas were ready (the empty frame).
    int earlyPaints = 0;

    // Runs the loop until the paint came; false after timeoutMs without.
    bool Wait(int timeoutMs)
    {
        return testsupport::WaitFor([this]() { return painted; }, timeoutMs);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Paint && watched->isWidgetType() &&
            qobject_cast<RoomDialogBase*>(static_cast<QWidget*>(watched)->window()) != nullptr) {
            if (areasReadyMs < 0) {
                ++earlyPaints;
            } else {
                painted = true;
                paintedMs = double(m_clock.nsecsElapsed()) / 1e6;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_clock;
};
