/*
 * Drives a live X11 desktop for tests: it runs a window manager and a tray host as child
 * processes, puts up a dock panel, sends pointer and key input through xdotool, and reads back
 * what the X server holds. The plain queries open an XCB connection for one call and fall back to
 * zero or an empty value when the display cannot be reached. The checks that take a RoomClient
 * compare the client's own window list with the server's stacking, focus and geometry, and
 * describe a failure in words. They lean on properties that a window manager publishes, so one has
 * to be running before stacking, focus or work area mean anything.
 */
#include "harness/Desktop.h"

#include "harness/TwoClients.h"
#include "testsupport/TestEnv.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QSet>
#include <algorithm>
#include <memory>
#include <xcb/xcb.h>

namespace roomharness {

namespace {

// A connection to the default display, held for the scope of the object. It owns a raw pointer
// that its destructor disconnects, so pass it by reference: two copies would disconnect the same
// connection twice.
struct Link
{
    // xcb_connect hands back an object even when it fails, which is why Ok() asks for the
    // connection's error state and why a failed one is still disconnected. It also fills in the
    // screen number that the display name asks for.
    Link() { conn = xcb_connect(nullptr, &screenNumber); }
    ~Link()
    {
        if (conn) {
            xcb_disconnect(conn);
        }
    }
    bool Ok() const { return conn && xcb_connection_has_error(conn) == 0; }
    // Steps through the server's screens to the one the display name chose: with screenNumber 1
    // the iterator moves once. The result is 0 if the screens run out first. Call it only after
    // Ok(), since a failed connection has no setup to walk.
    xcb_window_t Root() const
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < screenNumber && it.rem; ++i) {
            xcb_screen_next(&it);
        }
        return it.rem ? it.data->root : 0;
    }
    // Interns the name, so an atom that nobody has used yet is created instead of reported
    // missing; 0 means that the request itself failed. This is a round trip to the server. The
    // reply belongs to the caller, and free() accepts the null one.
    xcb_atom_t Atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : 0;
        free(reply);
        return atom;
    }
    // The window property's 32-bit values.
    std::vector<quint32> Values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        std::vector<quint32> out;
        // The length is counted in 32-bit units, so at most 4096 values are read and a longer list
        // is cut there.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, property, type, 0, 4096), nullptr);
        // A property that is not set answers with format 0, so it comes out as an empty list, the
        // same as a failed request.
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
            // The value's length is in bytes: 12 bytes make 3 values. They are copied because the
            // reply is freed below.
            out.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return out;
    }

    xcb_connection_t* conn = nullptr;
    int screenNumber = 0;
};

// The screen's WM_S<n> selection has an owner once a window manager
// manages it, and its check window says that it is up.
bool WindowManagerRuns()
{
    Link link;
    if (!link.Ok()) {
        return false;
    }
    // Screen 0 gives WM_S0, the selection a window manager holds for as long as it manages that
    // screen.
    const QByteArray name = "WM_S" + QByteArray::number(link.screenNumber);
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        link.conn, xcb_get_selection_owner(link.conn, link.Atom(name.constData())), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    const std::vector<quint32> check =
        link.Values(link.Root(), link.Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    return owned && !check.empty() && check.front() != 0;
}

} // namespace

// Asks the process to end and kills it only if it is still there after the wait. The second wait
// lets the killed process be collected before the QProcess member goes.
WindowManager::~WindowManager()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!testsupport::Ended(m_process, 5000)) {
            m_process.kill();
            testsupport::Ended(m_process, 5000);
        }
    }
}

bool WindowManager::Start()
{
    // The program's error output goes straight to the test's own, so its complaints show up in the
    // test log.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/openbox"), {QStringLiteral("--sm-disable")});
    if (!m_process.waitForStarted(testsupport::Patience(10000))) {
        m_error = QStringLiteral("openbox did not start: ") + m_process.errorString();
        return false;
    }
    // A started process does not manage the screen yet. Windows mapped before it does could miss
    // being managed, so Start() returns true only once the selection and the check window are both
    // there.
    if (!testsupport::WaitFor(WindowManagerRuns, 20000)) {
        m_error = QStringLiteral("openbox did not take the screen");
        return false;
    }
    return true;
}

// Ends the tray host in two stages like the window manager above: a request first, a kill if that
// was not enough.
TrayHost::~TrayHost()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!testsupport::Ended(m_process, 5000)) {
            m_process.kill();
            testsupport::Ended(m_process, 5000);
        }
    }
}

