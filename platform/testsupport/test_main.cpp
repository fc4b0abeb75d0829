// Shared test main: a private HOME and XDG tree per process, then the Qt
// application object the tests need, then GoogleTest.
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#ifdef TAVLO_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + "/tavlo-test-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    // For the programs and scripts the tests start (the stand-in's ready
    // line, the demo's waits).
    setenv("TAVLO_TEST_SLOWDOWN", QByteArray::number(testsupport::Slowdown()).constData(), 1);
    if (!getenv("DISPLAY") && !getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    TestApp app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the tests handed to deleteLater goes before the application
    // object, as it does when a program's event loop ends (QCoreApplication::
    // exec): a browser page left for later otherwise outlives its profile.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
