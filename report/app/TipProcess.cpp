/*
 * Runs both ends of the pipe between the report program and its tip window. CTipProcess starts the
 * program again in tip mode, collects its output into lines and turns them, and the process's end,
 * into the Shown and Closed signals. RunTipWindow is the child's main loop: it shows the window,
 * reports that on standard output, then reads standard input until the window closes or the pipe
 * ends. Both sides buffer partial lines and drop an unfinished one that grows past kMaxLineBytes.
 */
#include "TipProcess.h"

#include "ReportMain.h"
#include "TipWindow.h"
#include "log/LogManager.h"
#include "utils/ProgramRun.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <unistd.h>

namespace qzreport {

namespace {

constexpr int kEndGraceMs = 2000;
constexpr int kMaxLineBytes = 256;

} // namespace

bool HasWindowSystem()
{
    // Looks only at the environment and opens no connection, so a set variable doesn't prove that
    // the display can be reached.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

CTipProcess::CTipProcess(QObject* parent) : QObject(parent) {}

CTipProcess::~CTipProcess()
{
    // The signals are cut before stopping, so that the run's end can't call back into an object
    // that is being destroyed.
    if (m_run && m_run->Running()) {
        // Its input closing tells the window to go; the run's end stops
        // what is still there.
        disconnect(m_run.get(), nullptr, this, nullptr);
        m_run->CloseInput();
        m_run->Stop(kEndGraceMs);
    }
}

void CTipProcess::Open(int pendingCount)
{
    if (IsRunning()) {
        return;
    }
    m_output.clear();
    // The flags describe one run, so they start afresh here; m_closed going back to false is what
    // makes IsRunning true again.
    m_shown = false;
    m_closed = false;
    m_run = std::make_unique<ProgramRun>();
    // Connected before Start, so that a failure reported during the start isn't missed.
    connect(m_run.get(), &ProgramRun::Output, this, &CTipProcess::OnOutput);
    connect(m_run.get(), &ProgramRun::Finished, this, [this](const ProgramRun::Result& result) {
        if (!result.started) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("tip window's program did not start: %1").arg(result.error));
        }
        OnFinished(result.started, result.crashed, result.exitCode);
    });
    ProgramRun::Options options;
    options.stream = true;
    // The child's error output goes straight to this program's own; only its standard output
    // carries the protocol.
    options.channels = QProcess::ForwardedErrorChannel;
    m_run->Start(ReportProgramPath(),
                 {QStringLiteral("/mode=tip"), QStringLiteral("/count=%1").arg(pendingCount)}, options);
}

void CTipProcess::UploadsFinished()
{
    if (IsRunning()) {
        m_run->Write("finished\n");
    }
}

bool CTipProcess::IsRunning() const
{
    return m_run && !m_closed;
}

void CTipProcess::OnOutput(const QByteArray& bytes)
{
    m_output += bytes;
    int end = -1;
    // A read may hold half a line or several: "sho" stays in m_output until "wn\n" arrives.
    while ((end = m_output.indexOf('\n')) >= 0) {
        const QByteArray line = m_output.left(end).trimmed();
        m_output.remove(0, end + 1);
        if (line == "shown" && !m_shown) {
            m_shown = true;
            emit Shown();
        }
    }
    if (m_output.size() > kMaxLineBytes) {
        m_output.clear();
    }
}

void CTipProcess::OnFinished(bool started, bool crashed, int exitCode)
{
    // Keeps Closed to one emission per run.
    if (m_closed) {
        return;
    }
    m_closed = true;
    // Only an unusual end is logged; a window that was shown and exited with 0 closes silently.
    if (!m_shown || !started || crashed || exitCode != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("tip window ended (shown %1, started %2, signal %3, exit %4)")
                                    .arg(m_shown ? 1 : 0)
                                    .arg(started ? 1 : 0)
                                    .arg(crashed ? 1 : 0)
                                    .arg(exitCode));
    }
    emit Closed();
}

int RunTipWindow(int pendingCount)
{
    // Widgets need a full QApplication; under a plain QCoreApplication the cast gives null.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("tip window: no display to show it on"));
        return 1;
    }
    // The window hides itself while a switch-off is armed, so the process must end by Closed or by
    // the end of input, not by the lack of visible windows.
    QApplication::setQuitOnLastWindowClosed(false);
    // The window deletes itself on close; QPointer then turns null, which the input handler below
    // checks.
    QPointer<CTipWindow> window = new CTipWindow(pendingCount);
    // Queued, because a quit called before exec has begun would have no effect.
    QObject::connect(window.data(), &CTipWindow::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // The report program's lines; its end (closed input) is the window's too.
    QByteArray input;
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, qApp, [&] {
        char buffer[kMaxLineBytes];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (got <= 0) {
            // At the end of input the descriptor stays readable, so an enabled notifier would fire
            // without pause.
            notifier.setEnabled(false);
            QZ_LOG(LogLevel::Plain, QStringLiteral("tip window: the report program is gone"));
            if (window) {
                window->close();
            } else {
                QCoreApplication::quit();
            }
            return;
        }
        input.append(buffer, int(got));
        int end = -1;
        while ((end = input.indexOf('\n')) >= 0) {
            if (input.left(end).trimmed() == "finished" && window) {
                window->UploadsFinished();
            }
            input.remove(0, end + 1);
        }
        if (input.size() > kMaxLineBytes) {
            input.clear();
        }
    });
    window->PlaceAtWorkAreaCorner(true);
    if (!window->isVisible()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("tip window: not shown"));
        return 1;
    }
    static constexpr char kShown[] = "shown\n";
    // sizeof counts the closing NUL: 7 - 1 writes the 6 bytes of "shown\n".
    if (::write(STDOUT_FILENO, kShown, sizeof kShown - 1) != ssize_t(sizeof kShown - 1)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("tip window: the report program does not hear it"));
    }
    const int code = QApplication::exec();
    // Null when the close already deleted the window, and deleting null does nothing.
    delete window.data();
    return code;
}

} // namespace qzreport
