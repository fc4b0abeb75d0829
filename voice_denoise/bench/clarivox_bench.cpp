// cx_process_frame on 60 s of a noisy tone (200 Hz harmonic bursts in white
// noise, 10 dB SNR) beside WebRTC's suppressor used bare. Counters: speed
// as a multiple of real time, speed over the bare module's, the noise drop
// in the pauses and the loss in the bursts (dB).

#include "../tests/NoisyTone.h"
#include "clarivox/clarivox.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <vector>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace {

constexpr double kSeconds = 60.0;

const std::vector<int16_t>& Signal(int rate)
{
    static std::map<int, std::vector<int16_t>> cache;
    auto it = cache.find(rate);
    if (it == cache.end()) {
        it = cache.emplace(rate, clarivox_test::NoisyTone(rate, kSeconds, 10.0)).first;
    }
    return it->second;
}

// Seconds of processing for the whole signal through the bare module at a
// rate it takes (the resampled rates run it at 48000 Hz).
double BareSeconds(int rate)
{
    const int native = (rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000) ? rate : 48000;
    const std::vector<int16_t>& in = Signal(native);
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm->noise_suppression()->Enable(true);
    webrtc::AudioFrame frame;
    frame.num_channels_ = 1;
    frame.sample_rate_hz_ = native;
    frame.samples_per_channel_ = static_cast<size_t>(native / 100);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at + frame.samples_per_channel_ <= in.size(); at += frame.samples_per_channel_) {
        std::copy(in.begin() + std::ptrdiff_t(at),
                  in.begin() + std::ptrdiff_t(at + frame.samples_per_channel_), frame.data_);
        apm->ProcessStream(&frame);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ProcessFrames(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const std::vector<int16_t>& in = Signal(rate);
    const int n = rate * 480 / 48000;
    std::vector<int16_t> out(in.size(), 0);
    double seconds = 0;
    for (auto _ : state) {
        const cx_config config{rate, 1};
        cx_state* s = cx_create(&config);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at + std::size_t(n) <= in.size(); at += std::size_t(n)) {
            cx_process_frame(s, out.data() + at, in.data() + at);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cx_destroy(s);
        benchmark::DoNotOptimize(out.data());
    }
    seconds /= static_cast<double>(state.iterations());
    const double bare = BareSeconds(rate);
    const std::size_t lag = (rate == 8000 || rate == 16000 || rate == 32000) ? std::size_t(rate) * 6 / 1000
                            : rate == 48000                                  ? 334
                                                                             : std::size_t(rate) * 37 / 1000;
    const clarivox_test::Judgement j = clarivox_test::Judge(in, out, rate, 1.0, lag);
    state.counters["realtime_x"] = kSeconds / seconds;
    state.counters["vs_bare"] = bare / seconds;
    state.counters["pause_drop_db"] = j.pauseDropDb;
    state.counters["burst_loss_db"] = j.burstLossDb;
}

} // namespace

BENCHMARK(ProcessFrames)->Arg(16000)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond)->Iterations(3);
