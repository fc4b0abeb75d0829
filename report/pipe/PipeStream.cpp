/*
 * Encodes and decodes typed items in a byte buffer. Each item starts with a two-byte tag, low byte
 * first; fixed types follow with their value, text and binary with a four-byte byte count and the
 * payload. CPipeStream owns the bytes, while CPipeStreamMarshal moves a position through them,
 * checks bounds and enlarges the buffer for writes. Growth happens in steps, so the buffer can be
 * longer than what was written. A read or write that fails leaves the position at the start of the
 * item.
 */
#include "pipe/PipeStream.h"

#include <cstring>

namespace qzpipe {

namespace {

constexpr uint32_t kGrowStepBytes = 1024;
// Text and binary items at least this large grow the buffer to their size.
constexpr uint32_t kExactGrowBytes = 1025;

// Zero means the tag has no fixed width, which covers text, binary and unknown tags.
uint32_t FixedWidth(uint16_t tag)
{
    switch (tag) {
    case 1:
    case 2:
        return 1;
    case 3:
    case 4:
        return 2;
    case 5:
    case 6:
    case 7:
    case 8:
        return 4;
    case 9:
    case 10:
        return 8;
    default:
        return 0;
    }
}

} // namespace

// Tags start at 1, so tag 1 is "BYTE" and tag 13 "BINARY". Anything outside gives nullptr, which
// the caller must test.
const char* ItemKindName(uint16_t tag)
{
    static const char* const kNames[] = {"BYTE", "CHAR",   "USHORT", "SHORT", "UINT",  "INT",   "ULONG",
                                         "LONG", "UINT64", "INT64",  "TEXTW", "TEXTA", "BINARY"};
    return tag >= 1 && tag <= 13 ? kNames[tag - 1] : nullptr;
}

// Old contents are dropped and the new buffer is all zeros.
bool CPipeStream::Alloc(uint32_t sizeBytes)
{
    // Swapping with an empty vector gives the old memory back; assign alone would keep a larger
    // capacity.
    std::vector<uint8_t>().swap(m_bytes);
    m_bytes.assign(sizeBytes, 0);
    return true;
}

void CPipeStream::Free()
{
    std::vector<uint8_t>().swap(m_bytes);
}

void CPipeStream::Attach(std::vector<uint8_t> bytes)
{
    m_bytes = std::move(bytes);
}

std::vector<uint8_t> CPipeStream::Detach()
{
    std::vector<uint8_t> out;
    out.swap(m_bytes);
    return out;
}

// With size 100, offset 10 from the end gives position 90. An offset equal to the size is allowed;
// a larger one leaves the position alone.
bool CPipeStreamMarshal::Seek(uint32_t offset, bool fromEnd)
{
    const uint32_t size = m_stream.GetSize();
    if (offset > size) {
        return false;
    }
    m_position = fromEnd ? size - offset : offset;
    return true;
}

// Never enlarges the buffer; callers make room first. The position moves only on success.
bool CPipeStreamMarshal::WriteBytes(const void* data, uint32_t n)
{
    // Added in 64 bits, because a 32-bit sum could wrap and pass the test.
    if (static_cast<uint64_t>(m_position) + n > m_stream.GetSize()) {
        return false;
    }
    if (n > 0) {
        std::memcpy(m_stream.GetData() + m_position, data, n);
    }
    m_position += n;
    return true;
}

bool CPipeStreamMarshal::ReadBytes(void* destination, uint32_t n)
{
    if (static_cast<uint64_t>(m_position) + n > m_stream.GetSize()) {
        return false;
    }
    if (n > 0) {
        std::memcpy(destination, m_stream.GetData() + m_position, n);
    }
    m_position += n;
    return true;
}

bool CPipeStreamMarshal::WriteTag(uint16_t tag)
{
    const uint8_t le[2] = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8)};
    return WriteBytes(le, 2);
}

bool CPipeStreamMarshal::ReadTag(uint32_t& tag)
{
    uint8_t le[2] = {0, 0};
    if (!ReadBytes(le, 2)) {
        return false;
    }
    tag = static_cast<uint32_t>(le[0]) | static_cast<uint32_t>(le[1]) << 8;
    return true;
}

// Counts the whole item including its tag. For text, n is the number of characters without the
// terminator.
uint32_t CPipeStreamMarshal::ItemSize(uint16_t tag, uint32_t n)
{
    const uint32_t width = FixedWidth(tag);
    if (width > 0) {
        return 2 + width;
    }
    switch (static_cast<ItemTag>(tag)) {
    case ItemTag::TextW:
        // Tag 2, count 4, terminator 2 and two bytes per character: five characters need 18 bytes.
        // TextA has a one-byte terminator, so five characters need 12.
        return 2 * n + 8;
    case ItemTag::TextA:
        return n + 7;
    case ItemTag::Binary:
        return n + 6;
    default:
        return 2;
    }
}

