#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the GUI thread, so that a stop
// from outside runs the same ordered shutdown as quitting from the tray.
// The signal handler only writes one byte to a pipe. Once the shutdown has
// begun, further stops are logged and ignored; the handler stays installed
// after this object is gone, so a late stop never cuts the process's end
// short.
//
// Threads: made and used on the GUI thread; the handler runs anywhere.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(std::function<void(int signal)> onStop, QObject* parent = nullptr);
    ~StopSignals() override;
    bool IsInstalled() const { return m_notifier != nullptr; }

    // From now on a stop only leaves a log line.
    void IgnoreFurtherStops();
    // Handles the stops that came meanwhile (the shutdown runs without an
    // event loop).
    void DispatchPending();

private:
    std::function<void(int)> m_onStop;
    bool m_stopTaken = false;
    QSocketNotifier* m_notifier = nullptr;
};
