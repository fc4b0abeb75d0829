// Unpacking the real payload (the archive inside build/package/QZSetup-<v>,
// made by scripts/package) through Unzip7zip beside bsdtar unpacking the
// same archive, in one run, rounds in turn. Prints the p50 of each and
// their ratio; exits 1 when the ratio is above 1.3, 2 when the run could
// not be made.
//   setup_unpack_bench [SETUP_PACKAGE]
#include "common/Payload.h"
#include "testsupport/Turns.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr double kTarget = 1.3;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString package =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TAVLO_PACKAGE_DEFAULT);
    QTemporaryDir work;
    setup::PayloadTrailer trailer;
    const QString archive = work.filePath("Active.7z");
    if (!work.isValid() || setup::WritePayloadFile(package, archive, &trailer) != 0) {
        std::fprintf(stderr, "no payload in %s (run scripts/package)\n", package.toLocal8Bit().constData());
        return 2;
    }
    std::vector<double> ours;
    std::vector<double> bsdtar;
    const int rounds = benchturns::Rounds(kRounds);
    for (int round = 0; round < rounds; ++round) {
        const QString a = work.filePath(QStringLiteral("ours%1").arg(round));
        const QString b = work.filePath(QStringLiteral("bsdtar%1").arg(round));
        QDir().mkpath(a);
        QDir().mkpath(b);
        setup::UnzipOptions options;
        options.entryCount = static_cast<int64_t>(trailer.entries);
        options.report = [](int code, const QString& text) {
            std::fprintf(stderr, "report %d %s\n", code, text.toUtf8().constData());
        };
        QElapsedTimer timer;
        timer.start();
        if (!setup::Unzip7zip(archive, a, options)) {
            return 2;
        }
        ours.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        if (QProcess::execute(QStringLiteral("bsdtar"), {"-xf", archive, "-C", b}) != 0) {
            std::fputs("bsdtar failed\n", stderr);
            return 2;
        }
        bsdtar.push_back(timer.nsecsElapsed() / 1e6);
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
    }
    const double ratio = Median(ours) / std::max(Median(bsdtar), 0.001);
    std::printf("payload %llu entries, %llu bytes unpacked\n",
                static_cast<unsigned long long>(trailer.entries),
                static_cast<unsigned long long>(trailer.unpackedBytes));
    std::printf("Unzip7zip p50 %.1f ms, bsdtar p50 %.1f ms\n", Median(ours), Median(bsdtar));
    return benchturns::Judge("Unzip7zip against bsdtar, ratio of p50", ratio, benchturns::AtMost(kTarget));
}
