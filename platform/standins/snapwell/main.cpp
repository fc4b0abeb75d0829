// snapwell PATH: the screenshot program the chat starts. Grabs the primary
// screen into PATH (a JPEG or PNG by its extension) and exits 0. For tests
// the environment switches SNAPWELL_MODE=cancel (the user gave up: no file,
// exit 0) and SNAPWELL_MODE=hang (never ends by itself).
#include "log/LogManager.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].isEmpty()) {
        QZ_LOG_FN("snapwell", LogLevel::Error, QStringLiteral("usage: snapwell PATH.jpg"));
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
    if (shot.isNull() || !shot.save(args[1])) {
        QZ_LOG_FN("snapwell", LogLevel::Error,
                  QStringLiteral("cannot capture the screen into %1").arg(args[1]));
        return 1;
    }
    return 0;
}
