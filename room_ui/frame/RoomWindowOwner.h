#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

// Keeps every window a room shows above the room window. A window manager
// raises a clicked window over every window that is not its own, and the
// X11 layer names a window's owner (WM_TRANSIENT_FOR) only for windows of a
// transient kind: a plain top-level window, with a parent widget or not, is
// not the room window's, so one click on the board buried the hand-up
// window and the wall's tiles. While the room window is up, each top-level
// window shown (save menus, tool tips and windows that bypass the window
// manager, such as the tray icon's, which it never stacks, and the
// client's main window) becomes a tool window transient for
// the room window, or for its own parent's window, just before it maps,
// and one line names it. Mapped so, a window the window manager reports at
// another place than the application put it just after it mapped (the X
// server has it where it was put; Qt would believe the report) is put there
// once more.
//
// Threads: GUI thread only.
class RoomWindowOwner : public QObject
{
    Q_OBJECT
public:
    // Watches the application's windows for as long as room lives.
    explicit RoomWindowOwner(QWidget* room);
    ~RoomWindowOwner() override;

    // True when window, shown now, must be made a tool window or given room
    // as its transient parent.
    static bool NeedsOwner(const QWidget* window, const QWidget* room);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A window made a tool window lately: where the application last put
    // it, and since when it maps.
    struct Placed
    {
        QPoint position;
        QElapsedTimer sinceShown;
    };
    void Track(QWidget* window, QEvent* event);

    QPointer<QWidget> m_room;
    QHash<QWidget*, Placed> m_placed;
};
