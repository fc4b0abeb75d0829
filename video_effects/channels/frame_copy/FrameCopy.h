#pragma once

// Copies of whole frames into memory that another core or process reads:
// the effect programs' shared blocks, the camera's buffer on its way to the
// encoder, the preview's planes. glibc's memcpy moves frame sizes with
// `rep movsb`, which on AMD Zen takes about three times as long when the
// destination's cache lines are held by another core (as they are once a
// peer has read the block); plain vector stores pay the ordinary price.
// Anywhere else memcpy is the better copy. Buffers never overlap.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace framecopy {

inline void Copy(void* to, const void* from, std::size_t bytes)
{
    auto* dst = static_cast<std::uint8_t*>(to);
    const auto* src = static_cast<const std::uint8_t*>(from);
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 64 <= bytes; at += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at + 48), d);
    }
#endif
    std::memcpy(dst + at, src + at, bytes - at);
}

// Exchanges the two: the camera's frame goes out in the buffer its
// replacement came in, each read and written once.
inline void Swap(void* first, void* second, std::size_t bytes)
{
    auto* a = static_cast<std::uint8_t*>(first);
    auto* b = static_cast<std::uint8_t*>(second);
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 32 <= bytes; at += 32) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + at), b0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + at + 16), b1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + at), a0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + at + 16), a1);
    }
#endif
    for (; at < bytes; ++at) {
        const std::uint8_t kept = a[at];
        a[at] = b[at];
        b[at] = kept;
    }
}

} // namespace framecopy
