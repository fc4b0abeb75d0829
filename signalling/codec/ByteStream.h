#pragma once

#include "imora/WireBytes.h"

#include <ace/Message_Block.h>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace imora {

// Largest packet the framing accepts, header and trailer included.
constexpr uint32_t kMinPacketBytes = 41;
constexpr uint32_t kMaxPacketBytes = 16777216;
constexpr size_t kHeadBytes = 40;
// Largest plain body whose padded cipher text still fits a packet.
constexpr size_t kMaxPlainBodyBytes = (kMaxPacketBytes - kMinPacketBytes) / 16 * 16 - 1;

// Big-endian, unaligned writer at the write position of one message block,
// growing it as needed up to a limit. A write past the limit (or a failed
// growth) fails and leaves the writer failed.
class ByteWriter
{
public:
    ByteWriter(ACE_Message_Block* block, size_t limitBytes);

    // Inline while the block has room: a record's packing is a call of
    // these per field.
    bool put(uint64_t value, unsigned widthBytes)
    {
        if (widthBytes > room_ && !reserve(widthBytes)) {
            return false;
        }
        StoreBE(at_, value, widthBytes);
        advance(widthBytes);
        return true;
    }
    bool putBytes(const void* data, size_t size);
    // count numbers of widthBytes each, host order in, big-endian out.
    bool putNumbers(const void* data, size_t count, unsigned widthBytes);
    // Wire string: uint32 n + 1, the n bytes, a NUL.
    bool putString(const char* data, size_t size)
    {
        char* at = putStringSpace(size);
        if (at != nullptr && size > 0) {
            std::memcpy(at, data, size);
        }
        return at != nullptr;
    }
    // The same with the n bytes left for the caller to fill in: where they
    // go, or null on failure.
    char* putStringSpace(size_t size)
    {
        if (size >= 0xFFFFFFFFu) {
            fail();
            return nullptr;
        }
        if (size + 5 > room_ && !reserve(size + 5)) {
            return nullptr;
        }
        uint8_t* p = at_;
        StoreBE(p, size + 1, 4);
        p[4 + size] = 0;
        advance(size + 5);
        return reinterpret_cast<char*>(p + 4);
    }

    // Direct writing for a run of fields that keeps the position in
    // registers: at() and room() give where the next bytes go and how many
    // fit, commit() moves past the bytes written there, ensure() makes room
    // for size more (false, and failed, when it cannot). at() may move with
    // ensure().
    uint8_t* at() const { return at_; }
    size_t room() const { return room_; }
    void commit(size_t size) { advance(size); }
    bool ensure(size_t size) { return size <= room_ || reserve(size); }

    size_t written() const { return written_; }
    bool ok() const { return ok_; }
    ACE_Message_Block* block() const { return block_; }

private:
    // Room for size more bytes, growing the block; false (and failed) past
    // the limit or without memory.
    bool reserve(size_t size);
    // Inline: every field's write ends in it.
    void advance(size_t size);
    // Every later write fails too.
    void fail()
    {
        ok_ = false;
        room_ = 0;
    }

    ACE_Message_Block* block_;
    size_t limit_;
    size_t written_ = 0;
    // The block's write position, and the bytes that may follow it without
    // growing the block or passing the limit.
    uint8_t* at_ = nullptr;
    size_t room_ = 0;
    bool ok_ = true;
};

inline void ByteWriter::advance(size_t size)
{
    block_->wr_ptr(size);
    at_ += size;
    room_ -= size;
    written_ += size;
}

// Big-endian reader over a byte range; never reads past its end.
class ByteReader
{
public:
    ByteReader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), left_(size) {}

    // Inline: a record's unpacking is a call of these per field.
    bool get(unsigned widthBytes, uint64_t& value)
    {
        if (left_ < widthBytes) {
            return false;
        }
        value = LoadBE(p_, widthBytes);
        p_ += widthBytes;
        left_ -= widthBytes;
        return true;
    }
    bool getBytes(size_t size, const uint8_t*& data)
    {
        if (left_ < size) {
            return false;
        }
        data = p_;
        p_ += size;
        left_ -= size;
        return true;
    }
    // count numbers of widthBytes each into host order.
    bool getNumbers(void* out, size_t count, unsigned widthBytes);

    size_t remaining() const { return left_; }
    const uint8_t* position() const { return p_; }
    // Moves past size bytes read through position(); at most remaining().
    void skip(size_t size)
    {
        p_ += size;
        left_ -= size;
    }

private:
    const uint8_t* p_;
    size_t left_;
};

} // namespace imora
