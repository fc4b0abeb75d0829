/*
 * Computes MD5 and SHA-1 over data that arrives in pieces. A context goes through Init, then
 * Update calls with pieces of whatever size, then Final. Both digests share the templates Update,
 * which cuts the input into 64-byte blocks, and Finish, which pads the last one; they differ in
 * the block transform and in byte order. How many bytes wait in the buffer is not stored but
 * worked out from the bit count, so count and buffer must change together.
 */
#include "str/ImoraStr.h"

#include <cstring>

namespace {

// n must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit value.
inline uint32_t Rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Both digests count bits in two words, low word first.
void AddBits(uint32_t count[2], size_t len)
{
    // The 64-bit sum carries between the words: {0xFFFFFFF8, 0} plus one byte becomes {0, 1}.
    const uint64_t bits = (static_cast<uint64_t>(count[1]) << 32 | count[0]) + (uint64_t{len} << 3);
    count[0] = static_cast<uint32_t>(bits);
    count[1] = static_cast<uint32_t>(bits >> 32);
}

void Md5Transform(uint32_t state[4], const uint8_t block[64])
{
    static const uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Built byte by byte, so neither the host's byte order nor the block's alignment matters:
        // 01 02 03 04 reads as 0x04030201.
        m[i] = uint32_t{block[i * 4]} | uint32_t{block[i * 4 + 1]} << 8 | uint32_t{block[i * 4 + 2]} << 16 |
               uint32_t{block[i * 4 + 3]} << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f = 0;
        int g = 0;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Steps 16, 17, 18 take words 1, 6, 11; the factors 5, 3 and 7 are odd, so each round
            // uses every word once.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old d is kept because d is overwritten before a takes it; b changes last, as its sum
        // still needs the old a.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + Rol(a + f + K[i] + m[g], R[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Sha1Transform(uint32_t state[5], const uint8_t block[64])
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = uint32_t{block[i * 4]} << 24 | uint32_t{block[i * 4 + 1]} << 16 |
               uint32_t{block[i * 4 + 2]} << 8 | uint32_t{block[i * 4 + 3]};
    }
    for (int i = 16; i < 80; ++i) {
        // Uses only earlier words, so the loop must ascend: w[16] comes from w[13], w[8], w[2] and
        // w[0].
        w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f = 0, k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // Computed before the shifts below, which overwrite the values it reads.
        const uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

template <class Ctx, class Transform> void Update(Ctx* ctx, const void* data, size_t len, Transform transform)
{
    const auto* in = static_cast<const uint8_t*>(data);
    // Must be read before AddBits moves the count. After 70 bytes the count is 560 bits, giving 70
    // & 63 = 6 bytes waiting.
    size_t have = (ctx->count[0] >> 3) & 63;
    AddBits(ctx->count, len);
    // With len 0 data is never read, so it may then be null.
    while (len > 0) {
        const size_t take = len < 64 - have ? len : 64 - have;
        std::memcpy(ctx->buffer + have, in, take);
        have += take;
        in += take;
        len -= take;
        // A full block is hashed at once, so at most 63 bytes stay behind and Finish has room for
        // its 0x80.
        if (have == 64) {
            transform(ctx->state, ctx->buffer);
            have = 0;
        }
    }
}

// Appends 0x80, zeros and the 64-bit bit count (little-endian for MD5,
// big-endian for SHA-1).
template <class Ctx, class Transform> void Finish(Ctx* ctx, bool bigEndianLength, Transform transform)
{
    const uint64_t bits = static_cast<uint64_t>(ctx->count[1]) << 32 | ctx->count[0];
    size_t have = (ctx->count[0] >> 3) & 63;
    ctx->buffer[have++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte tail leaves have at 56 and fits; a 56-byte tail
    // makes it 57, so a second block follows.
    if (have > 56) {
        std::memset(ctx->buffer + have, 0, 64 - have);
        transform(ctx->state, ctx->buffer);
        have = 0;
    }
    std::memset(ctx->buffer + have, 0, 56 - have);
    for (int i = 0; i < 8; ++i) {
        const int shift = bigEndianLength ? (7 - i) * 8 : i * 8;
        ctx->buffer[56 + i] = static_cast<uint8_t>(bits >> shift);
    }
    transform(ctx->state, ctx->buffer);
}

} // namespace

void Md5Init(MD5_CTX_IMORA* ctx)
{
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->count[0] = ctx->count[1] = 0;
    std::memset(ctx->buffer, 0, sizeof(ctx->buffer));
}

void Md5Update(MD5_CTX_IMORA* ctx, const void* data, size_t len)
{
    Update(ctx, data, len, Md5Transform);
}

void Md5Final(MD5_CTX_IMORA* ctx, uint8_t digest[16])
{
    Finish(ctx, false, Md5Transform);
    for (int i = 0; i < 16; ++i) {
        // Low byte first: a state word 0x67452301 comes out as 01 23 45 67.
        digest[i] = static_cast<uint8_t>(ctx->state[i / 4] >> ((i % 4) * 8));
    }
    // Clears the state and the buffered message tail; the context needs Md5Init before it can be
    // used again.
    std::memset(ctx, 0, sizeof(*ctx));
}

void Sha1Init(SHA1_CTX_IMORA* ctx)
{
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xEFCDAB89;
    ctx->state[2] = 0x98BADCFE;
    ctx->state[3] = 0x10325476;
    ctx->state[4] = 0xC3D2E1F0;
    ctx->count[0] = ctx->count[1] = 0;
    std::memset(ctx->buffer, 0, sizeof(ctx->buffer));
}

void Sha1Update(SHA1_CTX_IMORA* ctx, const void* data, size_t len)
{
    Update(ctx, data, len, Sha1Transform);
}

void Sha1Final(SHA1_CTX_IMORA* ctx, uint8_t digest[20])
{
    Finish(ctx, true, Sha1Transform);
    for (int i = 0; i < 20; ++i) {
        // High byte first, unlike MD5: 0x67452301 comes out as 67 45 23 01.
        digest[i] = static_cast<uint8_t>(ctx->state[i / 4] >> ((3 - i % 4) * 8));
    }
    std::memset(ctx, 0, sizeof(*ctx));
}
