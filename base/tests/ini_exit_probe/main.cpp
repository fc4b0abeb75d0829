// A program for the settings writer's end: one settings write on the turning
// interface thread, then the end as soon as it has returned, the way the
// small tools end after their last write (tavlo-saved-signin's agreement).
//   ini_exit_probe FILE
// Prints "queued" once the write has returned, then, right after the
// application object has gone, "on disk" or "not on disk" as FILE holds the
// value or not. Exit 0 when the value was on disk by then.
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ini_exit_probe FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    {
        QCoreApplication app(argc, argv);
        QTimer::singleShot(0, &app, [&] {
            const int status = Tools::WriteIni(path, QStringLiteral("/Probe/Written"), QStringLiteral("yes"));
            std::printf("queued %d\n", status);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        app.exec();
    }
    QFile file(path);
    const bool onDisk = file.open(QIODevice::ReadOnly) && file.readAll().contains("Written=yes");
    std::printf("%s\n", onDisk ? "on disk" : "not on disk");
    std::fflush(stdout);
    return onDisk ? 0 : 1;
}
