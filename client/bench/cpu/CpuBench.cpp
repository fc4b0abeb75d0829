#include "CpuBench.h"

#include "korbo/TestPattern.h"
#include "testsupport/Turns.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace cpubench {

int SettleMs()
{
    return benchturns::Length(5000, 1000);
}

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

QString ShellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

bool MakeFrames(democlass::Setup& s)
{
    if (s.face.isEmpty()) {
        std::fprintf(stderr, "no drawn face to make the cameras' pictures of\n");
        return false;
    }
    // The face as the engine reads its picture: scaled to the camera's
    // size with a bicubic filter, as I420.
    const QString one = s.dataDir + QStringLiteral("/face.yuv");
    QProcess convert;
    convert.setProcessChannelMode(QProcess::ForwardedChannels);
    convert.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                   QStringLiteral("error"), QStringLiteral("-i"), s.face, QStringLiteral("-vf"),
                   QStringLiteral("scale=%1:%2:flags=bicubic,format=yuv420p").arg(kWidth).arg(kHeight),
                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                   QStringLiteral("rawvideo"), QStringLiteral("-y"), one});
    if (!convert.waitForFinished(60000) || convert.exitStatus() != QProcess::NormalExit ||
        convert.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg did not convert the face %s\n", qPrintable(s.face));
        return false;
    }
    QFile face(one);
    const qint64 bytes = qint64(kWidth) * kHeight * 3 / 2;
    if (!face.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no converted face at %s\n", qPrintable(one));
        return false;
    }
    const QByteArray picture = face.readAll();
    if (picture.size() != bytes) {
        std::fprintf(stderr, "the converted face holds %lld bytes, not %lld\n",
                     static_cast<long long>(picture.size()), static_cast<long long>(bytes));
        return false;
    }
    const QString path = s.dataDir + QStringLiteral("/camera-frames.yuv");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    for (int i = 1; i <= kFrames; ++i) {
        QByteArray frame = picture;
        auto* luma = reinterpret_cast<uint8_t*>(frame.data());
        QZ::Media::DrawCounterBlocks(luma, kWidth, kWidth, kHeight, static_cast<uint32_t>(i), 0);
        QZ::Media::DrawCameraIndex(luma, kWidth, kWidth, kHeight, 0);
        if (out.write(frame) != frame.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    if (!out.flush()) {
        return false;
    }
    s.frames = path;
    return true;
}

QString FramesInput(const democlass::Setup& s)
{
    return QStringLiteral(
               "-re -stream_loop -1 -f rawvideo -pix_fmt yuv420p -video_size %1x%2 -framerate 15 -i %3")
        .arg(kWidth)
        .arg(kHeight)
        .arg(ShellQuoted(s.frames));
}

namespace {

// The engine's conversion to a tile: its size, even as 4:2:0 wants, by the
// fast bilinear filter (a point copy at the picture's own size).
QString ToTile(int width, int height)
{
    return QStringLiteral("scale=%1:%2:flags=%3,format=bgra")
        .arg(width)
        .arg(height)
        .arg(width == kWidth && height == kHeight ? QStringLiteral("point")
                                                  : QStringLiteral("fast_bilinear"));
}

} // namespace

QString Encoder(const democlass::Setup& s, int seconds, const democlass::Tile& own)
{
    const QString total = QString::number(seconds + SettleMs() / 1000 + 30);
    QString command =
        QStringLiteral(
            "exec ffmpeg -nostdin -hide_banner -loglevel error %1 -re -f lavfi -i "
            "sine=frequency=440:sample_rate=16000 -map 0:v -map 1:a -t %2 -c:v libx264 -preset ultrafast "
            "-tune zerolatency -threads 1 -b:v 800k -g 60 -bf 0 -forced-idr 1 -c:a libopus -ac 1 -b:a 24k "
            "-application voip -frame_duration 10 -f nut -")
            .arg(FramesInput(s), total);
    if (own.width >= 2 && own.height >= 2) {
        command += QStringLiteral(" -map 0:v -t %1 -vf %2 -f null /dev/null")
                       .arg(total, ToTile(own.width & ~1, own.height & ~1));
    }
    return command;
}

QString Decoder(const democlass::Tile& tile)
{
    const int width = tile.width >= 2 ? tile.width & ~1 : kWidth;
    const int height = tile.height >= 2 ? tile.height & ~1 : kHeight;
    return QStringLiteral(
               "exec ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i - -vf %1 -f null -")
        .arg(ToTile(width, height));
}

int Main(int argc, char** argv,
         const std::function<int(const testsupport::BackendProcess&, const democlass::Setup&, int seconds)>&
             rounds)
{
    int seconds = benchturns::Length(60, 2);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(benchturns::Length(5, 1), std::atoi(argv[i + 1]));
        }
    }
    democlass::Setup s;
    // No member chose a decoration, and the bare side draws none.
    s.automaticDecoration = false;
    return democlass::RunBench(argc, argv, s, [&](const testsupport::BackendProcess& backend) {
        std::printf("load average at start %s\n", benchturns::LoadAverage().c_str());
        if (!MakeFrames(s)) {
            return 2;
        }
        return rounds(backend, s, seconds);
    });
}

