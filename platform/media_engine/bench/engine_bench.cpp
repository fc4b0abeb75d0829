// Engine throughput and latency: encode, send, relay, receive and decode of
// 640x360 pattern frames through a real tavlo-backend relay, beside FFmpeg's
// own encode and decode of the same frames in the same run. Judged per
// processor second (frames decoded over this process's processor time: the
// engine's threads against FFmpeg's), since the engine spreads its work over
// threads FFmpeg's loop does not have; the relay's time is the back-end's
// and not counted. Frames a second by the clock are shown beside.
//
//   korbo_bench [--benchmark_filter=...]   (starts tavlo-backend itself)

#include "Codecs.h"
#include "Engine.h"
#include "korbo/TestPattern.h"
#include "testsupport/BenchTimes.h"
#include "testsupport/Turns.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

using namespace QZ::Media;

// Sums the processor time of all this process's threads, so it can run ahead of the clock: four
// threads busy for one second add about 4.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Frames over the processor seconds spent since cpuBefore.
benchmark::Counter PerCpuSecond(int64_t frames, double cpuBefore)
{
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    // A plain counter, already divided: 300 frames over 1.5 processor seconds give 200, and the
    // library must not divide again by the run's time. A clock that has not advanced gives 0
    // instead of a division by zero.
    return benchmark::Counter(cpu > 0 ? double(frames) / cpu : 0);
}

