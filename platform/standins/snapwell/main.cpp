// snapwell PATH: the screenshot program the chat starts. It freezes the
// primary screen and lets the user choose what to keep, as a screenshot
// tool does: a drag keeps that region, a click keeps the window under the
// pointer (the screen when no window is there), Enter keeps the whole
// screen; Escape or the right button gives up (no file, exit 0). The choice
// goes into PATH (a JPEG or PNG by its extension) and the program exits 0.
// For tests the environment switches SNAPWELL_MODE=cancel (the user gave up
// at once), SNAPWELL_MODE=screen (the whole screen at once) and
// SNAPWELL_MODE=hang (never ends by itself).
//
// Threads: the GUI thread only.
#include "log/LogManager.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>
#include <QScreen>
#include <QVector>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

void Log(LogLevel level, const QString& text)
{
    QZ_LOG_FN("snapwell", level, text);
}

// The shown top-level windows of the X screen, bottom to top, in screen
// pixels, read once as the screen is frozen.
QVector<QRect> ShownWindows()
{
    QVector<QRect> windows;
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn) != 0) {
        xcb_disconnect(conn);
        return windows;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const auto freeing = [](void* reply) { std::free(reply); };
    std::unique_ptr<xcb_query_tree_reply_t, decltype(freeing)> tree(
        xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr), freeing);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(freeing)> attributes(
                xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, children[i]), nullptr),
                freeing);
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(freeing)> geometry(
                xcb_get_geometry_reply(conn, xcb_get_geometry(conn, children[i]), nullptr), freeing);
            if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
                continue;
            }
            const int border = geometry->border_width;
            windows << QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                             geometry->height + 2 * border);
        }
    }
    xcb_disconnect(conn);
    return windows;
}

// The frozen screen over the whole screen, darkened except what would be
// kept: the region being dragged, else the window under the pointer.
class Chooser : public QRasterWindow
{
public:
    enum class Outcome
    {
        Open = 1,
        Chosen = 2,
        Cancelled = 3
    };

    Chooser(const QPixmap& shot, const QRect& screen, QVector<QRect> windows)
        : m_shot(shot), m_screen(screen), m_windows(std::move(windows))
    {
        setTitle(QStringLiteral("snapwell"));
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::X11BypassWindowManagerHint);
        setGeometry(screen);
        setCursor(Qt::CrossCursor);
    }

    Outcome Result() const { return m_outcome; }
    // In screen pixels, logical.
    QRect Chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawPixmap(QRect(QPoint(0, 0), m_screen.size()), m_shot);
        p.fillRect(QRect(QPoint(0, 0), m_screen.size()), QColor(0, 0, 0, 110));
        const QRect keep = Candidate().translated(-m_screen.topLeft());
        if (!keep.isEmpty()) {
            const qreal ratio = m_shot.devicePixelRatio();
            const QRect source(qRound(keep.x() * ratio), qRound(keep.y() * ratio),
                               qRound(keep.width() * ratio), qRound(keep.height() * ratio));
            p.drawPixmap(keep, m_shot, source);
            p.setPen(QPen(QColor(0, 150, 255), 1));
            p.drawRect(keep.adjusted(0, 0, -1, -1));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton) {
            Finish(Outcome::Cancelled, QRect());
            return;
        }
        if (event->button() == Qt::LeftButton) {
            m_pressed = true;
            m_from = event->globalPos();
            m_to = m_from;
            update();
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        m_pointer = event->globalPos();
        if (m_pressed) {
            m_to = m_pointer;
        }
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressed) {
            return;
        }
        m_to = event->globalPos();
        m_pointer = m_to;
        const QRect chosen = Candidate();
        m_pressed = false;
        Finish(Outcome::Chosen, chosen);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            Finish(Outcome::Cancelled, QRect());
        } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            Finish(Outcome::Chosen, m_screen);
        }
    }

private:
    // What a release now would keep.
    QRect Candidate() const
    {
        if (m_pressed && (m_to - m_from).manhattanLength() >= kDragPixels) {
            // From the press up to, not including, the release.
            const QPoint topLeft(std::min(m_from.x(), m_to.x()), std::min(m_from.y(), m_to.y()));
            const QPoint end(std::max(m_from.x(), m_to.x()), std::max(m_from.y(), m_to.y()));
            return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())).intersected(m_screen);
        }
        const QPoint at = m_pressed ? m_from : m_pointer;
        for (int i = m_windows.size() - 1; i >= 0; --i) {
            if (m_windows[i].contains(at)) {
                return m_windows[i].intersected(m_screen);
            }
        }
        return m_screen;
    }

    void Finish(Outcome outcome, const QRect& chosen)
    {
        if (m_outcome != Outcome::Open) {
            return;
        }
        m_outcome = outcome;
        m_chosen = chosen;
        hide();
        QGuiApplication::quit();
    }

    static constexpr int kDragPixels = 4;

    QPixmap m_shot;
    QRect m_screen;
    QVector<QRect> m_windows;
    bool m_pressed = false;
    QPoint m_from;
    QPoint m_to;
    QPoint m_pointer{-1, -1};
    Outcome m_outcome = Outcome::Open;
    QRect m_chosen;
};

int Save(const QPixmap& shot, const QRect& screen, const QRect& chosen, const QString& path)
{
    const qreal ratio = shot.devicePixelRatio();
    const QRect local = chosen.translated(-screen.topLeft());
    const QPixmap part = shot.copy(QRect(qRound(local.x() * ratio), qRound(local.y() * ratio),
                                         qRound(local.width() * ratio), qRound(local.height() * ratio)));
    if (part.isNull() || !part.save(path)) {
        Log(LogLevel::Error, QStringLiteral("cannot write the screenshot into %1").arg(path));
        return 1;
    }
    Log(LogLevel::Info, QStringLiteral("kept %1,%2 %3x%4 in %5")
                            .arg(chosen.x())
                            .arg(chosen.y())
                            .arg(chosen.width())
                            .arg(chosen.height())
                            .arg(path));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].isEmpty()) {
        Log(LogLevel::Error, QStringLiteral("usage: snapwell PATH.jpg"));
        return 2;
    }
    const QByteArray mode = qgetenv("SNAPWELL_MODE");
    if (mode == "cancel") {
        return 0;
    }
    if (mode == "hang") {
        return app.exec();
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen != nullptr ? screen->grabWindow(0) : QPixmap();
    if (shot.isNull()) {
        Log(LogLevel::Error, QStringLiteral("cannot capture the screen into %1").arg(args[1]));
        return 1;
    }
    const QRect geometry = screen->geometry();
    if (mode == "screen") {
        return Save(shot, geometry, geometry, args[1]);
    }
    Chooser chooser(shot, geometry, ShownWindows());
    chooser.show();
    chooser.requestActivate();
    app.exec();
    if (chooser.Result() != Chooser::Outcome::Chosen || chooser.Chosen().isEmpty()) {
        Log(LogLevel::Info, QStringLiteral("the screenshot was given up"));
        return 0;
    }
    return Save(shot, geometry, chooser.Chosen(), args[1]);
}