namespace {

// The system tray protocol names the tray by a per-screen selection, _NET_SYSTEM_TRAY_S0 on screen
// 0. Its owner is the window that icons ask to be docked in; XCB_NONE means no tray, or no answer.
xcb_window_t TrayOwner(const Link& link)
{
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(link.screenNumber);
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        link.conn, xcb_get_selection_owner(link.conn, link.Atom(name.constData())), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    free(reply);
    return owner;
}

// Direct children only, in the server's stacking order from bottom to top. A window destroyed
// since its id was read gives no reply, and so an empty list.
std::vector<xcb_window_t> ChildrenOf(const Link& link, xcb_window_t window)
{
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(link.conn, xcb_query_tree(link.conn, window), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        out.assign(children, children + xcb_query_tree_children_length(tree));
    }
    free(tree);
    return out;
}

// Viewable is stricter than mapped: every ancestor has to be mapped too. A window that has
// vanished counts as not viewable.
bool IsViewable(const Link& link, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(link.conn, xcb_get_window_attributes(link.conn, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    return viewable;
}

// WM_CLASS holds an instance and a class name, each ended by a zero byte, so "trayer\0Trayer\0"
// splits into "trayer", "Trayer" and an empty last item. Callers test with contains(), which
// matches either name exactly, case included.
QList<QByteArray> ClassesOf(const Link& link, xcb_window_t window)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        link.conn, xcb_get_property(link.conn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr);
    QList<QByteArray> classes;
    if (reply) {
        classes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply))
                      .split('\0');
    }
    free(reply);
    return classes;
}

// The viewable windows of the program (its WM_CLASS) below a window of
// the host program, depth first.
void EmbeddedIn(const Link& link, xcb_window_t window, const QByteArray& host, const QByteArray& program,
                bool inside, std::vector<xcb_window_t>* out)
{
    // Going down from the root, inside turns true below a window of the host's class and stays
    // true from there on. The program's own main window hangs elsewhere in the tree, so it is met
    // with inside false and is not taken for an icon.
    for (xcb_window_t child : ChildrenOf(link, window)) {
        if (!IsViewable(link, child)) {
            continue;
        }
        const QList<QByteArray> classes = ClassesOf(link, child);
        if (inside && classes.contains(program)) {
            out->push_back(child);
            // An icon's own children are not searched, so one icon gives one entry even if windows
            // inside it carry the same class.
            continue;
        }
        EmbeddedIn(link, child, host, program, inside || classes.contains(host), out);
    }
}

} // namespace

bool TrayHost::Start()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                     QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--SetDockType"),
                     QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("false")});
    if (!m_process.waitForStarted(testsupport::Patience(10000))) {
        m_error = QStringLiteral("trayer did not start: ") + m_process.errorString();
        return false;
    }
    // An icon can dock only once the tray selection has an owner, so a running process is not
    // enough. The lambda makes its own connection at each poll, and one that fails counts as not
    // ready yet.
    if (!testsupport::WaitFor(
            [] {
                Link link;
                return link.Ok() && TrayOwner(link) != XCB_NONE;
            },
            20000)) {
        m_error = QStringLiteral("trayer did not take the screen's tray");
        return false;
    }
    return true;
}

// Finds the program's docked icon in the live window tree and gives its place on the screen. A
// window of 0 accepts any icon of the program, another value only that one. An empty rectangle
// means that none is docked with a usable size.
QRect TrayHost::IconOf(const QByteArray& program, quint32 window) const
{
    Link link;
    if (!link.Ok()) {
        return QRect();
    }
    std::vector<xcb_window_t> icons;
    EmbeddedIn(link, link.Root(), "trayer", program, false, &icons);
    for (xcb_window_t icon : icons) {
        if (window != 0 && icon != window) {
            continue;
        }
        // The geometry's position is relative to the parent, here a window of the tray, so only
        // the size is taken from it. The screen position comes from translating the icon's 0,0 to
        // the root window.
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(link.conn, xcb_get_geometry(link.conn, icon), nullptr);
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            link.conn, xcb_translate_coordinates(link.conn, icon, link.Root(), 0, 0), nullptr);
        QRect place;
        // An icon still 1 pixel wide or high has not been laid out, and a missing reply means the
        // window went away meanwhile. Either leaves place empty, and the loop tries the next icon.
        if (geometry && at && geometry->width > 1 && geometry->height > 1) {
            place = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        }
        free(geometry);
        free(at);
        if (!place.isEmpty()) {
            return place;
        }
    }
    return QRect();
}

