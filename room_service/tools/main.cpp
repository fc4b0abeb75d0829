// qzroom-probe: a headless classroom over the room service (QZRoomProbe.h).

#include "QZRoomProbe.h"
#include "log/LogManager.h"

#include <QGuiApplication>
#include <QStringList>
#include <cstdlib>

int main(int argc, char** argv)
{
    // A GUI application, so that screen sharing can capture the X11 screen
    // it runs on; without a display it runs offscreen (nothing to share).
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Read before the application takes its own options out ("--style").
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    QGuiApplication app(argc, argv);
    // The room service's own log and the engine runtime's, under the probe's HOME.
    LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_AVRT});
    QZRoomProbe probe;
    if (!probe.Configure(args)) {
        return 1;
    }
    probe.Start();
    return app.exec();
}
