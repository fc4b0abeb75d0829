// qzroom-probe: a headless classroom over the room service (QZRoomProbe.h).

#include "QZRoomProbe.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QZRoomProbe probe;
    if (!probe.Configure(app.arguments())) {
        return 1;
    }
    probe.Start();
    return app.exec();
}