// The first test also keeps the subtraction below from wrapping.
bool CPipeStreamMarshal::HasRoomFor(uint16_t tag, uint32_t n) const
{
    const uint32_t size = m_stream.GetSize();
    if (m_position >= size) {
        return false;
    }
    return size - m_position >= ItemSize(tag, n);
}

// Adds one step when needed already fits or is 0, otherwise makes room for exactly that much. At
// size 1024 and position 1020, needed 0 gives 2048 and needed 2000 gives 3020. Only bytes before
// the position are carried over; the rest are zero.
bool CPipeStreamMarshal::Grow(uint32_t needed, bool keep)
{
    const uint32_t size = m_stream.GetSize();
    const uint32_t free = size - m_position;
    const uint64_t newSize = free < needed ? static_cast<uint64_t>(m_position) + needed
                                           : static_cast<uint64_t>(size) + kGrowStepBytes;
    // Sizes and positions are 32-bit, so a larger buffer could not be addressed.
    if (newSize > UINT32_MAX) {
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(newSize), 0);
    if (keep && m_position > 0) {
        std::memcpy(bytes.data(), m_stream.GetData(), m_position);
    }
    m_stream.Attach(std::move(bytes));
    return m_stream.GetSize() == newSize;
}

// The value is copied in the byte order of the host, unlike the tag, which is written low byte
// first.
bool CPipeStreamMarshal::WriteFixed(ItemTag tag, const void* value, uint32_t width)
{
    const auto t = static_cast<uint16_t>(tag);
    // One step is enough, as the largest fixed item takes 10 bytes.
    if (!HasRoomFor(t, 0) && !Grow(0, true)) {
        return false;
    }
    const uint32_t start = m_position;
    if (WriteTag(t) && WriteBytes(value, width)) {
        return true;
    }
    // Going back drops a tag whose value did not follow.
    m_position = start;
    return false;
}

// countBytes is stored in the item, n sizes it through ItemSize and payloadBytes is what gets
// copied. For the wide text "ab" these are 6, 2 and 6, and the item takes 12 bytes.
bool CPipeStreamMarshal::WriteCounted(ItemTag tag, const void* data, uint32_t countBytes, uint32_t n,
                                      uint32_t payloadBytes)
{
    const auto t = static_cast<uint16_t>(tag);
    if (!HasRoomFor(t, n)) {
        const uint32_t itemSize = ItemSize(t, n);
        // An item of up to 1024 bytes fits into one plain step even with nothing free; from 1025
        // on its size must be passed.
        if (!Grow(itemSize >= kExactGrowBytes ? itemSize : 0, true)) {
            return false;
        }
    }
    const uint32_t start = m_position;
    const uint8_t count[4] = {static_cast<uint8_t>(countBytes), static_cast<uint8_t>(countBytes >> 8),
                              static_cast<uint8_t>(countBytes >> 16), static_cast<uint8_t>(countBytes >> 24)};
    if (WriteTag(t) && WriteBytes(count, 4) && WriteBytes(data, payloadBytes)) {
        return true;
    }
    m_position = start;
    return false;
}

bool CPipeStreamMarshal::WriteINT(int32_t v)
{
    return WriteFixed(ItemTag::Int, &v, 4);
}
bool CPipeStreamMarshal::WriteUINT(uint32_t v)
{
    return WriteFixed(ItemTag::UInt, &v, 4);
}
bool CPipeStreamMarshal::WriteINT64(int64_t v)
{
    return WriteFixed(ItemTag::Int64, &v, 8);
}
bool CPipeStreamMarshal::WriteUINT64(uint64_t v)
{
    return WriteFixed(ItemTag::UInt64, &v, 8);
}