// The managed windows from bottom to top, as the window manager publishes them on the root window.
// Windows it does not manage, such as menus, are not in the list, and the list is empty when
// nothing publishes it.
std::vector<quint32> StackingOrder()
{
    Link link;
    if (!link.Ok()) {
        return {};
    }
    return link.Values(link.Root(), link.Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
}

// The owner named by the window's WM_TRANSIENT_FOR hint, one step only. A window without the hint,
// a vanished window and an unreachable display all give 0, so a climb along the owners ends there.
quint32 TransientFor(quint32 window)
{
    Link link;
    if (!link.Ok()) {
        return 0;
    }
    const std::vector<quint32> owner = link.Values(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return owner.empty() ? 0 : owner.front();
}

// A compositing manager announces itself by owning the per-screen selection _NET_WM_CM_S<n>, so
// ownership is the whole test.
bool CompositorRuns()
{
    Link link;
    if (!link.Ok()) {
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(link.screenNumber);
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        link.conn, xcb_get_selection_owner(link.conn, link.Atom(name.constData())), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
}

// The panel's connection together with its window. The X server destroys a client's windows when
// the connection closes, so this one has to live as long as the panel is to be seen. Inside
// Panel's methods the plain name Link means this type.
struct Panel::Link : roomharness::Link
{
    xcb_window_t window = 0;
};

// Defined here, after Panel::Link is complete, because the smart pointer member needs the full
// type.
Panel::Panel() = default;

// The window is destroyed while the connection is still open; m_link closes it only after this
// body has run. The flush sends the request, which would otherwise sit in XCB's buffer.
Panel::~Panel()
{
    if (m_link && m_link->Ok() && m_link->window != 0) {
        xcb_destroy_window(m_link->conn, m_link->window);
        xcb_flush(m_link->conn);
    }
}

// _NET_WORKAREA holds x, y, width and height for each desktop in turn, and the first four values
// are the first desktop's. Without a window manager that sets it the result is an empty rectangle,
// whose top is 0.
QRect Panel::WorkArea()
{
    Link link;
    if (!link.Ok()) {
        return QRect();
    }
    const std::vector<quint32> area = link.Values(link.Root(), link.Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect();
}

bool Panel::Show(int height)
{
    // A window manager that has just replaced another one may not manage a
    // window mapped while it takes over (the screen still carries the old
    // one's marks): the panel is made again until the work area leaves its
    // height out.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // From the second attempt on, the last attempt's window goes first, so that two panels do
        // not both claim the top edge.
        if (m_link && m_link->Ok() && m_link->window != 0) {
            xcb_destroy_window(m_link->conn, m_link->window);
            xcb_flush(m_link->conn);
        }
        m_link = std::make_unique<Link>();
        if (!m_link->Ok()) {
            return false;
        }
        xcb_connection_t* conn = m_link->conn;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < m_link->screenNumber && it.rem; ++i) {
            xcb_screen_next(&it);
        }
        const uint16_t width = it.data->width_in_pixels;
        m_link->window = xcb_generate_id(conn);
        const uint32_t background = it.data->black_pixel;
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, m_link->window, m_link->Root(), 0, 0, width,
                          uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual,
                          XCB_CW_BACK_PIXEL, &background);
        // The type and the struts are set before the window is mapped, because a window manager
        // reads them when it starts to manage the window.
        const xcb_atom_t dock = m_link->Atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, m_link->window, m_link->Atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &dock);
        // left, right, top, bottom, then the start and end of each.
        const uint32_t strut[12] = {0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, uint32_t(width) - 1, 0, 0};
        // With height 40 on a screen 1280 wide the array is 0, 0, 40, 0, then 0, 0, 0, 0, 0, 1279,
        // 0, 0: 40 pixels at the top, reserved from x 0 to x 1279. The end is inclusive, hence the
        // width less one. The older _NET_WM_STRUT below takes just the first four values.
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, m_link->window,
                            m_link->Atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, m_link->window, m_link->Atom("_NET_WM_STRUT"),
                            XCB_ATOM_CARDINAL, 32, 4, strut);
        xcb_map_window(conn, m_link->window);
        xcb_flush(conn);
        // The window manager's answer is the proof: a panel 40 high is in force once the work area
        // starts at 40 or lower down the screen. If it does not within the wait, the next round
        // builds the panel again on a new connection.
        if (testsupport::WaitFor([&]() { return WorkArea().top() >= height; }, 3000)) {
            return true;
        }
    }
    return false;
}

namespace {

// Runs the tool to its end, so the input has been sent by the time this returns. That does not
// mean that any window has handled it yet, so callers poll for the effect.
bool Xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!testsupport::Ended(tool, 10000)) {
        tool.kill();
        testsupport::Ended(tool, 5000);
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

// Moves and clicks in one xdotool run, so the click follows the move directly. The point is in
// screen coordinates, not relative to a window.
bool ClickAt(const QPoint& point, int button)
{
    return Xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                    QStringLiteral("click"), QString::number(button)});
}

