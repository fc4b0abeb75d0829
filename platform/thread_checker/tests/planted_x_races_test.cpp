// Races planted in code of ours that runs under Qt's X platform (its event
// reading, painting and delivery on a real X server): each must still be
// reported. Each runs in a copy of this program on a virtual screen of the
// test's own, whose report (exit 66) the test claims as its own.
#include "testsupport/CheckerReports.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VirtualScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScreen>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

const char kPlanted[] = "TAVLO_TEST_PLANTED_RACE";

bool Planted(const char* name)
{
    return qgetenv(kPlanted) == name;
}

// Paints a value of ours that another thread writes.
class Gauge : public QWidget
{
public:
    int level = 0;
    std::atomic<int> painted{0};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(level % 256, 0, 0));
        painted.fetch_add(1, std::memory_order_relaxed);
    }
};

TEST(PlantedXRace, Paint)
{
    if (!Planted("x_paint")) {
        GTEST_SKIP() << "run in a copy of the program by PlantedXRaces";
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Gauge gauge;
    gauge.resize(200, 100);
    gauge.show();
    // Written with no lock while the window thread paints it, from the X
    // server's exposures and from repaints asked for here.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            ++gauge.level;
        }
    });
    QElapsedTimer waited;
    waited.start();
    while (gauge.painted.load(std::memory_order_relaxed) < 50 &&
           waited.elapsed() < testsupport::Patience(30000)) {
        gauge.update();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    stop.store(true, std::memory_order_relaxed);
    writer.join();
    FAIL() << "the race went unreported (" << gauge.painted.load() << " paints)";
}

TEST(PlantedXRace, GrabOffTheGuiThread)
{
    if (!Planted("x_grab")) {
        GTEST_SKIP() << "run in a copy of the program by PlantedXRaces";
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget window;
    window.resize(64, 64);
    window.show();
    // A worker grabs the screen through Qt's X connection, the GUI thread's,
    // while the GUI thread handles that connection's events: libxcb makes
    // the grab's events on the worker, Qt's GUI thread frees them.
    QScreen* screen = QGuiApplication::primaryScreen();
    std::atomic<bool> stop{false};
    std::atomic<int> grabs{0};
    std::thread grabber([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            screen->grabWindow(0, 0, 0, 16, 16);
            grabs.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The checker's report ends the program; nothing else ends the wait.
    testsupport::WaitFor(
        [&] {
            window.update();
            return false;
        },
        testsupport::Patience(30000));
    stop.store(true, std::memory_order_relaxed);
    grabber.join();
    FAIL() << "the race went unreported (" << grabs.load() << " grabs)";
}

TEST(PlantedXRaces, EachIsReported)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker's build only";
#endif
    testsupport::VirtualScreen screen;
    QString error;
    ASSERT_TRUE(screen.Start(QStringLiteral("640x480"), &error)) << error.toStdString();
    QProcessEnvironment environment = screen.Environment(QProcessEnvironment::systemEnvironment());
    // The copy's test main keeps the screen it is told is the test's.
    environment.insert(QStringLiteral("TAVLO_TEST_DISPLAY"), screen.Display());
    testsupport::ExpectRacesReported(
        kPlanted,
        {
            // A widget's paint (under Qt's X platform) against a
            // writer thread, under the shipped suppressions.
            {"x_paint", "PlantedXRace.Paint", "#0 paintEvent"},
            // A grab through Qt's X connection off the GUI
            // thread (the captures use a connection of
            // their own): Qt's free of the grab's events on
            // the GUI thread is not left out.
            {"x_grab", "PlantedXRace.GrabOffTheGuiThread", "QXcbConnection::processXcbEvents"},
        },
        environment);
}

} // namespace
