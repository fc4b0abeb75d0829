// A program for the unplanned exit's test: watched, it makes a static
// object whose end leaves a mark (the end a class's running threads would
// meet), starts its event loop, queues a setting and a file there, then
// ends one way:
//   unplanned_exit_probe display|planned FOLDER
// display: Qt's warning of a broken X connection, then exit(1), as Qt's xcb
// layer ends a program whose X server went; planned: the program's own end
// (main returns 0). Its main log's path is its first line on stdout.
#include "log/LogManager.h"
#include "utils/DiskQueue.h"
#include "utils/Tools.h"
#include "utils/UnplannedExit.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct MarksItsEnd
{
    QByteArray path;
    ~MarksItsEnd()
    {
        QFile file(QString::fromLocal8Bit(path));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("ended");
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: unplanned_exit_probe display|planned FOLDER\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const bool display = std::strcmp(argv[1], "display") == 0;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    LogManager::InitInstance({LogManager::LOG_MAIN});
    LogManager::InstallQtMessageHandler();
    std::printf("%s\n", qPrintable(LogManager::LogFilePath(LogManager::LOG_MAIN)));
    std::fflush(stdout);
    unplannedexit::Watch();
    static MarksItsEnd marks{QFile::encodeName(folder + QStringLiteral("/static-ended"))};
    QTimer::singleShot(0, &app, [&] {
        Tools::WriteIni(folder + QStringLiteral("/settings.ini"), QStringLiteral("Probe/Value"),
                        QStringLiteral("kept"));
        diskqueue::Replace(folder + QStringLiteral("/queued.txt"), "queued");
        if (display) {
            qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            std::exit(1);
        }
        app.quit();
    });
    app.exec();
    diskqueue::Drain(5000);
    LogManager::UninitInstance();
    unplannedexit::Planned();
    return 0;
}