bool HoverAt(const QPoint& point)
{
    return Xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

// The key is in xdotool's own notation, such as ctrl+a. No window is named, so it goes to
// whichever has the focus.
bool PressKey(const QString& key)
{
    return Xdotool({QStringLiteral("key"), key});
}

// Checks that the client's other windows belong to the room window and lie above it. Each
// complaint is one line, and a window can earn two; an empty list means all is in order. The main
// frame and the windows directly transient for it are left out.
QStringList WindowsNotAboveRoom(const QJsonArray& windows, const QString& room)
{
    const std::vector<quint32> stacking = StackingOrder();
    // A window's index in the one stacking list read above, so that all comparisons use the same
    // moment; -1 means not managed.
    const auto place = [&](quint32 id) {
        for (size_t i = 0; i < stacking.size(); ++i) {
            if (stacking[i] == id) {
                return int(i);
            }
        }
        return -1;
    };
    quint32 roomId = 0;
    quint32 mainId = 0;
    // The main frame is looked up in a pass of its own, because the second pass needs its id and
    // the windows may come in any order.
    for (const QJsonValue& value : windows) {
        if (value.toObject().value("name").toString() == QLatin1String("MainFrame")) {
            mainId = value.toObject().value("xid").toString().toUInt();
        }
    }
    QMap<quint32, QString> shown;
    for (const QJsonValue& value : windows) {
        const QJsonObject window = value.toObject();
        const quint32 id = window.value("xid").toString().toUInt();
        const QString name =
            window.value("name").toString() + QLatin1Char(' ') + window.value("class").toString();
        if (window.value("name").toString() == room) {
            roomId = id;
        } else if (id != 0 && (mainId == 0 || (id != mainId &&
                                               window.value("transientFor").toString().toUInt() != mainId))) {
            shown.insert(id, name);
        }
    }
    // Without a managed room window there is nothing to compare with, so this is reported as a
    // failure and not as an empty list.
    if (roomId == 0 || place(roomId) < 0) {
        return {QStringLiteral("no room window")};
    }
    QStringList out;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        // Windows that are not managed (menus, tool tips) are never
        // stacked by the window manager, and lie over everything.
        if (place(it.key()) < 0) {
            continue;
        }
        // Climbs the owners until the room window or the end of the chain. For a tip owned by a
        // dialog owned by the room, up starts at the dialog and reaches the room after one hop.
        // The bound of 8 ends the climb if the hints form a circle.
        quint32 up = TransientFor(it.key());
        for (int hops = 0; up != 0 && up != roomId && hops < 8; ++hops) {
            up = TransientFor(up);
        }
        if (up != roomId) {
            // A toast may end between the stacking read and this one: only
            // a window still there is judged.
            const std::vector<quint32> now = StackingOrder();
            if (std::find(now.begin(), now.end(), it.key()) == now.end()) {
                continue;
            }
            out << QStringLiteral("%1 is not the room window's").arg(it.value());
        }
        // Lower index means further down: a window at 2 with the room at 4 is reported.
        if (place(it.key()) < place(roomId)) {
            out << QStringLiteral("%1 lies under the room window").arg(it.value());
        }
    }
    return out;
}

