/*
 * Moves bytes and number arrays between host memory and big-endian wire form. The writer keeps a
 * cached position and room count, so a write that fits goes straight to memory, and only one that
 * doesn't fit goes through reserve, which grows the block or fails the writer. Number arrays in
 * both directions share one copy routine that picks a swap by element width and works in 16-byte
 * blocks.
 */
#include "codec/ByteStream.h"

#include <ace/Message_Block.h>
#include <algorithm>

namespace imora {

namespace {

template <class U> U Swap(U v);
template <> uint16_t Swap(uint16_t v)
{
    return __builtin_bswap16(v);
}
template <> uint32_t Swap(uint32_t v)
{
    return __builtin_bswap32(v);
}
template <> uint64_t Swap(uint64_t v)
{
    return __builtin_bswap64(v);
}

template <class U> void SwapOne(uint8_t* dst, const uint8_t* src)
{
    // Going through a local with memcpy allows unaligned addresses on both sides, since wire
    // fields have no padding.
    U v;
    std::memcpy(&v, src, sizeof(U));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = Swap(v);
#endif
    std::memcpy(dst, &v, sizeof(U));
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Sixteen bytes at a time with plain vector shifts (SSE2 on x86-64): the
// scalar loop would cost as much as the cipher for a large number vector.
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U32x4 = uint32_t __attribute__((vector_size(16)));

template <class U> void SwapBlock(uint8_t* dst, const uint8_t* src);
template <> void SwapBlock<uint16_t>(uint8_t* dst, const uint8_t* src)
{
    U16x8 v;
    std::memcpy(&v, src, 16);
    v = (v << 8) | (v >> 8);
    std::memcpy(dst, &v, 16);
}
template <> void SwapBlock<uint32_t>(uint8_t* dst, const uint8_t* src)
{
    U32x4 v;
    std::memcpy(&v, src, 16);
    // Reverses the four bytes of each lane: 0x11223344 becomes 0x44000000 | 0x00330000 |
    // 0x00002200 | 0x00000011, or 0x44332211.
    v = (v << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
    std::memcpy(dst, &v, 16);
}
template <> void SwapBlock<uint64_t>(uint8_t* dst, const uint8_t* src)
{
    SwapOne<uint64_t>(dst, src);
    SwapOne<uint64_t>(dst + 8, src + 8);
}
#else
template <class U> void SwapBlock(uint8_t* dst, const uint8_t* src)
{
    std::memcpy(dst, src, 16);
}
#endif

// Copies count numbers of type U from src to dst, swapping byte order.
template <class U> void SwapCopy(uint8_t* dst, const uint8_t* src, size_t count)
{
    constexpr size_t kPerBlock = 16 / sizeof(U);
    size_t i = 0;
    // Whole blocks first, then the leftovers singly: ten uint32 values take two blocks of four and
    // two single swaps.
    for (; i + kPerBlock <= count; i += kPerBlock) {
        SwapBlock<U>(dst + i * sizeof(U), src + i * sizeof(U));
    }
    for (; i < count; ++i) {
        SwapOne<U>(dst + i * sizeof(U), src + i * sizeof(U));
    }
}

void SwapCopy(uint8_t* dst, const uint8_t* src, size_t count, unsigned width)
{
    switch (width) {
    case 1:
        std::memcpy(dst, src, count);
        break;
    case 2:
        SwapCopy<uint16_t>(dst, src, count);
        break;
    case 4:
        SwapCopy<uint32_t>(dst, src, count);
        break;
    // Any width other than 1, 2 or 4 is handled as 8 bytes, so callers must pass only these four.
    default:
        SwapCopy<uint64_t>(dst, src, count);
        break;
    }
}

} // namespace

ByteWriter::ByteWriter(ACE_Message_Block* block, size_t limitBytes)
    : block_(block), limit_(limitBytes), ok_(block != nullptr)
{
    if (ok_) {
        at_ = reinterpret_cast<uint8_t*>(block_->wr_ptr());
        room_ = block_->space() < limit_ ? block_->space() : limit_;
    }
}

bool ByteWriter::reserve(size_t size)
{
    // written_ never exceeds limit_, so the subtraction cannot wrap.
    if (!ok_ || size > limit_ - written_) {
        fail();
        return false;
    }
    if (block_->space() < size) {
        const size_t used = static_cast<size_t>(block_->wr_ptr() - block_->base());
        size_t capacity = block_->size() < 64 ? 64 : block_->size();
        // Doubles until the free tail fits: with 50 bytes used of 64 and 100 wanted, 128 leaves
        // 78, so it goes on to 256. The capacity may pass limit_; room_ below still enforces the
        // limit.
        while (capacity - used < size) {
            capacity *= 2;
        }
        if (block_->size(capacity) != 0) {
            fail();
            return false;
        }
    }
    // Growing may have moved the bytes.
    at_ = reinterpret_cast<uint8_t*>(block_->wr_ptr());
    room_ = std::min(block_->space(), limit_ - written_);
    return true;
}

bool ByteWriter::putBytes(const void* data, size_t size)
{
    // Needed for size 0, which would pass the room test even on a failed writer.
    if (!ok_) {
        return false;
    }
    if (size > room_ && !reserve(size)) {
        return false;
    }
    if (size > 0) {
        std::memcpy(at_, data, size);
    }
    advance(size);
    return true;
}

bool ByteWriter::putNumbers(const void* data, size_t count, unsigned widthBytes)
{
    if (count == 0) {
        return ok_; // an empty vector may have no storage at all
    }
    // Dividing keeps a huge count from overflowing the product below.
    if (count > (limit_ - written_) / widthBytes) {
        fail();
        return false;
    }
    if (count * widthBytes > room_ && !reserve(count * widthBytes)) {
        return false;
    }
    SwapCopy(at_, static_cast<const uint8_t*>(data), count, widthBytes);
    advance(count * widthBytes);
    return true;
}

bool ByteReader::getNumbers(void* out, size_t count, unsigned widthBytes)
{
    if (count == 0) {
        return true;
    }
    // On failure the position stays put and nothing is written to out.
    if (count > left_ / widthBytes) {
        return false;
    }
    SwapCopy(static_cast<uint8_t*>(out), p_, count, widthBytes);
    p_ += count * widthBytes;
    left_ -= count * widthBytes;
    return true;
}

} // namespace imora
