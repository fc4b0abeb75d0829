// Translucent windows on an X screen without a compositing manager (the
// virtual X server runs none): shown through the guard they paint an opaque
// form of themselves, never black where they would let the desktop
// through; once a compositing manager owns the screen they stay
// translucent.
#include "testsupport/TestEnv.h"
#include "widgets/Translucency.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QX11Info>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// A box with a white rounded face and clear corners, as the room's
// pop-ups are drawn.
class RoundedBox : public QWidget
{
public:
    RoundedBox() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(100, 100, 200, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(rect(), 30, 30);
    }
};

// The screen's colour at the global point.
QColor ScreenAt(const QPoint& point)
{
    const QImage seen = QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage();
    return seen.isNull() ? QColor() : seen.pixelColor(0, 0);
}

// Shown through the guard, painted, and the screen's colour in its corner.
QColor CornerOf(RoundedBox& box)
{
    box.show();
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return box.windowHandle() && box.windowHandle()->isExposed(); }, 10000));
    box.repaint();
    QColor corner;
    // The face's middle shows white once the server has the picture.
    testsupport::WaitFor([&]() { return ScreenAt(box.geometry().center()) == QColor(Qt::white); }, 10000);
    corner = ScreenAt(box.geometry().topLeft() + QPoint(2, 2));
    return corner;
}

// Holds the screen's compositing-manager selection, as a compositor does.
class FakeCompositor
{
public:
    FakeCompositor()
    {
        int screen = 0;
        m_conn = xcb_connect(nullptr, &screen);
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, root->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, uint16_t(name.size()), name.constData()), nullptr);
        xcb_set_selection_owner(m_conn, m_window, atom->atom, XCB_CURRENT_TIME);
        free(atom);
        xcb_flush(m_conn);
    }
    ~FakeCompositor()
    {
        xcb_destroy_window(m_conn, m_window);
        xcb_disconnect(m_conn);
    }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_window = 0;
};

TEST(TranslucentWindows, WithoutACompositorTheyPaintOpaqueNotBlack)
{
    translucency::WindowGuard::Install();
    ASSERT_FALSE(translucency::CompositingRuns());
    RoundedBox box;
    EXPECT_FALSE(translucency::ShowsTranslucent(&box));
    const QColor corner = CornerOf(box);
    EXPECT_FALSE(box.testAttribute(Qt::WA_TranslucentBackground));
    // The box's own opaque background, not the black of clear pixels.
    EXPECT_EQ(corner, box.palette().color(QPalette::Window)) << corner.name().toStdString();
}

// The depth of an X window.
int DepthOf(WId id)
{
    xcb_connection_t* conn = QX11Info::connection();
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(conn, xcb_get_geometry(conn, static_cast<xcb_drawable_t>(id)), nullptr);
    const int depth = geometry != nullptr ? geometry->depth : -1;
    free(geometry);
    return depth;
}

QStringList g_xErrors;

void KeepXErrors(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains(QLatin1String("XCB error"))) {
        g_xErrors << text;
    }
}

// Every request sent so far answered, and what came back read.
void Settle()
{
    xcb_connection_t* conn = QX11Info::connection();
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    QCoreApplication::processEvents();
}

TEST(TranslucentWindows, WithoutACompositorTheNativeViewsOfAWindowShareItsDepth)
{
    translucency::WindowGuard::Install();
    ASSERT_FALSE(translucency::CompositingRuns());
    g_xErrors.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepXErrors);
    RoundedBox box;
    // A native view made with the window, as a video view of a page.
    auto* early = new QWidget(&box);
    early->setAttribute(Qt::WA_NativeWindow);
    early->setGeometry(10, 10, 60, 40);
    const QColor corner = CornerOf(box);
    // One made once the window shows, as a page built on its first visit.
    auto* late = new QWidget(&box);
    late->setAttribute(Qt::WA_NativeWindow);
    late->setGeometry(80, 10, 60, 40);
    late->show();
    // One depth for the window and every native view in it: the window's
    // backing store is put into each of them.
    const int depth = DepthOf(box.winId());
    EXPECT_GT(depth, 0);
    EXPECT_EQ(DepthOf(early->winId()), depth);
    EXPECT_EQ(DepthOf(late->winId()), depth);
    // Painted into the window and both views, minimised and back.
    for (int i = 0; i < 3; ++i) {
        box.repaint();
        Settle();
    }
    box.showMinimized();
    Settle();
    box.showNormal();
    box.repaint();
    Settle();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_xErrors.isEmpty()) << g_xErrors.join('\n').toStdString();
    EXPECT_EQ(corner, box.palette().color(QPalette::Window)) << corner.name().toStdString();
    EXPECT_EQ(ScreenAt(box.geometry().center()), QColor(Qt::white));
}

TEST(TranslucentWindows, StayTranslucentWhileACompositorRuns)
{
    translucency::WindowGuard::Install();
    FakeCompositor compositor;
    ASSERT_TRUE(testsupport::WaitFor([]() { return translucency::CompositingRuns(); }, 10000));
    RoundedBox box;
    EXPECT_TRUE(translucency::ShowsTranslucent(&box));
    box.show();
    EXPECT_TRUE(box.testAttribute(Qt::WA_TranslucentBackground));
}

} // namespace