// The window that the window manager names as active on the root window, or 0 when there is none
// or the display cannot be reached.
quint32 ActiveWindow()
{
    Link link;
    if (!link.Ok()) {
        return 0;
    }
    const std::vector<quint32> active =
        link.Values(link.Root(), link.Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.empty() ? 0 : active.front();
}

namespace {

// The client reports its windows as JSON numbers; a missing one reads as 0.
QRect RectOfWindow(const QJsonObject& window)
{
    return QRect(window.value("x").toInt(), window.value("y").toInt(), window.value("w").toInt(),
                 window.value("h").toInt());
}

} // namespace

// Raises the room window over other programs' windows and waits until the stacking shows it.
// Returns an empty string on success, else the reason. The id and rectangle are written only on
// success, while windowsSeen is filled as soon as the client has answered, so a caller can report
// it after a failure.
QString BringToFront(RoomClient& client, const QString& room, quint32* roomIdOut, QRect* roomRectOut,
                     QJsonArray* windowsSeen)
{
    const QJsonArray windows = client.Ask({{"cmd", "windows"}}).value("windows").toArray();
    if (windowsSeen) {
        *windowsSeen = windows;
    }
    quint32 roomId = 0;
    QRect roomRect;
    QSet<quint32> own;
    for (const QJsonValue& value : windows) {
        const QJsonObject window = value.toObject();
        const quint32 id = window.value("xid").toString().toUInt();
        own.insert(id);
        if (window.value("name").toString() == room) {
            roomId = id;
            roomRect = RectOfWindow(window);
        }
    }
    if (roomId == 0) {
        return QStringLiteral("no room window");
    }
    // Over the other clients' windows first, as a user's pick in a task
    // bar brings it: they share the screen.
    QProcess tool;
    // The tool's exit code is not looked at, since the stacking order below decides whether the
    // window came up.
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(roomId)});
    if (!testsupport::Ended(tool, 10000)) {
        tool.kill();
        testsupport::Ended(tool, 5000);
    }
    const bool onTop = testsupport::WaitFor(
        [&]() {
            // Reads from the bottom: once the room window is passed, only the client's own windows
            // may follow. The order other, room, dialog passes; room, other does not. If the room
            // window is missing from the list, above stays false and the wait goes on.
            const std::vector<quint32> stacking = StackingOrder();
            bool above = false;
            for (quint32 id : stacking) {
                if (id == roomId) {
                    above = true;
                } else if (above && !own.contains(id)) {
                    return false;
                }
            }
            return above;
        },
        10000);
    if (!onTop) {
        QStringList order;
        for (quint32 id : StackingOrder()) {
            // The star marks the client's own windows, so the message shows which foreign ones are
            // still on top.
            order << QString::number(id) + (own.contains(id) ? QStringLiteral("*") : QString());
        }
        return QStringLiteral("the room window %1 did not come over the other clients' windows (%2)")
            .arg(roomId)
            .arg(order.join(QLatin1Char(' ')));
    }
    if (roomIdOut) {
        *roomIdOut = roomId;
    }
    if (roomRectOut) {
        *roomRectOut = roomRect;
    }
    return QString();
}