bool ClientsWindow(const std::vector<roomharness::RoomClient*>& clients, int seconds,
                   std::vector<processcost::Cost>* costs)
{
    democlass::Settle(SettleMs());
    std::vector<processcost::Snapshot> before;
    {
        const democlass::Processes running = democlass::Running();
        for (const auto* client : clients) {
            before.push_back(processcost::Take(democlass::BelongingTo(*client, running)));
        }
    }
    democlass::Settle(seconds * 1000);
    std::vector<processcost::Snapshot> after;
    const democlass::Processes running = democlass::Running();
    bool up = true;
    for (const auto* client : clients) {
        after.push_back(processcost::Take(democlass::BelongingTo(*client, running)));
        up = up && after.back().count(client->Pid()) == 1;
    }
    bool plain = true;
    for (const auto* client : clients) {
        if (democlass::ShowedDecoration(*client)) {
            std::fprintf(stderr,
                         "a decoration was put on the camera in %s, which the bare side does not draw\n",
                         qPrintable(client->ProfileDir()));
            plain = false;
        }
    }
    for (auto* client : clients) {
        client->Quit();
    }
    if (!up) {
        std::fprintf(stderr, "a client ended within the window\n");
        return false;
    }
    if (!plain) {
        return false;
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        costs->push_back(processcost::Between(before[i], after[i]));
    }
    return true;
}

bool PipelinesWindow(const QStringList& commands, int ffmpegsEach, int seconds,
                     std::vector<processcost::Cost>* costs)
{
    std::vector<std::unique_ptr<QProcess>> pipelines;
    for (const QString& command : commands) {
        auto pipeline = std::make_unique<QProcess>();
        pipeline->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pipeline->setStandardOutputFile(QProcess::nullDevice());
        pipeline->start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command});
        if (!pipeline->waitForStarted(10000)) {
            std::fprintf(stderr, "a pipeline did not start\n");
            return false;
        }
        pipelines.push_back(std::move(pipeline));
    }
    democlass::Settle(SettleMs());
    const auto members = [](const QProcess& pipeline, const democlass::Processes& running) {
        return democlass::BelongingTo(pipeline.processId(), QString(), running);
    };
    std::vector<processcost::Snapshot> before;
    {
        const democlass::Processes running = democlass::Running();
        for (const auto& pipeline : pipelines) {
            before.push_back(processcost::Take(members(*pipeline, running)));
        }
    }
    democlass::Settle(seconds * 1000);
    std::vector<processcost::Snapshot> after;
    const democlass::Processes running = democlass::Running();
    for (const auto& pipeline : pipelines) {
        after.push_back(processcost::Take(members(*pipeline, running)));
    }
    bool ok = true;
    for (size_t i = 0; i < pipelines.size(); ++i) {
        int ffmpegs = 0;
        for (const auto& entry : after[i]) {
            ffmpegs += entry.second.name == QLatin1String("ffmpeg") ? 1 : 0;
        }
        if (pipelines[i]->state() != QProcess::Running || ffmpegs != ffmpegsEach) {
            std::fprintf(stderr, "a pipeline ended before its window did (%d ffmpeg running)\n", ffmpegs);
            ok = false;
        }
        costs->push_back(processcost::Between(before[i], after[i]));
    }
    for (const auto& pipeline : pipelines) {
        for (const qint64 pid : members(*pipeline, democlass::Running())) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        }
    }
    for (const auto& pipeline : pipelines) {
        pipeline->waitForFinished(10000);
    }
    return ok;
}

int RunRounds(const char* const names[], size_t clients,
              const std::function<bool(int round, Round* costs)>& runRound, int seconds)
{
    std::vector<std::vector<double>> bare(clients);
    std::vector<std::vector<double>> inClass(clients);
    const int rounds = benchturns::Rounds(1);
    for (int number = 1; number <= rounds; ++number) {
        std::printf("round %d\n", number);
        Round round;
        if (!runRound(number, &round) || round.inClass.size() != clients ||
            round.pipelines.size() != clients) {
            return 2;
        }
        for (size_t i = 0; i < clients; ++i) {
            if (round.heading) {
                round.heading(i);
            }
            processcost::Print("bare pipeline", round.pipelines[i], seconds);
            processcost::Print(names[i], round.inClass[i], seconds);
            bare[i].push_back(round.pipelines[i].seconds);
            inClass[i].push_back(round.inClass[i].seconds);
        }
    }
    std::printf("load average at end %s\n", benchturns::LoadAverage().c_str());
    int code = 0;
    for (size_t i = 0; i < clients; ++i) {
        const double pipeline = benchturns::Summarize(bare[i]).median;
        const double client = benchturns::Summarize(inClass[i]).median;
        code = benchturns::Worst(
            code, benchturns::Judge(std::string("the ") + names[i] + " / its bare pipeline, processor time",
                                    pipeline > 0 ? client / pipeline : -1, benchturns::AtMost(kGoal)));
    }
    return code;
}

} // namespace cpubench
