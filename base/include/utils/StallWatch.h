#pragma once

#include "common/QZExport.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/types.h>
#include <thread>

// Finds the moments the interface thread does not turn: a thread of its own
// posts a beat to the interface thread whenever none is pending (every
// BeatMs(): a tenth of the threshold, 20 to 100 ms); a beat that waits
// longer than the threshold is a stall. While a
// beat is overdue the watch notes what the interface thread is running: the
// receiver class of the event it began last (and its parent's class), the
// innermost scope markers (StallScope) and the call it sleeps in most. Each
// stall becomes one log line ("[StallWatch] GUI thread stalled N ms (cpu C
// ms, blocked B ms, ...) in ...") and an entry of Report(),
// which the test-mode control socket hands out. A beat overdue by the hang
// limit goes to the hang handler while the thread is still held (the main
// program sends it down the crash report's road), and the room's lag
// figures are taken from the same beats (AddBeatListener).
//
// The thread's state is sampled while a beat is overdue, and the call it
// sleeps in is read. C is its CPU time; B the time it slept in a call of
// its own (a read, a peer, a child); then the time it waited on the
// program's own threads (a lock, a join), on the display server's answer
// and on disk syncs (a file synced, opened, renamed or removed). The rest is the machine's other work keeping
// it from a processor. C + B is the stall's own length: about the same on a busy machine as on an idle one,
// where the other waits grow with the load.
//
// While it runs, the watch names the interface thread to the tests'
// tripwire for disk syncs, when a test preloaded it into the program
// (platform/testsupport/synctrip): a sync there fails the test.
//
// Threads: Start, Stop, the destructor, Report and the scope markers belong
// to the interface thread; the watch's own thread only posts beats and
// takes notes.
class QZ_API StallWatch : public QObject
{
    Q_OBJECT
public:
    struct Stall
    {
        qint64 ms = 0;
        qint64 cpuMs = 0;
        qint64 blockedMs = 0;
        qint64 threadsMs = 0;
        qint64 displayMs = 0;
        qint64 diskMs = 0;
        QString what;
    };
    using Sink = std::function<void(const QString&)>;
    // The watch's thread, once per beat overdue by the hang limit: how long
    // the thread has been held and what it runs.
    using HangHandler = std::function<void(qint64 heldMs, const QString& what)>;

    // On in test mode (the test-mode file exists): the threshold is
    // "/TestMode/StallThresholdMs" (200), "/TestMode/StallWatch=0" turns it
    // off. Null when off. The sink gets each log line (the main log when
    // empty).
    static StallWatch* StartIfTestMode(Sink sink = {});
    // The program's watch, on in the product as in test mode: the common
    // config.ini's "/StallWatch/Enabled" (1), "/StallWatch/ThresholdMs"
    // (500) and "/StallWatch/HangReportMs" (5000; 0: no hang report); in
    // test mode those of StartIfTestMode and "/TestMode/HangReportMs" (0).
    static StallWatch* StartForProgram(Sink sink = {});
    static StallWatch* Start(int thresholdMs, Sink sink = {});
    // The running watch of this process, or null.
    static StallWatch* Instance();

    ~StallWatch() override;

    int ThresholdMs() const { return m_thresholdMs; }
    // The time between beats the interface thread takes at once.
    int BeatMs() const { return m_beatMs; }
    // A beat overdue by hangMs (0: never) goes to the handler, on the
    // watch's thread: the interface thread cannot report it itself.
    void SetHangHandler(int hangMs, HangHandler handler);
    int HangMs() const { return m_hangMs.load(); }
    // Every beat's wait, on the interface thread as the beat is taken (the
    // room's lag figures); the id removes it.
    using BeatListener = std::function<void(qint64 waitedMs)>;
    int AddBeatListener(BeatListener listener);
    void RemoveBeatListener(int id);
    // Beats the interface thread has taken.
    int Beats() const { return m_beats.load(); }
    QList<Stall> Stalls() const;
    // {"thresholdMs", "count", "longestMs", "beats",
    //  "stalls": [{"ms", "cpuMs", "blockedMs", "threadsMs", "displayMs",
    //  "diskMs", "what"}]}
    // (the last 50 stalls).
    QJsonObject Report() const;

    // The main loop has ended (Qt's aboutToQuit calls it): it serves no
    // window any more, and the program's ordered end runs with its own
    // bounds. A beat
    // overdue from here is logged as the end's ("[StallWatch] program's end
    // held the GUI thread N ms ...") and is no stall; a hang is still
    // reported.
    void EndOfLoop();
    bool Ending() const { return m_ending.load(); }
    // The current scope markers of the interface thread (innermost last).
    static void PushScope(const char* name);
    static void PopScope();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    StallWatch(int thresholdMs, Sink sink);
    void Run();
    QString Describe() const;
    qint64 GuiCpuMs() const;

    const int m_thresholdMs;
    const int m_beatMs;
    Sink m_sink;
    pthread_t m_guiThread;
    pid_t m_guiTid = 0;
    std::atomic<qint64> m_blockedMs{0};
    std::atomic<qint64> m_threadsMs{0};
    std::atomic<qint64> m_displayMs{0};
    std::atomic<qint64> m_diskMs{0};
    std::atomic<int> m_hangMs{0};
    HangHandler m_hang; // m_wakeMutex
    std::map<int, BeatListener> m_listeners;
    int m_nextListener = 1;
    // The call the thread was most often asleep in during the pending beat.
    std::atomic<int> m_sleepCall{-1};
    std::thread m_thread;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_pending{false};
    std::atomic<int> m_beats{0};
    std::atomic<bool> m_ending{false};
    // A class name the interface thread copies as it begins an event and
    // the watch reads: the class may be made and freed at run time (a QML
    // type's), so the watch never follows the interface thread's pointer.
    // A version odd while the copy changes, which the reader retries.
    class ClassName
    {
    public:
        void Set(const char* name);
        // On the writing thread: whether it holds this name already.
        bool Holds(const char* name) const;
        QString Get() const;

    private:
        static constexpr int kSize = 96;
        mutable std::atomic<unsigned> m_version{0};
        std::atomic<char> m_chars[kSize] = {};
    };
    // What the interface thread began last.
    ClassName m_receiverClass;
    ClassName m_parentClass;
    // The names copied last, on the interface thread (compared, never read).
    const char* m_lastReceiver = nullptr;
    const char* m_lastParent = nullptr;
    std::atomic<int> m_eventType{0};
    // The note taken while the pending beat is overdue.
    mutable std::mutex m_noteMutex;
    QString m_note;
    qint64 m_longestMs = 0;
    int m_count = 0;
    QList<Stall> m_stalls;
};

// Names what runs on the interface thread until the end of the scope, for
// the stall watch's notes; free when no watch runs.
class QZ_API StallScope
{
public:
    explicit StallScope(const char* name);
    ~StallScope();
    StallScope(const StallScope&) = delete;
    StallScope& operator=(const StallScope&) = delete;

private:
    bool m_pushed = false;
};
