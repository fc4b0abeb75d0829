#include "common/SetupGui.h"

#include "common/SpawnSignals.h"
#include "redact/LogLine.h"

#include <QCoreApplication>
#include <QString>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) would rename Qt's names.
#include <X11/Xlib.h>

namespace setup {

namespace {

std::atomic<bool> g_ending{false};
QtMessageHandler g_next = nullptr;
std::atomic<OwnLog> g_ownLog{kNoOwnLog};

// The first thread here ends the process; one that comes by a second word
// of the same loss waits for it, so no exit step runs beside it.
[[noreturn]] void EndAtOnce(const QString& reason)
{
    if (g_ending.exchange(true)) {
        for (;;) {
            ::pause();
        }
    }
    const QString line = QCoreApplication::applicationName() + QStringLiteral(": ") + reason +
                         QStringLiteral("; ended at once");
    logline::Line(logline::Stream::Err, line.toStdString());
    // The program's own log has it on disk before the end: no exit step
    // follows that would write it.
    if (const OwnLog ownLog = g_ownLog.load()) {
        ownLog(line);
    }
    ::_exit(1);
}

QString DisplayName(Display* display)
{
    return display != nullptr ? QString::fromLocal8Bit(DisplayString(display))
                              : qEnvironmentVariable("DISPLAY");
}

// Xlib's word, on the thread whose call met the loss; it never returns, so
// Xlib's exit never runs.
int DisplayLost(Display* display)
{
    const int error = errno;
    EndAtOnce(QStringLiteral("the display %1 is gone (Xlib: its connection broke, %2)")
                  .arg(DisplayName(display), QString::fromStdString(std::generic_category().message(error))));
}

// Qt's word, just before its exit(1) on the window's thread (or in its own
// Xlib handler, before Xlib's exit).
void SeeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        EndAtOnce(
            QStringLiteral("the display %1 is gone (%2)").arg(qEnvironmentVariable("DISPLAY"), message));
    }
    if (g_next != nullptr) {
        g_next(type, context, message);
        return;
    }
    logline::Line(logline::Stream::Err, qFormatLogMessage(type, context, message).toStdString());
}

// Qt sets its own Xlib handler as its connection opens, before the
// routines run: this one comes after it.
void TakeDisplayLoss()
{
    XSetIOErrorHandler(&DisplayLost);
}

} // namespace

void PrepareSetupGui(OwnLog ownLog)
{
    g_ownLog.store(ownLog);
    static std::atomic<bool> added{false};
    if (!added.exchange(true)) {
        g_next = qInstallMessageHandler(&SeeQtMessage);
        // A write to a display whose server has just gone would end the
        // program by SIGPIPE before Qt or Xlib can tell the loss; failed,
        // it takes the display-loss road.
        spawnsignals::IgnoreBrokenPipes();
        qAddPreRoutine(&TakeDisplayLoss);
    }
}

} // namespace setup
