#pragma once

#include "CdnCandidate.h"
#include "CdnProbe.h"
#include "CdnScore.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// Runs one probe run: up to kMaxParallel candidates at once, collected up
// to an overall deadline (time-out records for the rest), ranked, written
// to the score cache file and handed back once through scoresReady.
//
// Threads: created, started and destroyed on one thread with an event loop,
// which receives scoresReady; the job and the probes run on threads of
// their own.
namespace cdnprobe {

struct CdnProbeConfig
{
    bool enabled = true;
    int rounds = 1;
    int request_timeout_ms = 5000;
    int overall_timeout_ms = 15000;
    QString cache_file; // none: the scores are not kept
    QString ca_bundle;
};

class CdnScoreManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxParallel = 16;
    using ProbeFunction = std::function<CdnScore(const CdnProbeTask&)>;

    explicit CdnScoreManager(CdnProbeConfig config, ProbeFunction probe = probeCandidate);
    // Waits for the job and every probe.
    ~CdnScoreManager() override;

    // Returns at once; scoresReady follows exactly once (before start returns
    // for an empty list or a disabled configuration).
    void start(const CandidateList& candidates);
    // Blocks until the job and the probes it started have ended.
    void wait();

    // The record of a candidate that did not answer in time.
    static CdnScore timeoutRecord(const CdnCandidate& candidate, int rounds);

signals:
    void scoresReady(const cdnprobe::ScoreList& ranked);

private:
    void runProbes(const CandidateList& candidates);
    void deliver(const ScoreList& ranked);

    const CdnProbeConfig m_config;
    ProbeFunction m_probe;
    std::thread m_job;
    std::atomic<bool> m_delivered{false};
};

} // namespace cdnprobe
