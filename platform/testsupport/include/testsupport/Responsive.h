#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace testsupport {

// A 50 ms timer on the calling thread's event loop that keeps the longest
// gap between two of its firings: the loop kept turning while the gap
// stayed small.
class GuiPulse : public QObject
{
public:
    explicit GuiPulse(int intervalMs = 50);
    // The longest gap since the start (or the last Reset), the running one
    // included.
    qint64 LongestGapMs() const;
    int Beats() const { return m_beats; }
    void Reset();

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0;
    qint64 m_longestMs = 0;
    int m_beats = 0;
};

// The stall watch's lines ("[StallWatch] GUI thread stalled N ms (cpu C ms,
// blocked B ms, ...) ...") in logs whose own length C + B is above limitMs:
// the time the thread computed or slept in a call of its own (a read, a
// peer, a child), not the waits that grow with a busy machine's load (for a
// processor, the program's other threads, the display server, disk syncs).
QStringList StallsOver(const QString& logs, int limitMs);

// The longest stall any client may show in a test of real clients, on the
// plain build.
constexpr int kStallLimitMs = 500;
// Under the thread checker a program's first report, a suppressed one too,
// names its frames from the debug information of every library then loaded,
// read on the reporting thread: about 3 s of processor time in a client
// (0.9 s for the 16 MB room library alone). When that thread is the
// interface thread, one of its stalls carries that reading.
#if defined(__SANITIZE_THREAD__)
constexpr int kCheckersFirstNamingMs = 3000;
#else
constexpr int kCheckersFirstNamingMs = 0;
#endif
// That limit on this build: a stall's own length is the interface thread's
// processor time and its own calls, which the checkers' builds slow as
// they slow every program (Patience; kStallLimitMs on the plain build),
// and the thread checker's first naming of frames.
int StallLimitMs();

// The longest a user may find a client's window unresponsive on the roads
// every lesson takes (the start and sign-in, the class's entry and its
// start), by its own work, on the plain build.
constexpr int kResponsiveLimitMs = 100;
// That limit on this build, grown as StallLimitMs() is.
int ResponsiveLimitMs();
// A stall of the watch's report (the control socket's "stalls"): its own
// length, as StallsOver counts a line's.
qint64 OwnMs(const QJsonObject& stall);

// Of stall lines, those that are not a known stall still to be mended (a
// table walk: a new stall fails its test, a known one is only listed).
QStringList NewStalls(const QStringList& stalls);

// The stalls in a test's client logs that fail it: new ones whose own
// length is over StallLimitMs().
QStringList StallsOverTheLimit(const QString& logs);

} // namespace testsupport
