// A program with a window for the display loss's test (gui_display_loss_test.cpp):
// prepared and watched as every windowed program is, it makes a static object
// whose end leaves a mark, shows a window and says "ready". A line on its
// standard input (written once its X server is gone) has a worker thread make
// an Xlib call, which meets the broken connection:
//   display_loss_probe xlib|both FOLDER
// xlib: the window's thread waits for good, so only the worker's Xlib call
// sees the loss; both: the window's thread runs its loop, so Qt's own exit
// for the loss comes beside the worker's.
#include "log/LogManager.h"
#include "utils/GuiProgram.h"
#include "utils/UnplannedExit.h"

#include <QApplication>
#include <QFile>
#include <QSemaphore>
#include <QWidget>
#include <QX11Info>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstring>
#include <thread>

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
    if (argc != 3 || (std::strcmp(argv[1], "xlib") != 0 && std::strcmp(argv[1], "both") != 0)) {
        std::fprintf(stderr, "usage: display_loss_probe xlib|both FOLDER\n");
        return 2;
    }
    PrepareGuiProgram();
    QApplication app(argc, argv);
    LogManager::InitInstance({LogManager::LOG_MAIN});
    LogManager::InstallQtMessageHandler();
    unplannedexit::Watch();
    Display* display = QX11Info::display();
    if (display == nullptr) {
        std::fprintf(stderr, "display_loss_probe: no X display\n");
        unplannedexit::Planned();
        return 2;
    }
    static MarksItsEnd marks{
        QFile::encodeName(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/static-ended"))};
    QWidget window;
    window.resize(64, 64);
    window.show();
    XSync(display, False);
    std::thread worker([display] {
        char line[16];
        if (std::fgets(line, sizeof line, stdin) != nullptr) {
            XSync(display, False);
        }
        std::fprintf(stderr, "display_loss_probe: the Xlib call returned\n");
    });
    worker.detach();
    std::printf("ready\n");
    std::fflush(stdout);
    if (std::strcmp(argv[1], "xlib") == 0) {
        QSemaphore never;
        never.acquire();
    }
    const int code = app.exec();
    unplannedexit::Planned();
    return code;
}
