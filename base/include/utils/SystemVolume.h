#pragma once

#include "common/QZExport.h"

#include <QStringList>
#include <atomic>
#include <mutex>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;

// The system's master output volume: the default sink's volume in percent
// (the average of its channels, as the sound server rounds them), kept by
// the sound server's own change events on a libpulse loop thread, so that
// reading it never waits on the server. -1 while there is no answer yet,
// no server, or the server went away; a lost or refused connection is tried
// again every few seconds. It never starts a server. It keeps the
// server's sink and source names too (the machine's hardware id has them).
//
// Threads: Percent, Answers and the names from any thread; everything else runs on
// the loop's thread (the constructor and destructor take its lock only
// while the loop does no more than poll).
class QZ_API SystemVolume
{
public:
    explicit SystemVolume(int retryMs = 3000);
    ~SystemVolume();
    SystemVolume(const SystemVolume&) = delete;
    SystemVolume& operator=(const SystemVolume&) = delete;

    // The process's reading, started at the first call.
    static SystemVolume* Instance();

    int Percent() const { return m_percent.load(); }
    // How many volume answers have come (tests wait on a change with it).
    int Answers() const { return m_answers.load(); }
    // The server's sinks' and sources' names in its order: empty until it
    // first answers; the last ones told are kept while it is away.
    QStringList SinkNames() const;
    QStringList SourceNames() const;
    // How many name lists have come.
    int NameAnswers() const { return m_nameAnswers.load(); }

private:
    static void StateCallback(pa_context* context, void* self);
    void Connect();
    void Retry();
    void Query();
    void Answer(int percent);
    void QueryNames();
    void NameListEnded();

    const int m_retryMs;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_time_event* m_retry = nullptr;
    std::atomic<int> m_percent{-1};
    std::atomic<int> m_answers{0};
    mutable std::mutex m_namesLock;
    QStringList m_sinks;
    QStringList m_sources;
    // Filled by the list answers, taken once both have ended.
    QStringList m_pendingSinks;
    QStringList m_pendingSources;
    int m_pendingLists = 0;
    std::atomic<int> m_nameAnswers{0};
};