// Brings the room window forward, clicks one point where it is really visible and waits until it
// is the active window. Returns an empty string on success, else a description of what got in the
// way.
QString ClickOnBoard(RoomClient& client, const QString& room, QJsonArray* windowsSeen)
{
    quint32 roomId = 0;
    QRect roomRect;
    const QString front = BringToFront(client, room, &roomId, &roomRect, windowsSeen);
    if (!front.isEmpty()) {
        return front;
    }
    // A point of the board where the X server shows the room window itself
    // (none of the client's floating windows, nor a shaped overlay's child).
    for (int fy = 3; fy <= 7; ++fy) {
        // The grid covers 10 to 50 percent of the width and 30 to 70 percent of the height. In a
        // room window of 1000 by 800 at 0,0 the first point tried is 100,240, then 200,240.
        for (int fx = 1; fx <= 5; ++fx) {
            const QPoint point(roomRect.x() + roomRect.width() * fx / 10,
                               roomRect.y() + roomRect.height() * fy / 10);
            const QJsonObject at = client.Ask({{"cmd", "at"}, {"x", point.x()}, {"y", point.y()}});
            // Another window shows at this point and would take the click, so the next point is
            // tried.
            if (at.value("window").toString() != room) {
                continue;
            }
            if (!ClickAt(point)) {
                return QStringLiteral("xdotool did not click");
            }
            // Every window that was active meanwhile, and the stacking after,
            // say who took the click or the focus.
            QStringList actives;
            if (!testsupport::WaitFor(
                    [&]() {
                        const QString now = QString::number(ActiveWindow());
                        // Only changes are noted, so the list gives the sequence of active windows
                        // and not one entry per poll.
                        if (actives.isEmpty() || actives.last() != now) {
                            actives << now;
                        }
                        return now == QString::number(roomId);
                    },
                    10000)) {
                const quint32 active = ActiveWindow();
                // From here on evidence is gathered for the message: the properties of the window
                // that is active instead, and the stacking order.
                QProcess xprop;
                xprop.start(QStringLiteral("xprop"),
                            {QStringLiteral("-id"), QString::number(active), QStringLiteral("WM_CLASS"),
                             QStringLiteral("WM_NAME"), QStringLiteral("WM_TRANSIENT_FOR"),
                             QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_WINDOW_TYPE")});
                testsupport::Ended(xprop, 3000);
                QStringList order;
                for (quint32 id : StackingOrder()) {
                    order << QString::number(id);
                }
                return QStringLiteral("the click at %1,%2 did not make the room window active (%3 is: %4; "
                                      "active since the click: %5; stacking, top last: %6)")
                    .arg(point.x())
                    .arg(point.y())
                    .arg(active)
                    .arg(QString::fromLocal8Bit(xprop.readAllStandardOutput()).simplified())
                    .arg(actives.join(QLatin1Char(' ')))
                    .arg(order.join(QLatin1Char(' ')));
            }
            // The first visible point settles the matter; after a click no other point is tried.
            return QString();
        }
    }
    return QStringLiteral("no point of the board shows the room window");
}

namespace {

// Where the X server has a window's top-left corner.
bool ServerOrigin(Link& link, quint32 xid, QPoint* origin)
{
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        link.conn, xcb_translate_coordinates(link.conn, xid, link.Root(), 0, 0), nullptr);
    // No reply means that the window is gone. The origin is left as it was, so callers must check
    // the result first.
    if (reply == nullptr) {
        return false;
    }
    *origin = QPoint(reply->dst_x, reply->dst_y);
    free(reply);
    return true;
}

// The child of the root that holds the window (the window manager's frame).
quint32 TopOf(Link& link, quint32 xid)
{
    const xcb_window_t root = link.Root();
    // Climbs from parent to parent: for client window, frame, root the result is the frame, and a
    // window that sits directly on the root is its own answer. A vanished window gives parent 0
    // and ends the loop, and the bound keeps the climb finite while the tree changes.
    for (int depth = 0; xid != 0 && depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(link.conn, xcb_query_tree(link.conn, xid), nullptr);
        const xcb_window_t parent = tree != nullptr ? tree->parent : 0;
        free(tree);
        if (parent == root) {
            return xid;
        }
        xid = parent;
    }
    return 0;
}

// The child of the root the X server shows at a point of the screen.
quint32 TopAt(Link& link, const QPoint& point)
{
    // Translating from the root to the root leaves the point as it is; the call is made for the
    // reply's child field, which names the mapped child of the root that holds the point. It is 0
    // where only the root shows.
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(link.conn,
                                        xcb_translate_coordinates(link.conn, link.Root(), link.Root(),
                                                                  int16_t(point.x()), int16_t(point.y())),
                                        nullptr);
    const quint32 child = reply != nullptr ? reply->child : 0;
    free(reply);
    return child;
}

} // namespace

// The widget's rectangle as the client believes it to be on the screen, which may differ from
// where the server has it.
QRect ClientRectOf(const QJsonObject& found)
{
    return QRect(found.value("x").toInt(), found.value("y").toInt(), found.value("w").toInt(),
                 found.value("h").toInt());
}

// The widget's rectangle as the X server places it, for clicks and pixel reads. It falls back to
// the client's figures when there is no window id, no display or no answer.
QRect ScreenRectOf(const QJsonObject& found)
{
    // Where the X server has the widget's window elsewhere than the client
    // believes, a click or a pixel read must go where the screen shows it.
    const QRect client = ClientRectOf(found);
    const quint32 xid = found.value("windowXid").toString().toUInt();
    if (xid == 0 || qEnvironmentVariableIsEmpty("DISPLAY")) {
        return client;
    }
    Link link;
    QPoint origin;
    if (!link.Ok() || !ServerOrigin(link, xid, &origin)) {
        return client;
    }
    const QPoint inWindow(found.value("inWindowX").toInt(), found.value("inWindowY").toInt());
    // With the window at 100,80 on the server and the widget at 20,10 inside it, the result starts
    // at 120,90. The size is still the client's.
    return QRect(origin + inWindow, client.size());
}

// Returns an empty string if the widget's middle is visible, else what is there instead. Where
// client and server agree on the window's place, the client names the widgets at the point; where
// they disagree, the server's top-level windows are compared.
QString CoveredAt(RoomClient& client, const QString& name)
{
    const QJsonObject found = client.Find(name);
    if (!found.value("visible").toBool()) {
        return QStringLiteral("not shown");
    }
    // Qt's idea of a window's place can lag behind the window manager's (a
    // move after the reparenting that Qt never heard of): the client's own
    // figures then name the wrong point. Where they disagree with the X
    // server's, the server alone says which window shows the widget's
    // middle.
    const quint32 xid = found.value("windowXid").toString().toUInt();
    const QPoint inWindow(found.value("inWindowX").toInt(), found.value("inWindowY").toInt());
    Link link;
    QPoint origin;
    // The widget's corner less its offset in the window is where the client believes the window to
    // be. A widget at 300,200 with offset 20,10 gives 280,190; if the server says 280,214, the
    // branch below works from the server's figure.
    if (xid != 0 && link.Ok() && ServerOrigin(link, xid, &origin) &&
        origin != ClientRectOf(found).topLeft() - inWindow) {
        const QRect rect = ClientRectOf(found);
        const QPoint onScreen = origin + inWindow + QPoint(rect.width() / 2, rect.height() / 2);
        const quint32 top = TopAt(link, onScreen);
        // Both sides are children of the root, so a window is compared by its frame. This tells
        // whether the right window shows at the point, not whether another widget of that window
        // lies over it.
        if (top != 0 && top == TopOf(link, xid)) {
            return QString();
        }
        return QStringLiteral("at %1,%2 (where the X server has %3; the client has it at %4,%5): X window %6")
            .arg(onScreen.x())
            .arg(onScreen.y())
            .arg(found.value("window").toString())
            .arg(rect.x() - inWindow.x())
            .arg(rect.y() - inWindow.y())
            .arg(top);
    }
    // The client asks the X server which window is at the point, through
    // the shapes and the stacking of every client's windows.
    const QPoint middle = ClientRectOf(found).center();
    const QJsonObject at = client.Ask({{"cmd", "at"}, {"x", middle.x()}, {"y", middle.y()}});
    QStringList chain;
    for (const QJsonValue& widget : at.value("widgets").toArray()) {
        // The entry must be the name followed by a space and a bracket, so a widget whose name
        // merely begins the same does not match. The whole list is searched, so a child lying in
        // the widget's middle does not make it count as covered.
        if (widget.toString().startsWith(name + QStringLiteral(" ("))) {
            return QString();
        }
        chain << widget.toString();
    }
    return QStringLiteral("at %1,%2: %3")
        .arg(middle.x())
        .arg(middle.y())
        .arg(chain.join(QStringLiteral(" < ")));
}

// Rests the pointer on the widget and returns the tip text last seen, which the caller compares
// with what it expects. The text is empty if no tip came up, if the widget has no area or if the
// pointer could not be moved.
QString TipShownOver(RoomClient& client, const QString& name)
{
    const QString own = client.Get(name, {QStringLiteral("toolTip")}).value("toolTip").toString();
    const QRect place = RectOf(client.Find(name));
    if (place.isEmpty()) {
        return QString();
    }
    // A pointer that comes to rest while the window is still being made
    // active, or on a busy machine before Qt's hover delay ran out, shows
    // no tip: the user moves it a little and rests again.
    QString tip;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Two moves, so that the pointer really travels even if it already rests on the centre.
        // The detour starts 1 pixel to the right and grows by one with each attempt.
        if (!HoverAt(place.center() + QPoint(1 + attempt, 1)) || !HoverAt(place.center())) {
            return QString();
        }
        // (The tip window of a widget hovered before may still show its text.)
        const bool shown = testsupport::WaitFor(
            [&]() {
                // Cleared at each poll, so a tip that has closed since the last one is not
                // returned as if still shown.
                tip.clear();
                for (const QJsonValue& window : client.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
                    if (window.toObject().value("class").toString() == QLatin1String("QTipLabel")) {
                        tip = client.Get(window.toObject().value("name").toString(), {QStringLiteral("text")})
                                  .value("text")
                                  .toString();
                    }
                }
                // Only a tip with the widget's own text ends the wait; another text may be left
                // from a widget hovered before.
                return !tip.isEmpty() && tip == own;
            },
            4000);
        if (shown) {
            break;
        }
    }
    return tip;
}

