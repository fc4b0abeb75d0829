#include "SoundSource.h"

#include "Codecs.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korbo {

namespace {

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes, std::string* error)
{
    // A pipe or a device would block the read for good.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = "cannot open " + path;
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = path + " is no regular file";
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxSoundSourceBytes) {
        ::close(fd);
        *error = path + " is too large for a sound source";
        return false;
    }
    bytes->resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes->resize(got);
    return true;
}

} // namespace

bool ReadSoundSource(const std::string& path, std::vector<int16_t>* out, std::string* error)
{
    out->clear();
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, &bytes, error)) {
        return false;
    }
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = path + " is no WAV file";
        return false;
    }
    int channels = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    std::size_t dataBytes = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        const std::size_t size = Le32(chunk + 4);
        const std::size_t body = at + 8;
        const std::size_t avail = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > avail || Le16(chunk + 8) != 1 || Le16(chunk + 22) != 16) {
                *error = path + " is no 16-bit PCM WAV file";
                return false;
            }
            channels = Le16(chunk + 10);
            rate = Le32(chunk + 12);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A writer that never went back to fill in the size leaves it
            // larger than the file: the samples run to the end.
            data = chunk + 8;
            dataBytes = std::min(size, avail);
            break;
        }
        if (size > avail) {
            break;
        }
        at = body + size + (size & 1);
    }
    if (channels < 1 || channels > 2 || rate < 1000 || rate > 192000 || data == nullptr) {
        *error = path + " has no playable PCM samples";
        return false;
    }
    const std::size_t frames = dataBytes / (2u * static_cast<std::size_t>(channels));
    std::vector<double> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            sum += static_cast<int16_t>(Le16(data + (i * std::size_t(channels) + std::size_t(c)) * 2));
        }
        mono[i] = sum / channels;
    }
    // Linear interpolation to the engine's rate is enough for a test sound.
    const double step = static_cast<double>(rate) / kAudioRate;
    const std::size_t count = frames == 0 ? 0 : static_cast<std::size_t>(static_cast<double>(frames) / step);
    out->resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double pos = static_cast<double>(i) * step;
        const std::size_t k = static_cast<std::size_t>(pos);
        const double frac = pos - static_cast<double>(k);
        const double next = k + 1 < frames ? mono[k + 1] : mono[k];
        (*out)[i] = static_cast<int16_t>(mono[k] + (next - mono[k]) * frac);
    }
    if (out->empty()) {
        *error = path + " has no samples";
        return false;
    }
    return true;
}

} // namespace korbo
