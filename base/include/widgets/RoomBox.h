#pragma once

// Modal boxes shown from room code. A modal box runs a nested event loop; a
// class end, a kick or a sign-out arriving meanwhile tears the room down
// inside it, and the slot that showed the box would go on in freed
// objects. Every box runs through this one guard: RunRoomBox for a box made
// for it, which it owns, or RunRoomDialog for a dialog its caller keeps.
// The guard knows each box by its widget from the start, answers Gone when the
// box's owner or the room went, or the room began closing, while the box
// was up: the caller then returns at once and touches nothing of its own
// (not `this`, no member, no captured pointer).
//
// The room controller calls BeginRoomClosing before it tears a room down
// and EndRoomClosing after: every open box ends at once, and a box asked
// for while the room closes is not shown (Gone).
//
// Threads: GUI thread only; elsewhere a box is refused with a log line
// (Gone), in release builds too.

#include "common/QZExport.h"

#include <QObject>
#include <functional>
#include <vector>

class QDialog;
class QObject;
class QWidget;

struct RoomBoxAnswer
{
    int button = 0; // the box's own answer (its button, or the dialog's result)
    bool gone = false;
    bool Gone() const { return gone; }
};

// Runs box (made for this call, not yet shown) modally and deletes it when
// its loop is over, whatever ended it; the answer's button is exec()'s
// result (a mask box's button). owner is the object whose code shows it.
QZ_API RoomBoxAnswer RunRoomBox(const QObject* owner, QDialog* box);
// Runs dialog->exec(); the dialog stays the caller's (or its parent's). The
// dialog is rejected when its owner goes while it is up.
QZ_API RoomBoxAnswer RunRoomDialog(const QObject* owner, QDialog* dialog);
// The one nested loop of a box that is no QDialog (a framed dialog's
// content): box is up until the loop is ended through the quit function
// handed to setQuit (its close), or its owner, the box or one of endsWith
// goes, or the room begins closing. setQuit gets an empty function when
// the loop is over.
QZ_API RoomBoxAnswer RunRoomWidget(const QObject* owner, QWidget* box,
                                   const std::vector<const QObject*>& endsWith,
                                   const std::function<void(std::function<void()>)>& setQuit);

// The one modality of a box: modal to the window it is opened over, never
// to the whole program. An application-modal box blocks every other window
// of the program, the tray icon's among them, so the tray menu would not
// open while the box is up. A box with no parent widget is made modal to
// over's window (its transient parent, so the window manager keeps it
// above that window), or with none given (or that one gone) to the window
// active when it is shown, else the last box still up, else the program's
// largest shown window: never to none, which on X11 leaves the box free to
// fall under the window it blocks. Every box the guard runs passes here; a
// modal window shown without the guard (a framed box, a settings page)
// calls it before show().
QZ_API void MakeWindowModal(QWidget* box, QWidget* over = nullptr);

// Raises began() once the open boxes were told to end: a nested loop of
// its own (not a modal widget) ends on it.
class QZ_API RoomClosing : public QObject
{
    Q_OBJECT
public:
    static RoomClosing* Instance();

signals:
    void began();

private:
    RoomClosing() = default;
};

QZ_API void BeginRoomClosing();
QZ_API void EndRoomClosing();
QZ_API bool IsRoomClosing();
// Boxes up now, for the tests.
QZ_API int OpenRoomBoxCount();

// True on the GUI thread; elsewhere logs the caller (where) and answers
// false, so the caller refuses.
QZ_API bool IsOnGuiThread(const char* where);

// Releases a widget the room hands around (a wall tile, a video window):
// hidden now, deleted once the event loop is back, so it never dies inside
// one of its own event handlers or in a slot it signalled. Its Qt parent
// stays its one owner until then; holders keep a QPointer.
QZ_API void ReleaseRoomWidget(QWidget* widget);
