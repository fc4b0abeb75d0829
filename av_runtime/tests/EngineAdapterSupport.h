#pragma once

// The real adapter on the real stand-in engine: a framework whose call
// worker runs on a hand-driven clock, the host's sinks, the engine's
// settings file (relay, devices, fault script) and the back-end stand-in.

#include "TestAdapter.h"
#include "adapter/StrelSDK.h"
#include "base/LogBase.h"
#include "base/ObjectMap.h"
#include "render/RenderTargets.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace avrt::test {

class ManualClock : public IClock
{
public:
    std::uint64_t NowMs() override { return m_now.load(); }
    void Advance(std::uint64_t ms) { m_now += ms; }

private:
    std::atomic<std::uint64_t> m_now{1000};
};

// Polls a condition another thread makes true (1 ms between looks).
inline bool Eventually(const std::function<bool()>& condition, int timeoutMs = 8000)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(timeoutMs));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline std::size_t Count(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Writes the engine's settings file and points the engine at it.
inline void WriteEngineSettings(const std::string& json)
{
    const QString path = QDir(testsupport::TempHome()).filePath("media_engine.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json.c_str());
    file.close();
    qputenv("TAVLO_MEDIA_ENGINE_CONFIG", path.toUtf8());
}

// A render target registered for the test's life.
class Window
{
public:
    explicit Window(AVWindow id) : m_id(id) { render::RegisterTarget(id); }
    ~Window() { render::UnregisterTarget(m_id); }
    AVWindow Id() const { return m_id; }
    std::shared_ptr<render::RenderTarget> Target() const { return render::FindTarget(m_id); }
    std::uint64_t Repaints() const { return Target()->RepaintRequests(); }
    std::uint64_t Frames() const { return Target()->FramesSubmitted(); }

private:
    AVWindow m_id;
};

class EngineAdapterTest : public ::testing::Test
{
protected:
    static constexpr std::uint64_t kLocal = 10001;
    static constexpr std::uint64_t kRoom = 7001;

    void SetUp() override
    {
        StoreEngineType(8);
        for (std::uint32_t worker : {kCallWorker, kEventWorker}) {
            auto* object = new CFCallWorker();
            if (worker == kCallWorker) {
                object->SetClock(&m_clock);
            }
            m_workers[worker] = object;
            m_fw->AddWorker(worker, object);
            m_fw->StartWorker(worker, nullptr);
        }
        ASSERT_EQ(com::S_OK, m_adapter.AttachFramework(
                                 m_fw.get(), static_cast<IAVRuntimeCallback*>(m_runtimeSink.Get())));
        // The room's endpoint map, where the stream deliveries keep members.
        m_fw->RegisterObject(kEventWorker, static_cast<IObjectMap*>(m_endpoints.Get()), kObjEndpointMap);
    }
    void TearDown() override
    {
        Call([&] { return m_adapter.UnInitSDK(); });
        m_adapter.DetachFramework();
        for (std::uint32_t worker : {kCallWorker, kEventWorker}) {
            m_fw->StopWorker(worker, 1000);
            m_fw->RemoveWorker(worker);
        }
        if (m_backend.IsRunning()) {
            m_backend.Stop();
        }
    }

    // Runs body on the call worker, as the runtime's calls do.
    template <class F> HRESULT Call(F body)
    {
        HRESULT result = com::E_UNEXPECTED;
        RunOn(*m_fw, kCallWorker, [&] { result = body(); });
        return result;
    }
    // Lets everything already queued on both workers run.
    void Settle()
    {
        Drain(*m_fw, kCallWorker);
        Drain(*m_fw, kEventWorker);
    }
    // Moves the call worker's clock and waits until every timer due by then
    // fired: a fence timer due now fires after them (earliest first).
    void AdvanceClock(std::uint64_t ms)
    {
        class Fence : public MessageTarget
        {
        public:
            explicit Fence(CMessageThread* worker) : m_worker(worker) {}
            LPARAM OnTargetMessage(std::uint32_t message, WPARAM id, LPARAM) override
            {
                if (message == kMessageTimer) {
                    m_worker->KillThreadTimer(static_cast<std::uint32_t>(id), this);
                    done.Set();
                }
                return 0;
            }
            ManualEvent done;

        private:
            CMessageThread* m_worker;
        };
        m_clock.Advance(ms);
        Fence fence(m_workers[kCallWorker]);
        m_workers[kCallWorker]->SetThreadTimer(0, 0, &fence);
        ASSERT_TRUE(fence.done.WaitForMs(5000));
        Settle();
    }
    // The engine as the engine's own thread would: hands an event over.
    void Raise(QZ::Media::EngineEvent* event)
    {
        std::thread engineThread([&] { m_adapter.OnEvent(event); });
        engineThread.join();
        Settle();
    }

    bool StartBackend()
    {
        if (!m_backend.Start()) {
            ADD_FAILURE() << m_backend.Error().toStdString();
            return false;
        }
        return true;
    }
    std::string RelaySettings(const std::string& extra = std::string(), int lostAfterMs = 1500) const
    {
        return "{\"relay\": \"127.0.0.1:" + std::to_string(m_backend.MediaPort()) +
               "\", \"joinTimeoutMs\": 1500, \"lostAfterMs\": " + std::to_string(lostAfterMs) + extra + "}";
    }
    // InitSDK and Login, then the engine's start reaches the host.
    void StartEngine(long classType = 0, long role = 0)
    {
        ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.InitSDK(); }));
        ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.Login(kLocal, 42, classType, role, 0, 0); }));
        ASSERT_TRUE(Eventually([&] { return Contains(RuntimeLines(), "started 0"); }));
    }
    // The room with the local member's own sign-in token among its
    // settings, as the room service gives it.
    void CreateRoom()
    {
        const std::u16string token = QString::fromUtf8(m_backend.MemberToken(kLocal)).toStdU16String();
        Call([&] { return m_adapter.SetConfig(u"token", token.c_str()); });
        Call([&] {
            return m_adapter.CreateRoom(kRoom, static_cast<IAVRoomCallback*>(m_roomSink.Get()), nullptr);
        });
    }
    void EnterRoom()
    {
        CreateRoom();
        ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.EnterRoom(kRoom); }));
        ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "enter 7001 0"); }));
    }

    std::vector<std::string> RuntimeLines() { return m_runtimeSink->journal.Lines(); }
    std::vector<std::string> RoomLines() { return m_roomSink->journal.Lines(); }

    ManualClock m_clock;
    std::unique_ptr<CAVRTFrameWork> m_fw = std::make_unique<CAVRTFrameWork>();
    CFCallWorker* m_workers[3] = {};
    CStrelSDK m_adapter;
    com::ComPtr<com::ComObject<RuntimeSink>> m_runtimeSink = Make<RuntimeSink>();
    com::ComPtr<com::ComObject<RoomSink>> m_roomSink = Make<RoomSink>();
    com::ComPtr<com::ComObject<CObjectMap>> m_endpoints = Make<CObjectMap>();
    testsupport::BackendProcess m_backend;
};

} // namespace avrt::test
