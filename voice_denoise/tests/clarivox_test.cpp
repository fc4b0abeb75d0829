/*
 * Tests the C interface and the sample conversion on synthetic signals with a fixed random seed,
 * so the input repeats from run to run. The rate tests feed a signal block by block through a
 * fresh state, then judge the collected output: Lag finds the delay first, and Judge needs that
 * delay to compare matching stretches of input and output. The remaining tests cover config
 * limits, null arguments, in-place use and silence.
 */
#include "NoisyTone.h"
#include "Samples.h"
#include "clarivox/clarivox.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace clarivox_test;

namespace {

// cx_state is an incomplete type here, so the default deleter could not compile; the state has to
// go back through cx_destroy.
struct StateDeleter
{
    void operator()(cx_state* s) const { cx_destroy(s); }
};
using State = std::unique_ptr<cx_state, StateDeleter>;

// Holds null when the config is refused, so a test can check the result as a plain condition.
State Make(int rate, int channels = 1)
{
    const cx_config config{rate, channels};
    return State(cx_create(&config));
}

int BlockOf(int rate)
{
    // Must round down just as cx_create does, or the loops would step out of line with the blocks:
    // 22050 Hz gives 220, not 220.5.
    return rate * 480 / 48000;
}

// Runs the whole signal through a new state, block by block.
std::vector<int16_t> Denoise(int rate, const std::vector<int16_t>& in)
{
    State s = Make(rate);
    const int n = BlockOf(rate);
    std::vector<int16_t> out(in.size(), 0);
    // A tail shorter than one block is not processed and stays zero in out.
    for (std::size_t at = 0; at + static_cast<std::size_t>(n) <= in.size();
         at += static_cast<std::size_t>(n)) {
        cx_process_frame(s.get(), out.data() + at, in.data() + at);
    }
    return out;
}

// Lag (samples) at which the output best matches the input.
std::size_t Lag(const std::vector<int16_t>& in, const std::vector<int16_t>& out, int rate)
{
    // The half-second window holds about one burst and its pause. The tone repeats every 5 ms, so
    // the burst's edges are what tell the true lag from one a period away. Both signals must last
    // at least 1.55 s: window start, length and largest lag together.
    const std::size_t from = static_cast<std::size_t>(rate); // after one second
    const std::size_t len = static_cast<std::size_t>(rate) / 2;
    std::size_t best = 0;
    double bestScore = -1e300;
    for (std::size_t lag = 0; lag < static_cast<std::size_t>(rate) / 20; ++lag) {
        double score = 0;
        for (std::size_t i = from; i < from + len; ++i) {
            score += static_cast<double>(in[i]) * out[i + lag];
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

} // namespace

TEST(ClarivoxConfig, CreateAcceptsMonoRatesWithinRangeOnly)
{
    struct Case
    {
        int rate;
        int channels;
        bool made;
    };
    // The cases sit on both sides of the limits: 8000 against 7999, 48000 against 48001, and one
    // channel against none or two.
    for (const Case& c :
         {Case{8000, 1, true}, Case{11025, 1, true}, Case{44100, 1, true}, Case{48000, 1, true},
          Case{7999, 1, false}, Case{48001, 1, false}, Case{16000, 0, false}, Case{16000, 2, false}}) {
        State s = Make(c.rate, c.channels);
        EXPECT_EQ(s != nullptr, c.made) << c.rate << " Hz, " << c.channels << " channels";
        if (s) {
            EXPECT_EQ(cx_get_config(s.get())->sample_rate, c.rate);
            EXPECT_EQ(cx_get_config(s.get())->channels, 1);
        }
    }
    State defaults(cx_create(nullptr));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(cx_get_config(defaults.get())->sample_rate, 48000);
    EXPECT_EQ(cx_get_config(defaults.get())->channels, 1);
    EXPECT_EQ(cx_frame_size(), 480);
    EXPECT_EQ(cx_get_config(nullptr), nullptr);
    cx_destroy(nullptr);
}

TEST(ClarivoxConfig, NullStateOrBufferWritesNothing)
{
    State s = Make(16000);
    std::vector<int16_t> in(160, 1000);
    // 160 samples are one block at 16000 Hz; 77 is a marker that a stray write would replace.
    std::vector<int16_t> out(160, 77);
    EXPECT_EQ(cx_process_frame(nullptr, out.data(), in.data()), 0.0f);
    EXPECT_EQ(cx_process_frame(s.get(), out.data(), nullptr), 0.0f);
    EXPECT_EQ(cx_process_frame(s.get(), nullptr, in.data()), 0.0f);
    EXPECT_EQ(out, std::vector<int16_t>(160, 77));
}

TEST(ClarivoxSamples, ClampsAndTruncatesTowardZero)
{
    struct Case
    {
        float in;
        int16_t out;
    };
    // -0.9 must give 0, which tells truncation from rounding down to -1.
    for (const Case& c : {Case{40000.7f, 32767}, Case{-40000.0f, -32768}, Case{-0.9f, 0}, Case{0.9f, 0},
                          Case{1234.99f, 1234}, Case{-32768.0f, -32768}, Case{32767.0f, 32767}}) {
        EXPECT_EQ(clarivox::ToSample(c.in), c.out) << c.in;
    }
}

// Every rate: the block is exactly its length (the guard past it stays),
// the output is continuous once started (no runs of zeros: a FIFO
// shortfall would show as one), and the noise in the pauses falls while
// the bursts stay.
TEST(ClarivoxRates, BlocksAreWholeContinuousAndDenoised)
{
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000}) {
        SCOPED_TRACE(rate);
        const int n = BlockOf(rate);
        const std::vector<int16_t> in = NoisyTone(rate, 4.0, 10.0);
        State s = Make(rate);
        ASSERT_TRUE(s);
        std::vector<int16_t> out(in.size(), 0);
        std::vector<int16_t> buffer(static_cast<std::size_t>(n) + 8);
        for (std::size_t at = 0; at + static_cast<std::size_t>(n) <= in.size();
             at += static_cast<std::size_t>(n)) {
            // Refilled before each call so that the eight guard samples judge that call alone.
            std::fill(buffer.begin(), buffer.end(), int16_t{12345});
            cx_process_frame(s.get(), buffer.data(), in.data() + at);
            for (int g = n; g < n + 8; ++g) {
                ASSERT_EQ(buffer[static_cast<std::size_t>(g)], 12345) << "wrote past the block";
            }
            std::copy(buffer.begin(), buffer.begin() + n, out.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // Start-up: at most 50 ms of silence; after it no run of 8 zeros
        // (the bursts and the input's noise never give one).
        const std::size_t startup = static_cast<std::size_t>(rate) / 20;
        std::size_t run = 0;
        std::size_t longest = 0;
        // The last n samples are left out because they can hold the unprocessed tail: at 22050 Hz,
        // 88200 samples make 400 blocks of 220 and leave 200 zeros, which would count as a gap.
        for (std::size_t i = startup; i + static_cast<std::size_t>(n) < out.size(); ++i) {
            run = out[i] == 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LT(longest, 8u);
        const std::size_t lag = Lag(in, out, rate);
        // The delay the header states: 6 to 7 ms at the native rates, 37 ms
        // through the resamplers.
        const bool native = rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
        // The bounds are 8 ms and 40 ms, a little above the stated delays: 128 samples at 16000
        // Hz, 1764 at 44100 Hz.
        EXPECT_LE(lag, static_cast<std::size_t>(rate) / (native ? 125 : 25)) << "samples late";
        const Judgement j = Judge(in, out, rate, 1.0, lag);
        // 10 dB means the pause noise falls to a tenth of its power or less; 3 dB lets the bursts
        // lose about half of theirs.
        EXPECT_GE(j.pauseDropDb, 10.0);
        EXPECT_LE(j.burstLossDb, 3.0);
        std::printf("%d Hz: delay %zu samples, pauses -%.1f dB, bursts -%.1f dB\n", rate, lag, j.pauseDropDb,
                    j.burstLossDb);
    }
}

TEST(ClarivoxRates, InPlaceEqualsSeparateBuffers)
{
    // One rate for each path: 16000 Hz is native, 22050 Hz goes through the resamplers.
    for (int rate : {16000, 22050}) {
        SCOPED_TRACE(rate);
        const int n = BlockOf(rate);
        const std::vector<int16_t> in = NoisyTone(rate, 1.0, 10.0);
        const std::vector<int16_t> separate = Denoise(rate, in);
        State s = Make(rate);
        std::vector<int16_t> inPlace = in;
        for (std::size_t at = 0; at + static_cast<std::size_t>(n) <= inPlace.size();
             at += static_cast<std::size_t>(n)) {
            cx_process_frame(s.get(), inPlace.data() + at, inPlace.data() + at);
        }
        // Only whole blocks are compared, since the tails differ: Denoise leaves zeros there,
        // while inPlace keeps the input. At 22050 Hz that is 22000 of 22050 samples.
        const std::size_t whole = in.size() / static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
        EXPECT_TRUE(std::equal(separate.begin(), separate.begin() + static_cast<std::ptrdiff_t>(whole),
                               inPlace.begin()));
    }
}

TEST(ClarivoxRates, SilenceStaysSilentWithNoSpeech)
{
    for (int rate : {16000, 44100}) {
        State s = Make(rate);
        const int n = BlockOf(rate);
        std::vector<int16_t> in(static_cast<std::size_t>(n), 0);
        // Starts at 5 so that a block left unwritten fails the comparison with silence.
        std::vector<int16_t> out(static_cast<std::size_t>(n), 5);
        // Fifty blocks are about half a second, long enough at 44100 Hz to cover both the silent
        // start and the output drawn from the FIFO.
        for (int k = 0; k < 50; ++k) {
            EXPECT_EQ(cx_process_frame(s.get(), out.data(), in.data()), 0.0f) << rate;
            EXPECT_EQ(out, in) << rate;
        }
    }
}
