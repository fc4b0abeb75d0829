#include "base/LogRecord.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

bool ReadAt(int fd, off_t at, void* out, std::size_t count)
{
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes + done, count - done, at + static_cast<off_t>(done));
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAt(int fd, off_t at, const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(fd, bytes + done, count - done, at + static_cast<off_t>(done));
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

struct Header
{
    std::uint32_t mark = 0;
    std::uint32_t type = 0;
    std::uint32_t length = 0;
};

bool ReadHeader(int fd, off_t at, Header& out)
{
    unsigned char raw[kRecordHeaderBytes];
    if (!ReadAt(fd, at, raw, sizeof(raw))) {
        return false;
    }
    out.mark = GetWord(raw);
    out.type = GetWord(raw + 8);
    out.length = GetWord(raw + 28);
    return true;
}

bool Fail(int fd)
{
    ::lseek(fd, 0, SEEK_SET);
    return false;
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

com::HRESULT WriteLogRecord(int fd, const void* bytes, std::uint32_t count, std::uint32_t key)
{
    if (fd < 0) {
        return com::E_FAIL;
    }
    if (bytes == nullptr || count == 0) {
        return com::E_INVALIDARG;
    }
    const std::vector<unsigned char> record = BuildLogRecord(kRecordLine, key, bytes, count);
    const ssize_t put = ::write(fd, record.data(), record.size());
    return put == static_cast<ssize_t>(record.size()) ? com::S_OK : com::E_FAIL;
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

bool TrimLog(int fd, int maxTailBytes, std::uint32_t key)
{
    if (fd < 0 || maxTailBytes < 0) {
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        return Fail(fd);
    }
    const off_t size = info.st_size;
    off_t at = 0;
    Header header;
    // (1) the head
    for (int i = 0; i < kHeadRecords && at < size && ReadHeader(fd, at, header); ++i) {
        at += static_cast<off_t>(kRecordHeaderBytes + header.length);
    }
    // (2) the earlier markers
    int markers = 0;
    while (markers < kMaxMarkers && at < size && ReadHeader(fd, at, header) && header.type == kRecordMarker) {
        at += static_cast<off_t>(kRecordHeaderBytes + header.length);
        ++markers;
    }
    if (at > size) {
        return Fail(fd);
    }
    const off_t writeAt = at;
    // (3) drop from the middle until the tail fits
    off_t from = at;
    while (size - from > maxTailBytes) {
        if (!ReadHeader(fd, from, header) || header.mark != kRecordMark) {
            break;
        }
        from += static_cast<off_t>(kRecordHeaderBytes + header.length);
        if (from > size) {
            return Fail(fd);
        }
    }
    // (4) the tail
    const off_t tailBytes = size - from;
    if (tailBytes <= 0) {
        return Fail(fd);
    }
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailBytes));
    if (!ReadAt(fd, from, tail.data(), tail.size())) {
        return Fail(fd);
    }
    // (5) the new marker, (6) the tail after it, and the cut
    const std::u16string text = TrimMarkerText(markers + 1);
    const std::vector<unsigned char> marker = BuildLogRecord(
        kRecordMarker, key, text.data(), static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
    if (!WriteAt(fd, writeAt, marker.data(), marker.size())) {
        return Fail(fd);
    }
    const off_t end = writeAt + static_cast<off_t>(marker.size()) + tailBytes;
    if (!WriteAt(fd, writeAt + static_cast<off_t>(marker.size()), tail.data(), tail.size()) ||
        ::fdatasync(fd) != 0 || ::ftruncate(fd, end) != 0) {
        return Fail(fd);
    }
    ::lseek(fd, end, SEEK_SET);
    return true;
}

} // namespace avrt
