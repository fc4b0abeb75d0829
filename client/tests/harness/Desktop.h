#pragma once

#include <QJsonArray>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The desktop the room tests run on as a plain Linux desktop does: a window
// manager (openbox, no compositor) on the test's virtual X screen, and what
// the X server says about the clients' windows: the window manager's
// stacking order, each window's transient parent, and whether a compositing
// manager runs.
//
// Threads: the test's thread.
namespace roomharness {

class WindowManager
{
public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Starts openbox on $DISPLAY and waits until it manages the screen;
    // false (Error()) when it does not.
    bool Start();
    QString Error() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
};

// A system tray on the desktop, as a desktop panel has one: trayer along
// the top right, holding the clients' tray icons (XEmbed).
class TrayHost
{
public:
    TrayHost() = default;
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Starts trayer on $DISPLAY and waits until it owns the screen's tray
    // selection; false (Error()) when it does not.
    bool Start();
    QString Error() const { return m_error; }
    // Where the program's icon (its window's WM_CLASS) lies on the screen
    // inside the tray; empty while the tray holds none of it. With a
    // window id, that icon window only (one of two clients of a program).
    QRect IconOf(const QByteArray& program, quint32 window = 0) const;

private:
    QProcess m_process;
    QString m_error;
};

// The managed windows bottom to top (_NET_CLIENT_LIST_STACKING); empty
// without a window manager.
std::vector<quint32> StackingOrder();
// The window's WM_TRANSIENT_FOR, 0 for none.
quint32 TransientFor(quint32 window);
// True while a compositing manager owns the screen's _NET_WM_CM_S<n>.
bool CompositorRuns();
// A click of the button (1 left, 3 right) at the global point with real X
// input (xdotool).
bool ClickAt(const QPoint& point, int button = 1);
// The X server's pointer moved to point (global), as a user's hover.
bool HoverAt(const QPoint& point);
// A key pressed and let go with real X input (xdotool's key name), to the
// window that has the keyboard.
bool PressKey(const QString& key);
// The window manager's active window (_NET_ACTIVE_WINDOW), 0 for none.
quint32 ActiveWindow();

// A desktop panel along the top of the screen, as a task bar is: a dock
// window that reserves its height (_NET_WM_STRUT_PARTIAL), so the window
// manager's work area (_NET_WORKAREA) starts below it.
class Panel
{
public:
    Panel();
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;
    // Maps it and waits until the work area leaves its height out; false
    // when it does not.
    bool Show(int height);
    // The work area the window manager gives, empty when it gives none.
    static QRect WorkArea();

private:
    struct Link;
    std::unique_ptr<Link> m_link;
};

class RoomClient;

// The client's room window named room brought over every other client's
// windows, as a user's pick in a task bar brings it: "" once it is, else
// what did not come. *roomId, *roomRect: its native id and place;
// *windows: the client's "windows" reply.
QString BringToFront(RoomClient& client, const QString& room, quint32* roomId = nullptr,
                     QRect* roomRect = nullptr, QJsonArray* windows = nullptr);
// The client's room window named room brought over every other client's
// windows, then clicked on with real input where none of its own windows
// lies over it (the board's area, the left half of the room), as a user
// clicks on the board; "" once the window manager made it the active
// window, else what did not come. *windows: the client's "windows" reply
// before the click.
QString ClickOnBoard(RoomClient& client, const QString& room, QJsonArray* windows = nullptr);
// "" when the X server shows the shown widget name (or a child of it) at
// its middle: no other window, of this client or another, lies over it
// there; else what is there.
QString CoveredAt(RoomClient& client, const QString& name);

// The client's modal box window named box, with real input clicked
// beside on the window it blocks (blocked, a window name): "" when the box
// is transient for that window (directly or through another of its
// windows) and stays above it in the window manager's stacking order after
// the click, else what was seen.
QString StaysAboveWhenClickedBeside(RoomClient& client, const QString& box, const QString& blocked);

// The shown windows of a client's "windows" reply that lie under its room
// window named room in the stacking order, or are neither that window nor
// transient for it (directly or through another of its windows): one line
// each; "no room window" when the room window is not among them. The
// client's main window ("MainFrame", the timetable behind the class) and
// the windows transient for it are no windows of the room.
QStringList WindowsNotAboveRoom(const QJsonArray& windows, const QString& room);

// The text of the tooltip the client shows once the X server's pointer
// rests on the client's shown widget name; "" when none shows.
QString TipShownOver(RoomClient& client, const QString& name);

// The share of the screen's pixels in area that are black (grey level
// under 8), 1 when the screen cannot be read.
double BlackShare(const QRect& area);
// The X server's geometry of the client's shown window name (xdotool's
// words), for a failure to say where the window really is.
QString XGeometry(RoomClient& client, const QString& name);

} // namespace roomharness