// The share of nearly black pixels in a part of the screen, from 0 to 1. An empty area, no screen
// or a failed grab gives 1, so a caller that wants a painted area sees a failure and not a pass.
double BlackShare(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || area.isEmpty()) {
        return 1;
    }
    const QImage seen = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage()
                            .convertToFormat(QImage::Format_Grayscale8);
    if (seen.isNull()) {
        return 1;
    }
    qint64 black = 0;
    qint64 all = 0;
    // Every fourth pixel of every fourth row is enough for a share: an area of 200 by 100 is
    // judged by 50 times 25, or 1250, samples.
    for (int y = 0; y < seen.height(); y += 4) {
        for (int x = 0; x < seen.width(); x += 4) {
            // Grey levels 0 to 7 of 255 count as black, so slight deviations from pure black are
            // still caught.
            black += seen.constScanLine(y)[x] < 8 ? 1 : 0;
            ++all;
        }
    }
    return all ? double(black) / double(all) : 1;
}

// Text for failure messages: xdotool's view of the window's geometry and the server's map state, 0
// for unmapped, 1 for mapped under an unmapped ancestor, 2 for viewable and -1 for no answer. It
// is empty if the client lists no window of that name.
QString XGeometry(RoomClient& client, const QString& name)
{
    for (const QJsonValue& value : client.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
        if (value.toObject().value("name").toString() == name) {
            QProcess tool;
            tool.start(QStringLiteral("xdotool"),
                       {QStringLiteral("getwindowgeometry"), value.toObject().value("xid").toString()});
            testsupport::Ended(tool, 5000);
            Link link;
            const quint32 id = value.toObject().value("xid").toString().toUInt();
            xcb_get_window_attributes_reply_t* attributes =
                link.Ok() ? xcb_get_window_attributes_reply(link.conn,
                                                            xcb_get_window_attributes(link.conn, id), nullptr)
                          : nullptr;
            const int mapState = attributes ? attributes->map_state : -1;
            free(attributes);
            return QString::fromLatin1(tool.readAllStandardOutput()).simplified() +
                   QStringLiteral(" map state %1").arg(mapState);
        }
    }
    return QString();
}

} // namespace roomharness

