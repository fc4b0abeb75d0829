#pragma once

#include <cstdint>

namespace clarivox {

// Float back to a 16-bit sample: clamped to the 16-bit range, truncated
// toward zero.
inline int16_t ToSample(float value)
{
    if (!(value > -32768.0f)) { // also NaN
        return value != value ? 0 : -32768;
    }
    if (value >= 32767.0f) {
        return 32767;
    }
    return static_cast<int16_t>(value);
}

} // namespace clarivox
