// The video effect server's background replacement against the camera's
// pace: the product program (QZEffect/QZVideoEffectApp over
// libQZVideoEffect) as a separate process, fed 640 x 480 frames of the
// drawn face through its blocks as fast as it hands them back. Prints the
// frames per second and their ratio to 15 fps (target at least 2).
//
//   effect_server_bench [--frames N]     (run under taskset -c 13,14)

#include "effect_block/EffectShm.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 640;
constexpr int kH = 480;

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int frames = 300;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            frames = std::atoi(argv[i + 1]);
        }
    }
    QTemporaryDir dir;
    QImage room(640, 480, QImage::Format_RGB888);
    room.fill(QColor(40, 170, 60));
    const QString background = dir.filePath("room.png");
    room.save(background);
    const std::string suffix = "-bench" + std::to_string(QCoreApplication::applicationPid());
    EffectShm::SetNameSuffix(suffix);
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVLO_SHM_SUFFIX"), QString::fromStdString(suffix));
    server.setProcessEnvironment(env);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start(testsupport::BinDir() + QStringLiteral("/QZEffect/QZVideoEffectApp"),
                 {dir.filePath("server.log"), background});
    DualSharedMemory blocks;
    std::string error;
    if (!server.waitForStarted() || !WaitFor([&] { return blocks.Open(&error); }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "the server did not start: %s\n", error.c_str());
        return 1;
    }
    decorations_test::SyntheticFaceOptions options;
    options.noise = 3;
    const std::vector<std::uint8_t> input =
        decorations_test::ToI420(decorations_test::DrawSyntheticFace(options).image);
    std::uint8_t* in = blocks.ClientToServer();
    std::uint8_t* out = blocks.ServerToClient();
    const auto send = [&](std::int32_t number) {
        bool abandoned = false;
        EffectShm::LockBlock(in, std::chrono::milliseconds(2000), &abandoned);
        EffectShm::Put32(in, EffectShm::kWidthAt, kW);
        EffectShm::Put32(in, EffectShm::kHeightAt, kH);
        EffectShm::Put32(in, EffectShm::kFrameNumberAt, number);
        std::memcpy(in + EffectShm::kDataAt, input.data(), input.size());
        in[EffectShm::kReadyAt] = 1;
        EffectShm::UnlockBlock(in);
        EffectShm::Notify(in, EffectShm::Wake::One);
    };
    int replaced = 0;
    const auto received = [&](std::int32_t number) {
        bool abandoned = false;
        EffectShm::LockBlock(out, std::chrono::milliseconds(2000), &abandoned);
        const bool got =
            out[EffectShm::kReadyAt] == 1 && EffectShm::Get32(out, EffectShm::kFrameNumberAt) == number;
        if (got) {
            out[EffectShm::kReadyAt] = 0;
            // The corner shows the background, not the drawn room: the face was found.
            replaced += out[EffectShm::kDataAt] != input[0] ? 1 : 0;
        }
        EffectShm::UnlockBlock(out);
        return got;
    };
    // Warm-up: the detector's cascade is read at the first frame, which on a
    // busy machine can outlast the server's own limit; a frame past that
    // limit is skipped there and never comes back, so another is sent.
    int back = 0;
    std::int32_t n = 0;
    const auto warmUpEnd = Clock::now() + std::chrono::seconds(60);
    while (back < 5) {
        if (Clock::now() > warmUpEnd) {
            std::fprintf(stderr, "only %d of the first %d frames came back\n", back, n);
            return 1;
        }
        send(++n);
        const std::int32_t sent = n;
        back += WaitFor([&] { return received(sent); }, std::chrono::seconds(5)) ? 1 : 0;
    }
    int skipped = 0;
    replaced = 0;
    const auto start = Clock::now();
    for (std::int32_t k = n + 1; k <= n + frames; ++k) {
        send(k);
        if (!WaitFor([&] { return received(k); }, std::chrono::seconds(1))) {
            ++skipped; // timed out in the server: nothing comes back for it
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double fps = (frames - skipped) / seconds;
    std::printf("frames %d (skipped %d, background shown in %d) in %.3f s: %.1f fps, %.2f ms a frame\n",
                frames, skipped, replaced, seconds, fps, 1000.0 * seconds / frames);
    server.kill();
    server.waitForFinished();
    return benchturns::Judge("effect server / 15 fps", fps / 15.0, benchturns::AtLeast(2));
}
