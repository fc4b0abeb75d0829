#include "base/LogRecord.h"

#include "base/TextConvert.h"

#include <cstdio>
#include <cstring>

namespace avrt {

namespace {

constexpr int kHeadRecords = 40;
constexpr int kMaxMarkers = 100;

void PutWord(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

std::uint32_t GetWord(const unsigned char* at)
{
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

struct Header
{
    std::uint32_t mark = 0;
    std::uint32_t type = 0;
    std::uint32_t length = 0;
};

bool ReadHeader(const logline::InPlace& file, std::int64_t at, Header& out)
{
    unsigned char raw[kRecordHeaderBytes];
    if (!file.ReadAt(at, raw, sizeof(raw))) {
        return false;
    }
    out.mark = GetWord(raw);
    out.type = GetWord(raw + 8);
    out.length = GetWord(raw + 28);
    return true;
}

} // namespace

void ScrambleLogPayload(unsigned char* bytes, std::size_t count, std::uint32_t key)
{
    for (std::size_t at = 0; at + 4 < count; at += 4) {
        PutWord(bytes + at, GetWord(bytes + at) ^ key);
    }
}

std::vector<unsigned char> BuildLogRecord(std::uint32_t type, std::uint32_t key, const void* bytes,
                                          std::uint32_t count)
{
    std::vector<unsigned char> record(kRecordHeaderBytes + count, 0);
    PutWord(record.data(), kRecordMark);
    PutWord(record.data() + 8, type);
    PutWord(record.data() + 12, key);
    PutWord(record.data() + 28, count);
    if (count > 0) {
        std::memcpy(record.data() + kRecordHeaderBytes, bytes, count);
        ScrambleLogPayload(record.data() + kRecordHeaderBytes, count, key);
    }
    return record;
}

std::u16string RecordText(std::string_view readyLine)
{
    if (!readyLine.empty() && readyLine.back() == '\n') {
        readyLine.remove_suffix(1);
    }
    std::u16string text = Utf8ToUtf16(readyLine.data(), readyLine.size());
    text += u"\r\n";
    if (text.size() > kRecordLineChars) {
        const bool halves = text[kRecordLineChars - 1] >= 0xD800 && text[kRecordLineChars - 1] < 0xDC00;
        text.resize(halves ? kRecordLineChars - 1 : kRecordLineChars);
    }
    return text;
}

std::string EncodeLineRecord(std::string_view readyLine, std::uint32_t key)
{
    const std::u16string text = RecordText(readyLine);
    const std::vector<unsigned char> record = BuildLogRecord(
        kRecordLine, key, text.data(), static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
    return std::string(record.begin(), record.end());
}

std::u16string TrimMarkerText(int count)
{
    char text[96] = {};
    std::snprintf(text, sizeof(text), "~~~~~~~~~~~~[%d]ResetLogSize~~~~~~~~~~~~~~~\r\n", count);
    std::u16string out;
    for (const char* c = text; *c != '\0'; ++c) {
        out.push_back(static_cast<char16_t>(*c));
    }
    return out;
}

bool TrimLog(logline::InPlace& file, int maxTailBytes, std::uint32_t key)
{
    const std::int64_t size = file.Size();
    if (size < 0 || maxTailBytes < 0) {
        return false;
    }
    std::int64_t at = 0;
    Header header;
    // (1) the head
    for (int i = 0; i < kHeadRecords && at < size && ReadHeader(file, at, header); ++i) {
        at += static_cast<std::int64_t>(kRecordHeaderBytes + header.length);
    }
    // (2) the earlier markers
    int markers = 0;
    while (markers < kMaxMarkers && at < size && ReadHeader(file, at, header) &&
           header.type == kRecordMarker) {
        at += static_cast<std::int64_t>(kRecordHeaderBytes + header.length);
        ++markers;
    }
    if (at > size) {
        return false;
    }
    const std::int64_t writeAt = at;
    // (3) drop from the middle until the tail fits
    std::int64_t from = at;
    while (size - from > maxTailBytes) {
        if (!ReadHeader(file, from, header) || header.mark != kRecordMark) {
            break;
        }
        from += static_cast<std::int64_t>(kRecordHeaderBytes + header.length);
        if (from > size) {
            return false;
        }
    }
    // (4) the tail
    const std::int64_t tailBytes = size - from;
    if (tailBytes <= 0) {
        return false;
    }
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailBytes));
    if (!file.ReadAt(from, tail.data(), tail.size())) {
        return false;
    }
    // (5) the new marker, (6) the tail after it, and the cut
    const std::u16string text = TrimMarkerText(markers + 1);
    const std::vector<unsigned char> marker = BuildLogRecord(
        kRecordMarker, key, text.data(), static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
    if (!file.WriteAt(writeAt, marker.data(), marker.size())) {
        return false;
    }
    const std::int64_t end = writeAt + static_cast<std::int64_t>(marker.size()) + tailBytes;
    return file.WriteAt(writeAt + static_cast<std::int64_t>(marker.size()), tail.data(), tail.size()) &&
           file.CutAt(end);
}

} // namespace avrt
