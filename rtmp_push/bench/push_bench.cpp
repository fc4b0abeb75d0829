// 640x360 counter frames and a tone encoded and pushed to nginx-rtmp as fast
// as they go, through the encoders and the output, beside the ffmpeg command
// line pushing the same raw frames from a file with the same settings to the
// same server. Prints both frame rates and their ratio (ours / ffmpeg's,
// expected 0.8 or more).
#include "PushRig.h"
#include "testsupport/NginxRtmp.h"
#include "testsupport/Turns.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

// Runs in a fixed order: raw files on disk, our push with its own clock, then the ffmpeg run with
// a fresh clock. The two pushes never overlap, so neither takes processor time from the other. A
// setup or push failure returns 1 before any ratio is judged.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = 20;
    const int fps = 15;
    const int width = 640;
    const int height = 360;
    QTemporaryDir dir;
    // Declared after dir and therefore destroyed before it, while the directory the server was
    // started in still exists.
    testsupport::NginxRtmp nginx;
    if (!dir.isValid() || !nginx.Start(dir.filePath(QStringLiteral("nginx")))) {
        std::fprintf(stderr, "push_bench: %s\n", qPrintable(nginx.Error()));
        return 1;
    }

    // The raw input of the command line, written before its clock starts.
    const int frames = int(seconds * fps);
    QFile video(dir.filePath(QStringLiteral("frames.yuv")));
    QFile audio(dir.filePath(QStringLiteral("tone.f32")));
    if (!video.open(QIODevice::WriteOnly) || !audio.open(QIODevice::WriteOnly))
        return 1;
    // 20 s at 15 frames/s makes 300 frames, or 300 * 345600 = 103680000 bytes of input.
    for (int i = 0; i < frames; ++i) {
        auto frame = rtmp_probe::MakeCounterFrame(width, height, i, 0);
        // One write covers all three planes, so it relies on them lying back to back without row
        // padding: 640 * 360 = 230400 bytes of luma plus two chroma planes of 57600 give 345600.
        video.write(reinterpret_cast<const char*>(frame->planes[0]), width * height * 3 / 2);
    }
    // Steps in whole blocks of 1024 mono float samples. 960000 samples are 937.5 blocks, so 938
    // are written and the tone runs 512 samples past the video.
    for (int64_t sample = 0; sample < int64_t(seconds * 48000); sample += 1024) {
        auto tone = rtmp_probe::MakeToneFrame(48000, sample);
        audio.write(reinterpret_cast<const char*>(tone->data[0]), 1024 * 4);
    }
    // Closing flushes what QFile still buffers; ffmpeg opens both files by name later and must
    // find them complete.
    video.close();
    audio.close();

    rtmp_probe::PushOptions options;
    options.url = nginx.Url(QStringLiteral("ours")).toStdString();
    options.seconds = seconds;
    options.width = width;
    options.height = height;
    options.fps = fps;
    QElapsedTimer timer;
    timer.start();
    const rtmp_probe::PushResult ours = rtmp_probe::Push(options);
    const double oursMs = double(timer.elapsed());
    // A push that dropped bytes did less work than ffmpeg's, so its time is not compared.
    if (ours.startCode != 0 || ours.failedBytes != 0) {
        std::fprintf(stderr, "push_bench: our push failed (start %d)\n", ours.startCode);
        return 1;
    }

    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Restarted before the process is launched, so ffmpeg's start-up and its connect count towards
    // its time.
    timer.restart();
    // Options before each -i describe that raw input, which carries no header of its own; those
    // after the second one set up the encoders. Without -re the files are read as fast as they can
    // be encoded. 819200 and 98304 bit/s are 800 and 96 in the 1024 bit/s units of the encoder
    // records, and -g 30 puts at most two seconds between key frames.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"),
                                            QStringLiteral("error"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("rawvideo"),
                                            QStringLiteral("-pix_fmt"),
                                            QStringLiteral("yuv420p"),
                                            QStringLiteral("-s"),
                                            QStringLiteral("%1x%2").arg(width).arg(height),
                                            QStringLiteral("-r"),
                                            QString::number(fps),
                                            QStringLiteral("-i"),
                                            video.fileName(),
                                            QStringLiteral("-f"),
                                            QStringLiteral("f32le"),
                                            QStringLiteral("-ar"),
                                            QStringLiteral("48000"),
                                            QStringLiteral("-ac"),
                                            QStringLiteral("1"),
                                            QStringLiteral("-i"),
                                            audio.fileName(),
                                            QStringLiteral("-c:v"),
                                            QStringLiteral("libx264"),
                                            QStringLiteral("-preset"),
                                            QStringLiteral("veryfast"),
                                            QStringLiteral("-profile:v"),
                                            QStringLiteral("baseline"),
                                            QStringLiteral("-tune"),
                                            QStringLiteral("zerolatency"),
                                            QStringLiteral("-b:v"),
                                            QStringLiteral("819200"),
                                            QStringLiteral("-g"),
                                            QString::number(fps * 2),
                                            QStringLiteral("-c:a"),
                                            QStringLiteral("aac"),
                                            QStringLiteral("-b:a"),
                                            QStringLiteral("98304"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("flv"),
                                            nginx.Url(QStringLiteral("theirs"))});
    // Waits up to five minutes in place of Qt's default 30 seconds. An ffmpeg that cannot be
    // started also ends up here, since the wait then returns false.
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "push_bench: ffmpeg failed\n");
        return 1;
    }
    const double theirsMs = double(timer.elapsed());
    // Uses the frame count the push reported, while ffmpeg's rate below takes the 300 frames
    // written to the file.
    const double oursFps = ours.videoFrames * 1000.0 / oursMs;
    const double theirsFps = frames * 1000.0 / theirsMs;
    std::printf("components: %d frames in %.0f ms, %.1f frames/s\n", ours.videoFrames, oursMs, oursFps);
    std::printf("ffmpeg:     %d frames in %.0f ms, %.1f frames/s\n", frames, theirsMs, theirsFps);
    // 240 frames/s against 300 gives 0.8, the lowest expected ratio. The -1 stands in when there
    // is no rate to divide by and lies below that limit.
    return benchturns::Judge("components / ffmpeg frames a second", theirsFps > 0 ? oursFps / theirsFps : -1,
                             benchturns::AtLeast(0.8));
}
