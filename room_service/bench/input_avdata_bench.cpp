// Camera frames of 640 x 480 (packed I420) through the input object's
// OnAvInputData while the beauty processor and the video effect server run
// (the test fakes in fake_QZEffect/, separate processes over their shared
// blocks), beside a bare hand-over of the same frame to a thread that
// copies it, in turns: each round of a side is the median call of its
// frames, paced at 200 frames a second so that the programs keep up, as they
// would with a camera (goal: the ratio of the medians at most 1.5).
//
//   qzroom_input_bench [--rounds N] [--frames N] [--no-programs]
//
// --no-programs: the object alone (no processor, no server), which shows
// what the hand-over to its worker costs by itself.

#include "MediaThreadRegistry.h"
#include "beauty/BeautyShm.h"
#include "com/ComPtr.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "effect_block/EffectShm.h"
#include "helpers/RoomTestRecords.h"
#include "media/QZRoomInputAVData.h"
#include "svc/SVCManager.h"
#include "testsupport/Turns.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <boost/interprocess/shared_memory_object.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 3 / 2;
constexpr auto kPeriod = std::chrono::milliseconds(5);

using Clock = std::chrono::steady_clock;

class SignedIn : public IQZUserSource
{
public:
    SignedIn() { user.userType = 1; }
    quint64 GetCurrentUserID() const override { return user.GetUID(); }
    const IQZUser* GetQZUser() const override { return &user; }
    FakeUser user;
};

// The least a frame path does: the frame to a thread of its own, which
// copies it, and back.
class BareHandOver
{
public:
    BareHandOver() : m_copy(kFrameBytes), m_thread([this] { Run(); }) {}
    ~BareHandOver()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void Hand(std::uint8_t* frame)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_frame = frame;
        m_changed.notify_all();
        m_changed.wait(g, [&] { return m_frame == nullptr; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> g(m_lock);
        while (true) {
            m_changed.wait(g, [&] { return m_stop || m_frame != nullptr; });
            if (m_stop) {
                return;
            }
            std::memcpy(m_copy.data(), m_frame, kFrameBytes);
            benchmark::ClobberMemory();
            m_frame = nullptr;
            m_changed.notify_all();
        }
    }

    std::vector<std::uint8_t> m_copy;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::uint8_t* m_frame = nullptr;
    bool m_stop = false;
    std::thread m_thread;
};

double Median(const std::vector<double>& values)
{
    return benchturns::Summarize(values).median;
}

int Option(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return fallback;
}

template <typename Call> std::vector<double> Measure(int frames, Call call)
{
    std::vector<double> out;
    auto next = Clock::now();
    for (int i = 0; i < frames; ++i) {
        next += kPeriod;
        std::this_thread::sleep_until(next);
        const auto start = Clock::now();
        call();
        out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Settings and logs go to a folder of this run.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QCoreApplication app(argc, argv);
    const int rounds = Option(argc, argv, "--rounds", 15);
    const int frames = Option(argc, argv, "--frames", 100);
    bool programs = true;
    for (int i = 1; i < argc; ++i) {
        programs = programs && std::strcmp(argv[i], "--no-programs") != 0;
    }
    // Blocks of this run only.
    const std::string suffix = "-bench" + std::to_string(::getpid());
    EffectShm::SetNameSuffix(suffix);
    EffectShm::SetProgramFolder(QStringLiteral(FAKE_EFFECT_FOLDER));
    qputenv("TAVLO_SHM_SUFFIX", QByteArray::fromStdString(suffix));

    SVCManager::GetInstance();
    SignedIn signedIn;
    DataProvider::GetInstance()->SetUserSource(&signedIn);
    FakeCourse course{1, 6299};
    MediaThreadRegistry::GetInstance().CreateThread(course.GetCourseKey());
    IniManager::SetSubConfigIniValue(QStringLiteral("/BeautyConfig/type"),
                                     programs ? QStringLiteral("2") : QStringLiteral("0"));
    const QString background = AppPaths::UserDataDir() + QStringLiteral("/background.jpg");
    AppPaths::EnsureDir(AppPaths::UserDataDir());
    {
        QFile file(background);
        file.open(QIODevice::WriteOnly);
        file.write("background");
    }

    int code = 0;
    {
        CQZRoomInputAVData* object = nullptr;
        if (com::Failed(CQZRoomInputAVData::Create(&object))) {
            std::fprintf(stderr, "no input object\n");
            return 2;
        }
        const auto held = com::ComPtr<IServiceQZRoomInputAVData>::Adopt(object);
        object->InitInputAVData(&course);
        if (programs) {
            object->startVideoEffectProcess(background);
        }
        const auto running = [&] { return object->BeautyProcessorRunning() && object->EffectChannelReady(); };
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (programs && Clock::now() < deadline && !running()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (programs && !running()) {
            std::fprintf(stderr, "the effect programs did not start (build fake_QZBeautyProcessor and "
                                 "fake_QZVideoEffectApp into bin/fake_QZEffect)\n");
            return 2;
        }

        std::vector<std::uint8_t> camera(kFrameBytes);
        std::iota(camera.begin(), camera.end(), std::uint8_t(7));
        std::vector<std::uint8_t> frame = camera;
        // Until the programs' pictures come back: both links are working.
        bool processed = !programs;
        for (int i = 0; i < 2000 && !processed; ++i) {
            frame = camera;
            object->OnAvInputData(frame.data(), kWidth, kHeight, kWidth);
            processed = frame != camera;
            std::this_thread::sleep_for(kPeriod);
        }
        if (!processed) {
            std::fprintf(stderr, "no processed frame came back\n");
            return 2;
        }

        // A round of each side: the median call of its frames.
        BareHandOver bare;
        benchturns::Measure measure;
        measure.title = std::string("camera frames 640x480 I420 through OnAvInputData (") +
                        (programs ? "beauty processor and effect server" : "no programs") +
                        ") beside a bare copy and hand-over to a thread";
        measure.unit = "us";
        measure.a = {"OnAvInputData", [&] {
                         return Median(Measure(
                             frames, [&] { object->OnAvInputData(frame.data(), kWidth, kHeight, kWidth); }));
                     }};
        measure.b = {"bare hand-over",
                     [&] { return Median(Measure(frames, [&] { bare.Hand(frame.data()); })); }};
        measure.goal = benchturns::AtMost(1.5);
        measure.rounds = rounds;
        code = benchturns::Run(measure);
        double load[3] = {0, 0, 0};
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) {
                load[0] = load[1] = load[2] = -1;
            }
            std::fclose(f);
        }
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
        object->UninitInputAVData();
    }
    DataProvider::GetInstance()->SetUserSource(nullptr);
    MediaThreadRegistry::GetInstance().ReleaseThread(course.GetCourseKey());
    BeautyShmChannel::Remove(suffix);
    for (const char* name : {EffectShm::kClientToServer, EffectShm::kServerToClient}) {
        boost::interprocess::shared_memory_object::remove(EffectShm::BlockName(name).c_str());
    }
    return code;
}