// Owns the back-end process and its data directory for the whole run. A port of 0 means that it
// did not start or did not name its port.
class Relay
{
public:
    Relay()
    {
        // A writable array, since mkdtemp replaces the X's in place.
        char dir[] = "/tmp/korbo-bench-XXXXXX";
        m_dir = mkdtemp(dir);
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            const std::string program = std::string(TAVLO_BIN_DIR) + "/tavlo-backend";
            execl(program.c_str(), program.c_str(), "--data", m_dir.c_str(), static_cast<char*>(nullptr));
            // Reached only when the exec fails. It skips the exit handlers and stdio buffers
            // copied from the parent; the pipe then closes with no line written and the port stays
            // 0.
            _exit(127);
        }
        // The parent's copy of the write end has to go first: while it is open, the read below
        // would never see the end of the pipe if the child died.
        close(out[1]);
        std::string line;
        char c = 0;
        // Blocks until the back-end has printed its first line or exited, so the port is known
        // once the constructor returns.
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(out[0]);
        const size_t at = line.find("\"media\": ");
        // The key with its quotes, colon and space is 9 characters long, so the number starts at
        // at + 9; stoi stops at the first character that is not a digit.
        m_port = at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(line.substr(at + 9)));
    }
    ~Relay()
    {
        // The pid is still -1 if no child was started, and kill with -1 would signal every process
        // the user may signal. The wait comes before the removal, so that the back-end no longer
        // writes into the directory.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    uint16_t Port() const { return m_port; }
    // The sign-in token the stand-in drew into its seed for the account.
    std::string Token(const std::string& name) const
    {
        std::ifstream file(m_dir + "/seed.json");
        // Parsing without exceptions: a missing or broken file yields a discarded value, which is
        // not an object, and the token comes back empty.
        const nlohmann::json seed = nlohmann::json::parse(file, nullptr, false);
        if (seed.is_object() && seed.contains("accounts") && seed["accounts"].is_array()) {
            for (const auto& account : seed["accounts"]) {
                if (account.is_object() && account.value("name", std::string()) == name) {
                    return account.value("token", std::string());
                }
            }
        }
        return {};
    }

private:
    std::string m_dir;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

Relay& TheRelay()
{
    // Started by the first call, which main makes before any benchmark runs, then shared by them
    // all and stopped at the program's exit.
    static Relay relay;
    return relay;
}

class Quiet : public EngineEventListener
{
public:
    void OnEvent(EngineEvent* event) override
    {
        if (auto* e = dynamic_cast<EngineSessionStateEvent*>(event)) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_state = e->NewState;
            m_wake.notify_all();
        }
        // Each event is handed back here, whatever its type, so the state is copied out before
        // this and the event is not touched after it.
        MediaEngine::DeleteEvent(event);
    }
    void OnTask(EngineTask* task) override { MediaEngine::DeleteTask(task); }
    bool WaitUp()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // The state is tested before the first wait, so a session that came up earlier is not
        // missed. Returns false after 10 seconds without it.
        return m_wake.wait_for(guard, std::chrono::seconds(10), [this] { return m_state == kSessionUp; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_state = 0;
};

korbo::Settings BenchSettings(bool unpaced)
{
    korbo::Settings s;
    std::string error;
    korbo::ParseSettings("{\"relay\": \"127.0.0.1:" + std::to_string(TheRelay().Port()) +
                             "\", \"unpaced\": " + (unpaced ? "true" : "false") + "}",
                         &s, &error);
    return s;
}

// FFmpeg alone: encode and decode of the pattern at the engine's settings.
void BM_FfmpegEncodeDecode(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const korbo::Settings settings;
    korbo::VideoEncoder encoder;
    korbo::VideoDecoder decoder;
    std::string error;
    if (!encoder.Open(kind, settings.codecs, kPatternWidth, kPatternHeight, settings.frameRate,
                      settings.videoKbps, &error) ||
        !decoder.Open(kind, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    uint32_t counter = 0;
    std::vector<korbo::EncodedFrame> packets;
    std::vector<uint8_t> bgra;
    int64_t frames = 0;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        AVFrame* picture = encoder.Picture();
        // The encoder may still hold a reference to the last picture's buffers; this gives the
        // frame its own copy then, so that drawing does not change a picture already handed over.
        av_frame_make_writable(picture);
        DrawCounterPattern(picture->data[0], picture->linesize[0], picture->width, picture->height, ++counter,
                           1);
        // The two colour planes have half the width and height (320x180 for 640x360) and 128 is
        // neutral grey. They are filled row by row because linesize may be larger than the width.
        for (int plane = 1; plane < 3; ++plane) {
            for (int y = 0; y < picture->height / 2; ++y) {
                std::memset(picture->data[plane] + y * picture->linesize[plane], 128,
                            static_cast<size_t>(picture->width / 2));
            }
        }
        packets.clear();
        encoder.Encode(counter == 1, &packets);
        // A picture may yield no packet or several, so frames are counted as the decoder produces
        // them and not by the loop's iterations.
        for (const auto& p : packets) {
            int w = 0;
            int h = 0;
            bool produced = false;
            decoder.Decode(p.bytes.data(), p.bytes.size(), &bgra, &w, &h, &produced);
            frames += produced ? 1 : 0;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["frames_per_cpu_s"] = PerCpuSecond(frames, cpuBefore);
}

// The engine: A captures unpaced, B decodes what the relay forwards.
void BM_EngineLoopback(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const bool unpaced = state.range(1) != 0;
    // The listeners are declared before the engines, so they are destroyed after them and outlive
    // any last event.
    Quiet la;
    Quiet lb;
    korbo::Engine a(kind, BenchSettings(unpaced), &la);
    korbo::Engine b(kind, BenchSettings(unpaced), &lb);
    EngineConfig ca;
    ca.userId = "10001";
    EngineConfig cb;
    cb.userId = "20001";
    a.Initialize(ca);
    b.Initialize(cb);
    // The default seed's tokens of the two accounts.
    b.EnterSession("900001", {{kTokenAttribute, TheRelay().Token("student1")}});
    a.EnterSession("900001", {{kTokenAttribute, TheRelay().Token("teacher1")}});
    if (!la.WaitUp() || !lb.WaitUp()) {
        state.SkipWithError("the session did not come up");
        return;
    }
    a.OpenCamera();
    // The baselines are taken once both sessions are up and the camera is open, so the cost of
    // connecting is not counted.
    const uint64_t before = b.FramesDecoded();
    b.TakeVideoDelaysUs();
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        // The engines work on their own threads; an iteration is only a 100 ms window for them. 50
        // iterations measure about 5 seconds, and the counters, not the iteration time, hold the
        // result.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const uint64_t decoded = b.FramesDecoded() - before;
    // Computed before the delays are sorted, so the sorting is not charged to the engine. Both
    // engines run in this process, so the sender's and the receiver's time count together.
    state.counters["frames_per_cpu_s"] = PerCpuSecond(static_cast<int64_t>(decoded), cpuBefore);
    std::vector<int64_t> delays = b.TakeVideoDelaysUs();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
    // With no delays there is no element to index, and the two counters are left out. With 100
    // sorted delays the indexes are 50 and 95; the values go from microseconds to milliseconds.
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        state.counters["p50_ms"] = delays[delays.size() / 2] / 1000.0;
        state.counters["p95_ms"] = delays[delays.size() * 95 / 100] / 1000.0;
    }
    a.CloseCamera();
}

// Unpaced: throughput. Paced at the engine's frame rate: latency. Shorter
// in the short mode.
void RegisterBenchmarks(double minTime, int iterations)
{
    benchmark::RegisterBenchmark("BM_FfmpegEncodeDecode", BM_FfmpegEncodeDecode)
        ->Arg(8)
        ->Arg(12)
        ->MinTime(minTime)
        ->UseRealTime();
    // The second argument is 1 for unpaced and 0 for paced. Names, arguments, iterations and the
    // real-time setting all become part of the row names that main rebuilds, so a change here
    // needs one there.
    benchmark::RegisterBenchmark("BM_EngineLoopback", BM_EngineLoopback)
        ->Args({8, 1})
        ->Args({12, 1})
        ->Args({8, 0})
        ->Args({12, 0})
        ->Iterations(iterations)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (TheRelay().Port() == 0) {
        std::fprintf(stderr, "tavlo-backend did not start\n");
        return 2;
    }
    const double minTime = benchturns::Length(3.0, 0.2);
    const int iterations = benchturns::Length(50, 5);
    RegisterBenchmarks(minTime, iterations);
    char minTimeName[32];
    // Must match the library's own spelling in the row name, three decimals included: 3.0 becomes
    // "min_time:3.000".
    std::snprintf(minTimeName, sizeof(minTimeName), "min_time:%.3f", minTime);
    benchturns::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int verdict = 0;
    for (const char* kind : {"8", "12"}) {
        // For example "BM_EngineLoopback/8/1/iterations:50/real_time", set against
        // "BM_FfmpegEncodeDecode/8/min_time:3.000/real_time". Only the unpaced rows are compared.
        const std::string engineRow = std::string("BM_EngineLoopback/") + kind +
                                      "/1/iterations:" + std::to_string(iterations) + "/real_time";
        const std::string ffmpegRow =
            std::string("BM_FfmpegEncodeDecode/") + kind + "/" + minTimeName + "/real_time";
        std::printf("engine %s unpaced / FFmpeg, frames a second by the clock: %.2f (shown, not judged)\n",
                    kind,
                    benchturns::TimesReporter::Over(reporter.Counter(engineRow, "fps"),
                                                    reporter.Counter(ffmpegRow, "fps")));
        // The worse verdict of the two kinds becomes the exit code. An engine at 90 frames a
        // processor second against FFmpeg's 100 gives 0.9, above the bound of 0.8.
        verdict = benchturns::Worst(
            verdict, benchturns::Judge(
                         std::string("engine ") + kind + " unpaced / FFmpeg, frames a processor second",
                         benchturns::TimesReporter::Over(reporter.Counter(engineRow, "frames_per_cpu_s"),
                                                         reporter.Counter(ffmpegRow, "frames_per_cpu_s")),
                         benchturns::AtLeast(0.8)));
    }
    return verdict;
}