bool CPipeStreamMarshal::WriteTextW(const std::u16string& text)
{
    // Keeps 2 * n + 8 in ItemSize within 32 bits.
    if (text.size() >= UINT32_MAX / 2 - 8) {
        return false;
    }
    const auto chars = static_cast<uint32_t>(text.size());
    // One extra zeroed character serves as the terminator, which the stored count includes.
    std::vector<uint8_t> payload(2 * (static_cast<size_t>(chars) + 1), 0);
    for (uint32_t i = 0; i < chars; ++i) {
        payload[2 * i] = static_cast<uint8_t>(text[i]);
        payload[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return WriteCounted(ItemTag::TextW, payload.data(), 2 * (chars + 1), chars, 2 * (chars + 1));
}

bool CPipeStreamMarshal::WriteTextA(const std::string& text)
{
    if (text.size() >= UINT32_MAX - 8) {
        return false;
    }
    const auto chars = static_cast<uint32_t>(text.size());
    // c_str ends in a zero byte, so copying chars + 1 bytes takes the terminator along.
    return WriteCounted(ItemTag::TextA, text.c_str(), chars + 1, chars, chars + 1);
}

// Empty data is refused, so a caller cannot write a zero-length binary item.
bool CPipeStreamMarshal::WriteBinary(const void* data, uint32_t n)
{
    if (data == nullptr || n == 0 || n > UINT32_MAX - 8) {
        return false;
    }
    return WriteCounted(ItemTag::Binary, data, n, n, n);
}

// A different tag gives false with the position restored, so the caller may try another type. The
// value is written only when the whole item is there.
bool CPipeStreamMarshal::ReadFixed(ItemTag tag, void* value, uint32_t width)
{
    const auto t = static_cast<uint16_t>(tag);
    if (!HasRoomFor(t, 0)) {
        return false;
    }
    const uint32_t start = m_position;
    uint32_t got = 0;
    if (ReadTag(got) && got == t && ReadBytes(value, width)) {
        return true;
    }
    m_position = start;
    return false;
}

bool CPipeStreamMarshal::ReadBYTE(uint8_t& v)
{
    return ReadFixed(ItemTag::Byte, &v, 1);
}
bool CPipeStreamMarshal::ReadCHAR(int8_t& v)
{
    return ReadFixed(ItemTag::Char, &v, 1);
}
bool CPipeStreamMarshal::ReadUSHORT(uint16_t& v)
{
    return ReadFixed(ItemTag::UShort, &v, 2);
}
bool CPipeStreamMarshal::ReadSHORT(int16_t& v)
{
    return ReadFixed(ItemTag::Short, &v, 2);
}
bool CPipeStreamMarshal::ReadUINT(uint32_t& v)
{
    return ReadFixed(ItemTag::UInt, &v, 4);
}
bool CPipeStreamMarshal::ReadINT(int32_t& v)
{
    return ReadFixed(ItemTag::Int, &v, 4);
}
// Same width as UINT but a separate tag, so ReadUINT does not accept such an item.
bool CPipeStreamMarshal::ReadULONG(uint32_t& v)
{
    return ReadFixed(ItemTag::ULong, &v, 4);
}
bool CPipeStreamMarshal::ReadLONG(int32_t& v)
{
    return ReadFixed(ItemTag::Long, &v, 4);
}
bool CPipeStreamMarshal::ReadUINT64(uint64_t& v)
{
    return ReadFixed(ItemTag::UInt64, &v, 8);
}
bool CPipeStreamMarshal::ReadINT64(int64_t& v)
{
    return ReadFixed(ItemTag::Int64, &v, 8);
}

// Leaves the position alone. HasRoomFor with n = 0 asks for at least 6 bytes, which covers the tag
// and count read below.
bool CPipeStreamMarshal::PeekCounted(ItemTag tag, uint32_t& countBytes) const
{
    const auto t = static_cast<uint16_t>(tag);
    if (!HasRoomFor(t, 0)) {
        return false;
    }
    const uint8_t* p = m_stream.GetData() + m_position;
    if ((static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8) != t) {
        return false;
    }
    countBytes = static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[3]) << 8 |
                 static_cast<uint32_t>(p[4]) << 16 | static_cast<uint32_t>(p[5]) << 24;
    return true;
}

bool CPipeStreamMarshal::ReadCounted(ItemTag tag, std::vector<uint8_t>& out)
{
    uint32_t count = 0;
    if (!PeekCounted(tag, count)) {
        return false;
    }
    // The count is the peer's word: it must fit in what is left before
    // anything is sized from it.
    const uint32_t left = m_stream.GetSize() - m_position - 6;
    // PeekCounted has confirmed the 6 header bytes, so the subtraction for left cannot wrap.
    if (count > left) {
        return false;
    }
    // Wide text is read in whole characters: a count of 7 gives 6 bytes.
    const uint32_t payload = tag == ItemTag::TextW ? 2 * (count / 2) : count;
    out.assign(payload, 0);
    const uint32_t start = m_position;
    m_position += 6;
    if (!ReadBytes(out.data(), payload)) {
        m_position = start;
        return false;
    }
    return true;
}

// Stops at the first zero character, so text with an embedded zero comes back shortened, yet the
// position still moves past the payload. A missing terminator is accepted. On failure the caller's
// text is unchanged.
bool CPipeStreamMarshal::ReadTextW(std::u16string& text)
{
    std::vector<uint8_t> bytes;
    if (!ReadCounted(ItemTag::TextW, bytes)) {
        return false;
    }
    text.clear();
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (c == 0) {
            break;
        }
        text.push_back(c);
    }
    return true;
}

bool CPipeStreamMarshal::ReadTextA(std::string& text)
{
    std::vector<uint8_t> bytes;
    if (!ReadCounted(ItemTag::TextA, bytes)) {
        return false;
    }
    size_t end = 0;
    // Bounded by the payload size, so bytes without a terminator are taken whole.
    while (end < bytes.size() && bytes[end] != 0) {
        ++end;
    }
    text.assign(reinterpret_cast<const char*>(bytes.data()), end);
    return true;
}

// Accepts a count of 0 and gives an empty vector, although WriteBinary does not produce such
// items.
bool CPipeStreamMarshal::ReadBinary(std::vector<uint8_t>& data)
{
    return ReadCounted(ItemTag::Binary, data);
}

} // namespace qzpipe
