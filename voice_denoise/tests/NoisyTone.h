#pragma once

// A speech-like test signal: 200 Hz harmonic bursts (300 ms on, 200 ms off)
// in white noise, and the measures that judge a denoiser on it.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace clarivox_test {

inline bool BurstOn(std::size_t index, int rate)
{
    const std::size_t period = static_cast<std::size_t>(rate) / 2; // 500 ms
    return index % period < static_cast<std::size_t>(rate) * 3 / 10;
}

// snrDb: burst power over noise power.
inline std::vector<int16_t> NoisyTone(int rate, double seconds, double snrDb, unsigned seed = 7)
{
    const std::size_t count = static_cast<std::size_t>(rate * seconds);
    const double toneAmp = 6000.0; // per harmonic: 200, 400, 600 Hz
    const double tonePower = 3 * toneAmp * toneAmp / 2;
    const double noiseSigma = std::sqrt(tonePower / std::pow(10.0, snrDb / 10.0));
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, noiseSigma);
    std::vector<int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        double v = noise(gen);
        if (BurstOn(i, rate)) {
            const double t = static_cast<double>(i) / rate;
            for (int h = 1; h <= 3; ++h) {
                v += toneAmp * std::sin(2 * M_PI * 200.0 * h * t);
            }
        }
        out[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    }
    return out;
}

// Power of one frequency over [begin, end) (Goertzel), per sample.
inline double Goertzel(const std::vector<int16_t>& s, std::size_t begin, std::size_t end, double hz, int rate)
{
    const double w = 2 * M_PI * hz / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = begin; i < end && i < s.size(); ++i) {
        const double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = static_cast<double>(end - begin);
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

inline double Power(const std::vector<int16_t>& s, std::size_t begin, std::size_t end)
{
    double sum = 0;
    for (std::size_t i = begin; i < end && i < s.size(); ++i) {
        sum += static_cast<double>(s[i]) * s[i];
    }
    return end > begin ? sum / static_cast<double>(end - begin) : 0.0;
}

struct Judgement
{
    double pauseDropDb = 0; // noise power in the pauses, before over after
    double burstLossDb = 0; // 200 Hz power in the bursts, before over after
};

// Compares the middle of every pause and every burst after skipSeconds;
// delay is the processed signal's lag in samples.
inline Judgement Judge(const std::vector<int16_t>& before, const std::vector<int16_t>& after, int rate,
                       double skipSeconds, std::size_t delay)
{
    const std::size_t period = static_cast<std::size_t>(rate) / 2;
    const std::size_t on = static_cast<std::size_t>(rate) * 3 / 10;
    const std::size_t margin = static_cast<std::size_t>(rate) / 25; // 40 ms
    double pb = 0, pa = 0, bb = 0, ba = 0;
    for (std::size_t start = static_cast<std::size_t>(skipSeconds * rate) / period * period;
         start + period + delay < before.size() && start + period + delay < after.size(); start += period) {
        bb += Goertzel(before, start + margin, start + on - margin, 200.0, rate);
        ba += Goertzel(after, start + margin + delay, start + on - margin + delay, 200.0, rate);
        pb += Power(before, start + on + margin, start + period - margin);
        pa += Power(after, start + on + margin + delay, start + period - margin + delay);
    }
    Judgement j;
    j.pauseDropDb = 10 * std::log10(pb / std::max(pa, 1e-9));
    j.burstLossDb = 10 * std::log10(bb / std::max(ba, 1e-9));
    return j;
}

} // namespace clarivox_test
