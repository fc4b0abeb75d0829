#pragma once

#include <QObject>
#include <memory>

class ProgramRun;

namespace qzreport {

// The tip window in a process of its own ("QZReport /mode=tip /count=N"),
// so that the resident report program, which waits and sends logs through
// the whole class, never starts a window system's connection, fonts or
// widgets it only needs when the main program closes with uploads pending.
//
// Its lines: the window's process writes "shown" once its window is on
// the screen; this side writes "finished" once the uploads are done, and
// its end of the pipe closing tells the window to go. The window's process
// ending is the window closed.
//
// Threads: the thread that made it (the worker's).
class CTipProcess : public QObject
{
    Q_OBJECT

public:
    explicit CTipProcess(QObject* parent = nullptr);
    ~CTipProcess() override;

    // Starts the window's process; Closed follows when it could not start.
    void Open(int pendingCount);
    void UploadsFinished();
    bool IsRunning() const;
    bool IsShown() const { return m_shown; }

signals:
    void Shown();
    void Closed();

private:
    void OnOutput(const QByteArray& bytes);
    void OnFinished(bool started, bool crashed, int exitCode);

    std::unique_ptr<ProgramRun> m_run;
    QByteArray m_output;
    bool m_shown = false;
    bool m_closed = false;
};

// Whether a window could show: a display, or a platform named for Qt.
bool HasWindowSystem();

// The "/mode=tip" side, under an application object with windows: shows the
// window, follows its lines on standard input and ends when it closes.
int RunTipWindow(int pendingCount);

} // namespace qzreport
