#include "CpuBench.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
#include <random>
#include <thread>
#include <vector>

namespace picospeed {
namespace {

using Clock = std::chrono::steady_clock;

void* Alloc(void*, size_t size)
{
    return std::malloc(size);
}
void Free(void*, void* address)
{
    std::free(address);
}
ISzAlloc g_alloc = {Alloc, Free};

// Text with the statistics the benchmark's own generator aims at: runs of
// repeated words among random bytes, so the encoder's matcher has work.
std::vector<Byte> MakeData(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Byte> data(size);
    size_t i = 0;
    while (i < size) {
        const unsigned kind = random() % 4;
        if (kind == 0 && i > 64) {
            const size_t distance = 1 + random() % std::min<size_t>(i, 1 << 16);
            const size_t length = std::min<size_t>(3 + random() % 60, size - i);
            for (size_t k = 0; k < length; ++k, ++i) {
                data[i] = data[i - distance];
            }
        } else {
            data[i++] = static_cast<Byte>('a' + random() % 26 + (kind == 1 ? random() % 100 : 0));
        }
    }
    return data;
}

struct Pass
{
    double seconds = 0;
    unsigned long long bytes = 0;
    int code = 0;
};

// One worker's compression and decompression of its data, bytes counted
// on the uncompressed side.
void Work(unsigned dictBits, unsigned seed, const std::atomic<int>& breaks, Pass* encode, Pass* decode)
{
    const size_t size = size_t(1) << dictBits;
    const std::vector<Byte> data = MakeData(size, seed);
    std::vector<Byte> packed(size + size / 2 + 1024);
    std::vector<Byte> unpacked(size);
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.dictSize = static_cast<UInt32>(size);
    props.level = 5;
    props.numThreads = 1;
    Byte header[LZMA_PROPS_SIZE];
    SizeT headerSize = LZMA_PROPS_SIZE;
    SizeT packedSize = packed.size();
    const auto t0 = Clock::now();
    const SRes encoded = LzmaEncode(packed.data(), &packedSize, data.data(), data.size(), &props, header,
                                    &headerSize, 0, nullptr, &g_alloc, &g_alloc);
    const auto t1 = Clock::now();
    encode->seconds = std::chrono::duration<double>(t1 - t0).count();
    encode->bytes = data.size();
    if (encoded != SZ_OK) {
        encode->code = -static_cast<int>(encoded);
        return;
    }
    if (breaks.load() != 0) {
        encode->code = kAbort;
        return;
    }
    // Decompression is fast: repeated until it has run as long as a tenth
    // of the compression, for a steadier speed.
    const auto start = Clock::now();
    do {
        SizeT outSize = unpacked.size();
        SizeT inSize = packedSize;
        ELzmaStatus status{};
        const SRes decoded =
            LzmaDecode(unpacked.data(), &outSize, packed.data(), &inSize, header,
                       static_cast<unsigned>(headerSize), LZMA_FINISH_END, &status, &g_alloc);
        if (decoded != SZ_OK || outSize != data.size() ||
            !std::equal(data.begin(), data.end(), unpacked.begin())) {
            decode->code = decoded != SZ_OK ? -static_cast<int>(decoded) : -1;
            return;
        }
        decode->bytes += outSize;
        decode->seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (decode->seconds < encode->seconds / 10 && breaks.load() == 0);
}

} // namespace

QByteArray ProcessorName(const char* cpuinfo)
{
    QFile file(QString::fromLocal8Bit(cpuinfo));
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("model name")) {
            const int colon = line.indexOf(':');
            return colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
        }
    }
    return QByteArray();
}

long long MemoryMb(const char* meminfo)
{
    QFile file(QString::fromLocal8Bit(meminfo));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("MemTotal:")) {
            return line.mid(9).trimmed().split(' ').value(0).toLongLong() / 1024;
        }
    }
    return 0;
}

int RunCpuBenchmark(FILE* out, const std::atomic<int>& breaks)
{
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    const QByteArray processor = ProcessorName();
    std::fprintf(out, "\nPico-speed LZMA benchmark (LZMA SDK 9.22)\n\n");
    if (!processor.isEmpty()) {
        std::fprintf(out, "%s\n", processor.constData());
    }
    std::fprintf(out, "RAM size: %lld MB,  # CPU hardware threads: %u\n", MemoryMb(),
                 std::thread::hardware_concurrency());
    std::fprintf(out, "RAM usage: %u MB,  # Benchmark threads: %u\n\n", threads * 24, threads);
    std::fprintf(out, "       Compressing  |  Decompressing\n");
    std::fprintf(out, "Dict   Speed Rating |  Speed Rating\n");
    std::fprintf(out, "       KiB/s   MIPS |  KiB/s   MIPS\n\n");
    double encodeTotal = 0;
    double decodeTotal = 0;
    int rows = 0;
    for (const unsigned dictBits : {20u, 21u, 22u}) {
        std::vector<Pass> encode(threads);
        std::vector<Pass> decode(threads);
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back(Work, dictBits, dictBits * 131 + t, std::cref(breaks), &encode[t],
                                 &decode[t]);
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        double encodeSpeed = 0;
        double decodeSpeed = 0;
        for (unsigned t = 0; t < threads; ++t) {
            if (encode[t].code != 0) {
                return encode[t].code;
            }
            if (decode[t].code != 0) {
                return decode[t].code;
            }
            encodeSpeed += encode[t].bytes / std::max(encode[t].seconds, 1e-9);
            decodeSpeed += decode[t].bytes / std::max(decode[t].seconds, 1e-9);
        }
        if (breaks.load() != 0) {
            return kAbort;
        }
        // Ratings in millions of instructions a second, at the work per byte
        // the SDK's benchmark counts for each side.
        const double encodeRating = encodeSpeed * (dictBits - 1) * 60 / 1e6;
        const double decodeRating = decodeSpeed * 30 / 1e6;
        std::fprintf(out, "%2u: %8.0f %6.0f | %6.0f %6.0f\n", dictBits, encodeSpeed / 1024, encodeRating,
                     decodeSpeed / 1024, decodeRating);
        encodeTotal += encodeRating;
        decodeTotal += decodeRating;
        ++rows;
    }
    const double encodeAverage = encodeTotal / rows;
    const double decodeAverage = decodeTotal / rows;
    std::fprintf(out, "------------------------------------\n");
    std::fprintf(out, "Avr:        %6.0f |        %6.0f\n", encodeAverage, decodeAverage);
    std::fprintf(out, "Tot:        %6.0f\n", (encodeAverage + decodeAverage) / 2);
    std::fflush(out);
    return 0;
}

} // namespace picospeed
