#pragma once

#include "rtmp/MediaInterfaces.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// What the computer plays: the monitor of the sound server's default sink
// (PulseAudio), as 32-bit float at the sink's rate with at most two
// channels, converted by the engine's resampler. A lost sink or server is
// retried every 3000 ms; a new default sink restarts capture there (at
// most once per 300 ms).
//
// Threads: capture callbacks run on the connection's main-loop thread; one
// worker thread of the source's own retries and restarts, so no server
// callback ever waits for the connection it runs on.
class AudioSourceFromDesktop : public IAudioSource
{
public:
    AudioSourceFromDesktop();
    ~AudioSourceFromDesktop() override;

    void setFrameCallback(AudioFrameCallback callback) override { m_frame_callback = std::move(callback); }
    void setAudioResample(std::shared_ptr<IAudioResampler> resampler) override { m_resampler = resampler; }
    bool start() override;
    bool stop() override;

    bool active() const { return m_active; }
    // Restarts made by default-sink changes.
    int restartCount() const { return m_restarts; }

    static constexpr int kRetryMs = 3000;
    static constexpr int64_t kDefaultChangeGapNs = 300000000;

    // Called on the main-loop thread.
    void onStreamData();
    void onStreamLost();
    void SetDefaultDevice(const std::string& sinkName);

private:
    bool TryInitialize();
    // Empty text: done (m_active tells whether a sink was found).
    std::string Initialize();
    void Teardown();
    void reinitResample(int channels, int format, int rate);
    void workerLoop();
    void requestRetry(bool teardownFirst);

    std::shared_ptr<IAudioResampler> m_resampler;
    AudioFrameCallback m_frame_callback;
    FILE* m_dump_file = nullptr;

    // The connection: made and torn down under m_conn_mutex.
    std::mutex m_conn_mutex;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::string m_device_name;
    std::string m_device_rate_text = "-";
    std::string m_default_device_id;
    int m_channels = 0;
    int m_sample_rate = 0;
    bool m_init_failed_before = false;

    std::atomic<bool> m_active{false};
    std::atomic<bool> m_want_running{false};
    std::atomic<int64_t> m_last_default_change_ns{0};
    std::atomic<int> m_restarts{0};

    // The worker's orders.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_quit = false;
    bool m_retrying = false;
    bool m_teardown_pending = false;
    bool m_restart_pending = false;
    std::thread m_worker;
};
