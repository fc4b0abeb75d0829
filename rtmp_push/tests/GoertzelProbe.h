#pragma once

#include <cmath>
#include <vector>

namespace tone {

// The share of a block's energy at one frequency (Goertzel), 0 to about 1.
inline double ToneShare(const float* samples, int count, double hz, int rate)
{
    if (count <= 0)
        return 0.0;
    const double w = 2.0 * M_PI * hz / rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    double energy = 0.0;
    for (int i = 0; i < count; ++i) {
        const double s = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += double(samples[i]) * samples[i];
    }
    if (energy <= 1e-9)
        return 0.0;
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A pure tone of n samples gives power n^2 A^2 / 4 and energy n A^2 / 2.
    return power / (energy * count / 2.0);
}

inline double ToneShare(const std::vector<float>& samples, double hz, int rate)
{
    return ToneShare(samples.data(), int(samples.size()), hz, rate);
}

} // namespace tone
