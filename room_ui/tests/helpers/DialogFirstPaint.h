#pragma once

#include "room_ui/RoomControllerBase.h"
#include "room_ui/RoomDialogBase.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>

// Notes, from where it is installed on the application, the first paint
// inside a room dialog's own window once the controller has set up every
// area, the late ones included (not the empty frame the show paints
// first), and the whole picture: that one and the repaints of the views made
// after it (the board and the chat), the room as a user enters it. The
// windows that float beside the dialog (the frames' top widgets, hidden
// pop-ups) paint on their own and are not the room's picture.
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
        QObject::connect(controller, &RoomControllerBase::LeftPartsMadeSignal, this, [this]() {
            if (leftPartsMs < 0) {
                leftPartsMs = double(m_clock.nsecsElapsed()) / 1e6;
                // The repaints the new views asked for are posted at low
                // priority: a low-priority event posted now comes after them.
                QCoreApplication::postEvent(this, new QEvent(kLatePictureEvent), Qt::LowEventPriority);
            }
        });
        qApp->installEventFilter(this);
    }
    ~DialogFirstPaint() override { qApp->removeEventFilter(this); }

    bool painted = false;
    // From the watch's start; negative until it came. paintedMs is the end
    // of that picture's pass: the first event after its paints, or the
    // loop's return when none came. What the loop did after the picture
    // (the parts left for later) is not in it.
    double areasReadyMs = -1;
    double paintedMs = -1;
    // Paints of the dialog before its areas were ready (the empty frame).
    int earlyPaints = 0;
    // When the views left for after the picture were made.
    double leftPartsMs = -1;
    // The end of the room's whole picture: the later of the first picture's
    // end and the end of the repaints that the views made after it asked
    // for (the board and the chat in their places).
    double wholePictureMs = -1;

    // Runs the loop until the paint came; false after timeoutMs without.
    bool Wait(int timeoutMs)
    {
        return testsupport::WaitFor(
            [this]() {
                if (m_inPicture) {
                    EndPicture();
                }
                return painted;
            },
            timeoutMs);
    }

    // Runs the loop until the parts left for later are made.
    bool WaitLeftParts(int timeoutMs)
    {
        return testsupport::WaitFor([this]() { return leftPartsMs >= 0; }, timeoutMs);
    }

    // Runs the loop until the whole picture is painted: the first picture
    // and the views made after it.
    bool WaitWholePicture(int timeoutMs)
    {
        return Wait(timeoutMs) && testsupport::WaitFor([this]() { return wholePictureMs >= 0; }, timeoutMs);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == kLatePictureEvent) {
            // Before the first picture (the views made on the time-out):
            // the whole picture ends with it.
            m_lateRepaintsMs = double(m_clock.nsecsElapsed()) / 1e6;
            if (painted) {
                wholePictureMs = std::max(paintedMs, m_lateRepaintsMs);
            }
            return true;
        }
        return QObject::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (painted) {
            return QObject::eventFilter(watched, event);
        }
        const bool paint = event->type() == QEvent::Paint;
        if (m_inPicture && !paint) {
            EndPicture();
        } else if (paint && watched->isWidgetType() &&
                   qobject_cast<RoomDialogBase*>(static_cast<QWidget*>(watched)->window()) != nullptr) {
            if (areasReadyMs < 0) {
                ++earlyPaints;
            } else {
                m_inPicture = true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr QEvent::Type kLatePictureEvent = QEvent::Type(QEvent::User + 4711);

    void EndPicture()
    {
        m_inPicture = false;
        painted = true;
        paintedMs = double(m_clock.nsecsElapsed()) / 1e6;
        if (m_lateRepaintsMs >= 0) {
            wholePictureMs = paintedMs;
        }
    }

    QElapsedTimer m_clock;
    bool m_inPicture = false;
    double m_lateRepaintsMs = -1;
};
