// A stand-in of the processor, memory and disk speed test program of our
// own: "--cpu --json" times a fixed hash workload and prints
// {"cpu":{"model","memSize","score"}}; "--json" alone adds
// {"disk":{"score"}} from a timed 16 MiB write in the working folder (the
// file is removed). Scores are work per second, higher is faster.
//
//   QZEffect/pico-speed [--cpu] --json
#include "utils/MachineInfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <cstdio>

namespace {

int CpuScore()
{
    QByteArray block(4096, '\x5a');
    QElapsedTimer clock;
    clock.start();
    constexpr int kRounds = 4000;
    for (int i = 0; i < kRounds; ++i) {
        block.replace(0, 32, QCryptographicHash::hash(block, QCryptographicHash::Sha256));
    }
    const qint64 ms = std::max<qint64>(clock.elapsed(), 1);
    return static_cast<int>(kRounds * 1000 / ms);
}

// -1 when the folder cannot be written.
int DiskScore()
{
    QTemporaryFile file(QDir::current().filePath(QStringLiteral("pico-speed-XXXXXX")));
    if (!file.open()) {
        return -1;
    }
    const QByteArray chunk(1 << 20, '\x33');
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 16; ++i) {
        if (file.write(chunk) != chunk.size()) {
            return -1;
        }
    }
    file.flush();
    const qint64 ms = std::max<qint64>(clock.elapsed(), 1);
    return static_cast<int>(16 * 1000 / ms);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (!args.contains(QStringLiteral("--json"))) {
        std::fprintf(stderr, "usage: pico-speed [--cpu] --json\n");
        return 2;
    }
    QJsonObject result;
    result.insert(QStringLiteral("cpu"), QJsonObject{{QStringLiteral("model"), MachineInfo::CpuModel()},
                                                     {QStringLiteral("memSize"), MachineInfo::MemoryMiB()},
                                                     {QStringLiteral("score"), CpuScore()}});
    if (!args.contains(QStringLiteral("--cpu"))) {
        const int disk = DiskScore();
        if (disk < 0) {
            std::fprintf(stderr, "pico-speed: the working folder cannot be written\n");
            return 1;
        }
        result.insert(QStringLiteral("disk"), QJsonObject{{QStringLiteral("score"), disk}});
    }
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
