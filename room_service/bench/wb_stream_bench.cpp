// Whiteboard frames of 1280 x 720 through SendWBStream to the AV room's
// frame input (the scripted runtime's room reads each whole frame, as the
// engine input does), beside a plain copy of the same frames. Compare the
// two items_per_second (frames a second) of one run.
#include "MediaThreadRegistry.h"
#include "ScriptControl.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "helpers/RoomTestRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "media/MediaManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrameBytes = kWidth * kHeight * 4;
constexpr int kBatch = 32;

class BenchFrame final : public IRingBuffer
{
public:
    BenchFrame() : m_data(size_t(kFrameBytes), 0x33) {}
    ~BenchFrame() override = default;
    long AddRef() override { return ++m_refs; }
    long Release() override { return --m_refs; }
    const quint8* Data() override { return m_data.data(); }

private:
    std::vector<quint8> m_data;
    std::atomic<long> m_refs{1};
};

// One course's media manager in the scripted runtime's room, its
// whiteboard sender capturing.
struct Room
{
    QTemporaryDir adapters;
    FakeUser user;
    FakeCourse course{2, 7001};
    // The frame the room sends: the runtime's holds of it end on the media
    // thread after the frames arrived, so it outlives the media manager.
    BenchFrame frame;
    std::unique_ptr<MediaManager> media;
    bool ready = false;

    Room()
    {
        scripted::Reset();
        scripted::SetRoomControls(true);
        QFile::copy(QStringLiteral(SCRIPTED_RUNTIME_PATH),
                    QDir(adapters.path()).filePath("libAVRTStrellEx.so"));
        IniManager::SetCommonConfigIniValue(QStringLiteral("UPDATE/sdkpath"), adapters.path());
        MediaThreadRegistry::GetInstance().CreateThread(course.GetCourseKey());
        media = std::make_unique<MediaManager>(&user, &course);
        media->InitQZRoom(nullptr);

        std::mutex lock;
        std::condition_variable done;
        bool switched = false;
        auto connection =
            QObject::connect(BroadcastSignalManager::GetInstance(),
                             &BroadcastSignalManager::signal_IServiceQZRoomCallback_OnAVSDKSwitched,
                             [&](ESDKSwitchMode, EAVSDKType, unsigned long) {
                                 std::lock_guard<std::mutex> g(lock);
                                 switched = true;
                                 done.notify_all();
                             });
        QZSDKListChangeNotify_New notice;
        notice.cid_ = qint64(course.GetCourseKey());
        notice.sdk_num_ = 1;
        notice.vec_sdk_.push_back(8);
        media->SetSwitchMode(SDK_SWITCH_ENTRY);
        media->OnAVSDKListChangeNotify(notice);
        {
            std::unique_lock<std::mutex> g(lock);
            done.wait_for(g, std::chrono::seconds(10), [&] { return switched; });
        }
        QObject::disconnect(connection);
        media->Capture().OpenWBStreamSender(ESnapshotReason(1));
        for (int i = 0; i < 1000 && media->Capture().GetSenderState() != WB_SENDER_CAPTURING; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ready = media->Capture().GetSenderState() == WB_SENDER_CAPTURING;
    }
    ~Room()
    {
        media.reset();
        MediaThreadRegistry::GetInstance().ReleaseThread(course.GetCourseKey());
    }
};

Room* g_room = nullptr;

void BM_PlainCopy(benchmark::State& state)
{
    BenchFrame frame;
    std::vector<quint8> target(static_cast<size_t>(kFrameBytes));
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(target.data(), frame.Data(), size_t(kFrameBytes));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainCopy)->UseRealTime();

void BM_SendWBStream(benchmark::State& state)
{
    if (g_room == nullptr || !g_room->ready) {
        state.SkipWithError("the whiteboard sender is not capturing");
        return;
    }
    BenchFrame& frame = g_room->frame;
    long long sent = scripted::FrameCount();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            g_room->media->Capture().SendWBStream(&frame, kFrameBytes, kWidth, kHeight);
        }
        sent += kBatch;
        // One batch stays in flight, as frames keep coming from the board.
        if (!scripted::WaitForFrames(sent - kBatch, 10000)) {
            state.SkipWithError("frames did not reach the room");
            break;
        }
    }
    if (!scripted::WaitForFrames(sent, 10000)) {
        state.SkipWithError("frames did not reach the room");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_SendWBStream)->UseRealTime();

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
    benchmark::Initialize(&argc, argv);
    {
        Room room;
        g_room = &room;
        benchmark::RunSpecifiedBenchmarks();
        g_room = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
