// Writes the quick detection's speaker test sound (a telephone-like ring:
// two 1 s bursts of 440 Hz and 480 Hz together, 16-bit mono, 16000 Hz) to
// the path given, at build time.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Builds the samples first and the 44-byte WAV header after them, because the header holds sizes
// counted from the sample bytes. Le() appends a value low byte first, so the file does not depend
// on the host's byte order: 480 in two bytes becomes E0 01. The exit code tells the build whether
// the whole file was written.
void Le(std::vector<unsigned char>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: call-sound OUT.wav\n");
        return 2;
    }
    constexpr int kRate = 16000;
    constexpr int kSamples = kRate * 3;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<unsigned char> data;
    for (int i = 0; i < kSamples; ++i) {
        // On for one second, off for half a second.
        const int inCycle = i % (kRate * 3 / 2);
        const bool on = inCycle < kRate;
        // Ramps each burst over 160 samples (10 ms) at both ends to avoid clicks: sample 80 and
        // sample 15920 both get 0.5.
        const double fade = std::fmin(1.0, std::fmin(inCycle, kRate - inCycle) / 160.0);
        const double t = static_cast<double>(i) / kRate;
        const double value =
            on ? 6000.0 * fade * (std::sin(2 * kPi * 440 * t) + std::sin(2 * kPi * 480 * t)) : 0.0;
        Le(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)), 2);
    }
    std::vector<unsigned char> wav = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 96000 bytes of samples give 96036.
    Le(wav, 36 + static_cast<std::uint32_t>(data.size()), 4);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) {
        wav.push_back(static_cast<unsigned char>(c));
    }
    Le(wav, 16, 4);
    Le(wav, 1, 2);
    Le(wav, 1, 2);
    Le(wav, kRate, 4);
    Le(wav, kRate * 2, 4);
    Le(wav, 2, 2);
    Le(wav, 16, 2);
    for (char c : {'d', 'a', 't', 'a'}) {
        wav.push_back(static_cast<unsigned char>(c));
    }
    Le(wav, static_cast<std::uint32_t>(data.size()), 4);
    wav.insert(wav.end(), data.begin(), data.end());
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
    // fclose comes first, so the file is closed even after a short write, and buffered data that
    // cannot be written still counts as failure.
    return std::fclose(file) == 0 && ok ? 0 : 1;
}