namespace roomharness {

namespace {

// The box's place among the managed windows, bottom to top; -1 when the
// window manager does not list it.
int StackIndex(const std::vector<quint32>& stacking, quint32 id)
{
    const auto at = std::find(stacking.begin(), stacking.end(), id);
    return at == stacking.end() ? -1 : int(at - stacking.begin());
}

// Whether window is transient for owner, directly or through others.
bool TransientThrough(quint32 window, quint32 owner)
{
    // Each step reads the hint afresh from the server. A window without an owner turns into 0 and
    // ends the climb; the bound does so if the hints form a circle.
    for (int depth = 0; window != 0 && depth < 8; ++depth) {
        window = TransientFor(window);
        if (window == owner) {
            return true;
        }
    }
    return false;
}

} // namespace

// Checks that a box keeps above the window it blocks when the user clicks that window. Returns an
// empty string if it does, else the first condition that failed: both shown, the box transient for
// the blocked window, the box above it before the click, and still above it afterwards.
QString StaysAboveWhenClickedBeside(RoomClient& client, const QString& box, const QString& blocked)
{
    quint32 boxId = 0;
    quint32 blockedId = 0;
    QRect boxRect;
    QRect blockedRect;
    for (const QJsonValue& value : client.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
        const QJsonObject window = value.toObject();
        if (window.value("name").toString() == box) {
            boxId = window.value("xid").toString().toUInt();
            boxRect = RectOfWindow(window);
        } else if (window.value("name").toString() == blocked) {
            blockedId = window.value("xid").toString().toUInt();
            blockedRect = RectOfWindow(window);
        }
    }
    if (boxId == 0 || blockedId == 0) {
        return QStringLiteral("%1 or %2 is not shown").arg(box, blocked);
    }
    // Window managers keep a transient window above its owner, so a missing link is reported
    // first, with the owner found instead.
    if (!TransientThrough(boxId, blockedId)) {
        return QStringLiteral("%1 is transient for %2, not for %3 %4")
            .arg(box)
            .arg(TransientFor(boxId))
            .arg(blocked)
            .arg(blockedId);
    }
    // Where the blocked window lies outside the box (a corner of it), else
    // its middle, under a mask that covers it whole.
    QPoint beside = blockedRect.center();
    // Drawn in by 12 pixels, so the click lands inside the window and not on its edge: a window at
    // 0,0 of 400 by 300 gives 12,12 as the top left point.
    const QRect inner = blockedRect.adjusted(12, 12, -12, -12);
    for (const QPoint& corner :
         {inner.bottomLeft(), inner.bottomRight(), inner.topLeft(), inner.topRight()}) {
        // The first corner the box leaves free is taken, the bottom ones before the top ones. If
        // the box covers all four, the click goes to the middle.
        if (!boxRect.contains(corner)) {
            beside = corner;
            break;
        }
    }
    // Reads the stacking anew at each call, as it is polled after the click. A box that the window
    // manager does not list has index -1 and so counts as below a listed window.
    const auto below = [&]() {
        const std::vector<quint32> stacking = StackingOrder();
        return StackIndex(stacking, boxId) < StackIndex(stacking, blockedId);
    };
    // The order has to be right before the click, or a wrong order afterwards could not be put
    // down to it.
    if (below()) {
        return QStringLiteral("%1 lies under %2 before the click").arg(box, blocked);
    }
    if (!ClickAt(beside)) {
        return QStringLiteral("xdotool did not click");
    }
    // The window manager restacks at the click: the box must stay above.
    if (!testsupport::StaysFalse(below, testsupport::Quiet(1500))) {
        return QStringLiteral("%1 went under %2 at a click at %3,%4")
            .arg(box, blocked)
            .arg(beside.x())
            .arg(beside.y());
    }
    return QString();
}

} // namespace roomharness
