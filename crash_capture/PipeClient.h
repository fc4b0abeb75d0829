#pragma once

#include "pipe/PipeMsgClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class IHostInfoCallback;

// The crash library's end of the pipe to the report program: the pipe
// message client on "\\.\pipe\PipeClientQZClient" that waits a second on
// its thread before it registers, logs every failed heartbeat and drops what
// the report program pushes to it. A failed heartbeat is logged at most once
// per kDeadLogMinMs. After kDeadFailures failed heartbeats in a row it tells
// the host (which starts the report program again), at most once per
// kDeadReportMinMs.
//
// Threads: Start and Stop on the host's main thread; the heartbeat, the
// log line and the host's OnServerDead on the client's own thread.
class PipeClient : public qzpipe::CPipeMsgClient
{
public:
    static constexpr const char16_t* kOwnPipeName = u"\\\\.\\pipe\\PipeClientQZClient";
    static constexpr uint32_t kStartDelayMs = 1000;
    static constexpr int kDeadFailures = 3;
    static constexpr int64_t kDeadReportMinMs = 60000;
    static constexpr int64_t kDeadLogMinMs = 60000;

    PipeClient();
    ~PipeClient() override;

    void SetHostInfoCallback(IHostInfoCallback* callback) { m_callback = callback; }
    // Runs on the client's thread when a server that was lost takes the
    // registration again; set before Start.
    void SetServerBackHandler(std::function<void()> handler) { m_onServerBack = std::move(handler); }
    // Runs on the client's thread once its set-up is done; set before Start.
    void SetRunningHandler(std::function<void()> handler) { m_onRunning = std::move(handler); }
    bool Start(const std::u16string& serverName, uint32_t heartbeatMs);
    // Wakes a start still waiting out its delay, then stops the client.
    void Stop();

    void OnPipeMessage(qzpipe::CPipeMessageBase*) override {}
    void OnServerDead(const std::u16string&) override {}

protected:
    void OnClientThreadStart() override;
    void OnHeartResult(int result) override;
    void OnServerBack() override;
    void OnClientThreadRunning() override;

private:
    std::atomic<IHostInfoCallback*> m_callback{nullptr};
    std::function<void()> m_onServerBack;
    std::function<void()> m_onRunning;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // Client thread only.
    int m_failures = 0;
    bool m_reported = false;
    std::chrono::steady_clock::time_point m_lastReport;
    bool m_deadLogged = false;
    std::chrono::steady_clock::time_point m_lastDeadLog;
};
