#include "utils/GuiProgram.h"

#include "common/SpawnSignals.h"
#include "redact/LogLine.h"
#include "utils/SessionBus.h"
#include "utils/UnplannedExit.h"

#include <QCoreApplication>
#include <QString>
#include <atomic>
#include <cerrno>
#include <system_error>

// Last: Xlib's macros (None, Bool, Status) would rename Qt's names.
#include <X11/Xlib.h>

namespace {

// Xlib's word that the display's connection broke, on the thread whose
// call met it. Qt's handler and Xlib's own exit from that thread while Qt's
// event thread makes its exit for the same loss: two exits at once take the
// exit steps twice, at the same time. This one never returns, so Xlib's
// exit handler never runs.
int DisplayLost(Display* display)
{
    const int error = errno;
    const QString name =
        display != nullptr ? QString::fromLocal8Bit(DisplayString(display)) : qEnvironmentVariable("DISPLAY");
    unplannedexit::EndAtOnce(1,
                             QStringLiteral("the display %1 is gone (Xlib: its connection broke, %2)")
                                 .arg(name, QString::fromStdString(std::generic_category().message(error))));
}

// Qt sets its own handler as its connection opens, in the application's
// making, before the routines run: this one comes after it, each time an
// application is made.
void TakeDisplayLoss()
{
    XSetIOErrorHandler(&DisplayLost);
}

} // namespace

void PrepareGuiProgram()
{
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache, true);
    const QString note = sessionbus::KeepFromLaunching();
    if (!note.isEmpty()) {
        logline::Print(logline::Stream::Err, "%s: %s\n", program_invocation_short_name, qPrintable(note));
    }
    static std::atomic<bool> added{false};
    if (!added.exchange(true)) {
        // A write to a display whose server has just gone would end the
        // program by SIGPIPE before Qt or Xlib can tell the loss; failed,
        // it takes the display-loss road.
        spawnsignals::IgnoreBrokenPipes();
        qAddPreRoutine(&TakeDisplayLoss);
    }
}
