#include "FloatingBall.h"
#include "ScreenScale.h"
#include "common/AppPaths.h"
#include "utils/GuiProgram.h"
#include "utils/UnplannedExit.h"
#include "widgets/Translucency.h"

#include <QApplication>
#include <QLockFile>

int main(int argc, char* argv[])
{
    // A sharp 1920 x 1080 screen keeps its pixels; a screen that cannot be
    // asked is scaled like any other.
    sysmon::ScreenFacts screen;
    if (!sysmon::ReadScreenFacts(&screen) || sysmon::WantsHighDpiScaling(screen)) {
        QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    }
    // The ball and its panel paint with the raster engine alone: without
    // this, Qt makes every widget window through its GL layer, whose making
    // faults (in Mesa's GLX) when the X server goes meanwhile.
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    PrepareGuiProgram();
    QApplication app(argc, argv);
    // Until the ends below, Qt's exit as the display goes ends the process
    // at once, not through static ends under the ball's running threads.
    unplannedexit::Watch();
    translucency::WindowGuard::Install();
    // One copy for this user: a second one leaves at once, before any window.
    AppPaths::EnsureDir(AppPaths::RuntimeDir());
    QLockFile lock(AppPaths::RuntimeDir() + QStringLiteral("/QZFloatingBall"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        unplannedexit::Planned();
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("Orbitune"));
    QApplication::setQuitOnLastWindowClosed(true);
    FloatingBall ball;
    ball.show();
    const int code = app.exec();
    unplannedexit::Planned();
    return code;
}
