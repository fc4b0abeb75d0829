#pragma once

// Bytes as the wire has them, for the codec, the framing and the
// transports: big-endian numbers of 1 to 8 bytes at unaligned places, and
// the texts' NUL scan and copy.

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imora {

// Whole widths go through one byte swap on a little-endian host.
inline uint64_t LoadBE(const uint8_t* p, unsigned width)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    switch (width) {
    case 1:
        return p[0];
    case 2: {
        uint16_t v = 0;
        std::memcpy(&v, p, 2);
        return __builtin_bswap16(v);
    }
    case 4: {
        uint32_t v = 0;
        std::memcpy(&v, p, 4);
        return __builtin_bswap32(v);
    }
    case 8: {
        uint64_t v = 0;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    }
    default:
        break;
    }
#endif
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

inline void StoreBE(uint8_t* p, uint64_t v, unsigned width)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    switch (width) {
    case 1:
        p[0] = static_cast<uint8_t>(v);
        return;
    case 2: {
        const uint16_t b = __builtin_bswap16(static_cast<uint16_t>(v));
        std::memcpy(p, &b, 2);
        return;
    }
    case 4: {
        const uint32_t b = __builtin_bswap32(static_cast<uint32_t>(v));
        std::memcpy(p, &b, 4);
        return;
    }
    case 8: {
        const uint64_t b = __builtin_bswap64(v);
        std::memcpy(p, &b, 8);
        return;
    }
    default:
        break;
    }
#endif
    for (unsigned i = 0; i < width; ++i) {
        p[width - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Where the first NUL of the eight bytes is (8: none). The lowest flag of
// the zero-byte test is exact (a borrow only flags bytes above a zero).
inline unsigned FirstNulOf8(const uint8_t* p)
{
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    const uint64_t flags = (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
    return flags == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(flags)) / 8;
}

#if defined(__SSE2__)
// Where the first NUL of the sixteen bytes is (16: none).
inline unsigned FirstNulOf16(const uint8_t* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    return mask == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(mask));
}
#else
inline unsigned FirstNulOf16(const uint8_t* p)
{
    const unsigned low = FirstNulOf8(p);
    return low != 8 ? low : 8 + FirstNulOf8(p + 8);
}
#endif

// Bytes before the first NUL of n. Short texts (most) are scanned here in
// words, the last one overlapping the one before, never past the n bytes,
// rather than through a library call each.
inline size_t TextBytes(const uint8_t* bytes, size_t n)
{
    if (n > 128) {
        const void* nul = std::memchr(bytes, 0, n);
        return nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : n;
    }
    if (n >= 16) {
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const unsigned at = FirstNulOf16(bytes + i);
            if (at != 16) {
                return i + at;
            }
        }
        const unsigned at = i == n ? 16 : FirstNulOf16(bytes + n - 16);
        return at != 16 ? n - 16 + at : n;
    }
    if (n >= 8) {
        const unsigned low = FirstNulOf8(bytes);
        if (low != 8) {
            return low;
        }
        const unsigned at = FirstNulOf8(bytes + n - 8);
        return at != 8 ? n - 8 + at : n;
    }
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == 0) {
            return i;
        }
    }
    return n;
}

// Copies size bytes; short ones (most texts) in two overlapping moves
// instead of a library call.
inline void CopyText(uint8_t* to, const char* from, size_t size)
{
    if (size > 32) {
        std::memcpy(to, from, size);
    } else if (size > 16) {
        uint8_t head[16];
        uint8_t tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + size - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + size - 16, tail, 16);
    } else if (size >= 8) {
        uint64_t head = 0;
        uint64_t tail = 0;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else {
        for (size_t i = 0; i < size; ++i) {
            to[i] = static_cast<uint8_t>(from[i]);
        }
    }
}

} // namespace imora
