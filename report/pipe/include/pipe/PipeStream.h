#pragma once

#include "pipe/PipeCodes.h"

#include <cstdint>
#include <string>
#include <vector>

// The growable buffer and the tagged-item codec that write and read a pipe
// message's body. Items are a 16-bit tag and a little-endian value, one
// after the other, with no count and no alignment.
//
// Threads: a stream and a codec are used by one thread at a time.
namespace qzpipe {

enum class ItemTag : uint16_t
{
    Byte = 1,
    Char = 2,
    UShort = 3,
    Short = 4,
    UInt = 5,
    Int = 6,
    ULong = 7,
    Long = 8,
    UInt64 = 9,
    Int64 = 10,
    TextW = 11,
    TextA = 12,
    Binary = 13,
};

// "BYTE", "CHAR", ... as the dump prints them; nullptr outside 1..13.
const char* ItemKindName(uint16_t tag);

class CPipeStream
{
public:
    // Frees the old storage; new storage of size bytes, zero-filled.
    bool Alloc(uint32_t sizeBytes);
    void Free();
    // Takes over the caller's bytes.
    void Attach(std::vector<uint8_t> bytes);
    std::vector<uint8_t> Detach();
    uint32_t GetSize() const { return static_cast<uint32_t>(m_bytes.size()); }
    uint8_t* GetData() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    const uint8_t* GetData() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }

private:
    std::vector<uint8_t> m_bytes;
};

class CPipeStreamMarshal
{
public:
    CPipeStreamMarshal() = default;
    explicit CPipeStreamMarshal(CPipeStream stream) : m_stream(std::move(stream)) {}

    CPipeStream& Stream() { return m_stream; }
    const CPipeStream& Stream() const { return m_stream; }
    uint32_t GetPosition() const { return m_position; }
    bool Seek(uint32_t offset, bool fromEnd);

    bool WriteBytes(const void* data, uint32_t n);
    bool ReadBytes(void* destination, uint32_t n);
    bool WriteTag(uint16_t tag);
    bool ReadTag(uint32_t& tag);

    // Encoded size of an item; n is the character count of a text or the
    // byte count of binary data.
    static uint32_t ItemSize(uint16_t tag, uint32_t n);
    bool HasRoomFor(uint16_t tag, uint32_t n) const;
    // An item of up to 1024 bytes enlarges the buffer by 1024; a larger one
    // makes it exactly as large as it needs, so one big text costs one copy.
    bool Grow(uint32_t needed, bool keep);

    bool WriteINT(int32_t v);
    bool WriteUINT(uint32_t v);
    bool WriteINT64(int64_t v);
    bool WriteUINT64(uint64_t v);
    bool WriteTextW(const std::u16string& text);
    bool WriteTextA(const std::string& text);
    bool WriteBinary(const void* data, uint32_t n);

    bool ReadBYTE(uint8_t& v);
    bool ReadCHAR(int8_t& v);
    bool ReadUSHORT(uint16_t& v);
    bool ReadSHORT(int16_t& v);
    bool ReadUINT(uint32_t& v);
    bool ReadINT(int32_t& v);
    bool ReadULONG(uint32_t& v);
    bool ReadLONG(int32_t& v);
    bool ReadUINT64(uint64_t& v);
    bool ReadINT64(int64_t& v);
    bool ReadTextW(std::u16string& text);
    bool ReadTextA(std::string& text);
    bool ReadBinary(std::vector<uint8_t>& data);

    // The tag and count at the position, not consumed; false when fewer than
    // ItemSize(tag, 0) bytes remain or the tag differs.
    bool PeekCounted(ItemTag tag, uint32_t& countBytes) const;

private:
    bool WriteFixed(ItemTag tag, const void* value, uint32_t width);
    bool ReadFixed(ItemTag tag, void* value, uint32_t width);
    bool WriteCounted(ItemTag tag, const void* data, uint32_t countBytes, uint32_t chars,
                      uint32_t payloadBytes);
    bool ReadCounted(ItemTag tag, std::vector<uint8_t>& out);

    CPipeStream m_stream;
    uint32_t m_position = 0;
};

} // namespace qzpipe
