// qzroom-probe: a headless classroom over the room service (QZRoomProbe.h).

#include "QZRoomProbe.h"
#include "log/LogManager.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The room service's own log, under the probe's HOME.
    LogManager::InitInstance({LogManager::LOG_MAIN});
    QZRoomProbe probe;
    if (!probe.Configure(app.arguments())) {
        return 1;
    }
    probe.Start();
    return app.exec();
}
