#include "CdnScoreManager.h"

#include <QSaveFile>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace cdnprobe {
namespace {

using Clock = std::chrono::steady_clock;

// What the probe workers and the collector share. The list is const: a
// non-const index into the shared Qt container would detach it, and workers
// detaching one list at once corrupt it.
struct Work
{
    explicit Work(const CandidateList& list) : candidates(list) {}
    const CandidateList candidates;
    std::vector<std::promise<CdnScore>> results;
    std::atomic<int> next{0};
    Clock::time_point deadline;
    std::atomic<bool> deadlineSet{false};
};

void WriteCache(const QString& path, const ScoreList& ranked)
{
    if (path.isEmpty()) {
        return;
    }
    // Replaced whole or not at all; a file that cannot be written is skipped.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(cacheFileText(ranked));
        file.commit();
    }
}

} // namespace

CdnScoreManager::CdnScoreManager(CdnProbeConfig config, ProbeFunction probe)
    : m_config(std::move(config)), m_probe(std::move(probe))
{
    qRegisterMetaType<cdnprobe::ScoreList>();
}

CdnScoreManager::~CdnScoreManager()
{
    wait();
}

void CdnScoreManager::wait()
{
    if (m_job.joinable()) {
        m_job.join();
    }
}

CdnScore CdnScoreManager::timeoutRecord(const CdnCandidate& candidate, int rounds)
{
    CdnScore record;
    record.domain = candidate.domain;
    record.sample_count = candidate.test_urls.size() * std::max(rounds, 1);
    return record;
}

void CdnScoreManager::start(const CandidateList& candidates)
{
    if (!m_config.enabled || candidates.isEmpty()) {
        deliver({});
        return;
    }
    wait();
    m_delivered = false;
    try {
        m_job = std::thread([this, candidates]() {
            try {
                runProbes(candidates);
            } catch (...) {
                // Whatever failed, the program waits for one answer.
                ScoreList records;
                for (const CdnCandidate& candidate : candidates) {
                    records << timeoutRecord(candidate, m_config.rounds);
                }
                rankScores(records, candidates);
                QMetaObject::invokeMethod(
                    this, [this, records]() { deliver(records); }, Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error&) {
        ScoreList records;
        for (const CdnCandidate& candidate : candidates) {
            records << timeoutRecord(candidate, m_config.rounds);
        }
        rankScores(records, candidates);
        QMetaObject::invokeMethod(
            this, [this, records]() { deliver(records); }, Qt::QueuedConnection);
    }
}

void CdnScoreManager::deliver(const ScoreList& ranked)
{
    if (!m_delivered.exchange(true)) {
        emit scoresReady(ranked);
    }
}

void CdnScoreManager::runProbes(const CandidateList& candidates)
{
    auto work = std::make_shared<Work>(candidates);
    work->results.resize(static_cast<size_t>(candidates.size()));
    std::vector<std::future<CdnScore>> handles;
    for (auto& promise : work->results) {
        handles.push_back(promise.get_future());
    }
    // Each worker takes the next candidate not yet started, until none is
    // left or the deadline has passed (those are time-outs anyway).
    const CdnProbeConfig config = m_config;
    const ProbeFunction probe = m_probe;
    auto worker = [work, config, probe]() {
        for (;;) {
            const int index = work->next.fetch_add(1);
            if (index >= work->candidates.size()) {
                return;
            }
            if (work->deadlineSet && Clock::now() >= work->deadline) {
                return;
            }
            CdnProbeTask task;
            task.candidate = work->candidates[index];
            task.rounds = config.rounds;
            task.request_timeout_ms = config.request_timeout_ms;
            task.ca_bundle = config.ca_bundle;
            try {
                work->results[static_cast<size_t>(index)].set_value(probe(task));
            } catch (...) {
                // A failed probe is a time-out record; its promise stays unset.
            }
        }
    };
    std::vector<std::future<void>> workers;
    const int count = std::min<int>(kMaxParallel, candidates.size());
    for (int i = 0; i < count; ++i) {
        try {
            workers.push_back(std::async(std::launch::async, worker));
        } catch (const std::system_error&) {
            break; // fewer workers; what nobody probes times out
        }
    }
    work->deadline = Clock::now() + std::chrono::milliseconds(m_config.overall_timeout_ms);
    work->deadlineSet = true;

    ScoreList records;
    for (int i = 0; i < candidates.size(); ++i) {
        std::future<CdnScore>& handle = handles[static_cast<size_t>(i)];
        bool collected = false;
        if (!workers.empty() && Clock::now() < work->deadline &&
            handle.wait_until(work->deadline) == std::future_status::ready) {
            try {
                records << handle.get();
                collected = true;
            } catch (...) {
                collected = false;
            }
        }
        if (!collected) {
            records << timeoutRecord(candidates[i], m_config.rounds);
        }
    }
    rankScores(records, candidates);
    WriteCache(m_config.cache_file, records);
    QMetaObject::invokeMethod(
        this, [this, records]() { deliver(records); }, Qt::QueuedConnection);
    workers.clear(); // waits for probes still running
}

} // namespace cdnprobe
