// Raw media on the stand-in engine: the host's audio records, the local
// video sink, the microphone through the audio processor (voxmill) and the
// link's datagrams, and frames made outside the engine.

#include "EngineAdapterSupport.h"
#include "adapter/UdpAudioProcessor.h"
#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "runtime/AVDeviceMgr.h"
#include "runtime/NewObject.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace avrt::test {
namespace {

using namespace QZ::Media;

// A UDP socket on a free loopback port, closed with the object.
class UdpSocket
{
public:
    // Port 0 lets the kernel pick a free port, and getsockname reads back which one it gave. After
    // a failed bind the port stays 0.
    explicit UdpSocket(std::uint16_t port = 0)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            socklen_t length = sizeof address;
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
            m_port = ntohs(address.sin_port);
        }
    }
    ~UdpSocket() { close(m_fd); }
    std::uint16_t Port() const { return m_port; }
    void SendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Sent from the bound socket, so the receiver sees Port() as the sender's port. The
        // receive tests rely on this to tell the program from a stranger.
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One datagram, empty after timeoutMs.
    std::vector<std::uint8_t> Receive(int timeoutMs = 3000) const
    {
        // The socket blocks, so recv alone could wait for ever; poll puts the limit on it. A
        // time-out, a poll error and a datagram without bytes all come back as an empty vector.
        pollfd ready{m_fd, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0) {
            return {};
        }
        std::vector<std::uint8_t> bytes(8192);
        const ssize_t n = recv(m_fd, bytes.data(), bytes.size(), 0);
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// The temporary socket closes when the expression ends, which leaves the port for the caller to
// bind. Nothing holds it in between.
std::uint16_t FreeUdpPort()
{
    return UdpSocket().Port();
}

// Builds one datagram: four bytes of magic, four header bytes left at zero, then the samples in
// the machine's byte order. 160 samples give 8 + 320 = 328 bytes, and no samples give a bare
// header of 8.
std::vector<std::uint8_t> Zova(const std::vector<std::int16_t>& samples, const char* magic = "ZOVA")
{
    std::vector<std::uint8_t> bytes(8 + samples.size() * 2, 0);
    std::memcpy(bytes.data(), magic, 4);
    if (!samples.empty()) {
        std::memcpy(bytes.data() + 8, samples.data(), samples.size() * 2);
    }
    return bytes;
}

// Points the audio-processor settings at fresh ports and the given program.
void WriteLinkSettings(std::uint16_t sendPort, std::uint16_t receivePort, const std::string& program,
                       const std::string& gain = "0.5")
{
    // The settings folder is made first, so the writes do not depend on an earlier test. A failed
    // ASSERT leaves only this helper, not the test that called it.
    const std::string ini = AppFolders::SettingsIniPath();
    QDir().mkpath(QString::fromStdString(AppFolders::ConfigDir()));
    ASSERT_TRUE(WriteIni(ini, "AudioProcessor/SendPort", std::to_string(sendPort)));
    ASSERT_TRUE(WriteIni(ini, "AudioProcessor/ReceivePort", std::to_string(receivePort)));
    ASSERT_TRUE(WriteIni(ini, "AudioProcessor/Program", program));
    ASSERT_TRUE(WriteIni(ini, "AudioProcessor/Gain", gain));
}

// The host: its runtime object offers the local video sink; its audio
// data callback notes each record's format.
class Host : public com::ObjectRoot, public IAVRuntimeHost, public IAVInputData
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntimeHost, IAVInputData>;
    // The choice is made by the service id alone; the requested interface id is ignored and the
    // input-data interface is asked for. The cast picks one base, because QueryInterface is
    // reachable through both host interfaces.
    HRESULT QueryService(REFIID service, REFIID, void** out) override
    {
        if (service != SID_AVInputData) {
            return com::E_NOTIMPL;
        }
        return static_cast<IAVRuntimeHost*>(this)->QueryInterface(com::IidOf<IAVInputData>(), out);
    }
    HRESULT OnAvInputData(std::uint8_t*, std::int32_t width, std::int32_t height,
                          std::int32_t stride) override
    {
        // Only the figures are noted and the pixels are not read, so a test may announce a large
        // frame with a tiny buffer.
        journal.Add("frame " + std::to_string(width) + "x" + std::to_string(height) + " " +
                    std::to_string(stride));
        return com::S_OK;
    }
    Journal journal;
};

class AudioSink : public com::ObjectRoot, public IAVAudioDataCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVAudioDataCallback>;
    void OnAudioData(std::uint64_t endpoint, std::uint64_t, AVFrameRecord* frame, HRESULT*) override
    {
        // The offsets are those of the Windows wave format structure: tag 0, channels 2, rate 4,
        // average bytes 8, block alignment 12, bits 14. The values are put together from single
        // bytes, low byte first, so the record needs no alignment.
        const auto* f = static_cast<const std::uint8_t*>(frame->format);
        const auto u16 = [&](int o) { return f[o] | (f[o + 1] << 8); };
        const auto u32 = [&](int o) { return static_cast<std::uint32_t>(u16(o) | (u16(o + 2) << 16)); };
        journal.Add(std::to_string(endpoint) + " kind " + std::to_string(frame->kind) + " bytes " +
                    std::to_string(frame->dataBytes) + " tag " + std::to_string(u16(0)) + " ch " +
                    std::to_string(u16(2)) + " rate " + std::to_string(u32(4)) + " avg " +
                    std::to_string(u32(8)) + " align " + std::to_string(u16(12)) + " bits " +
                    std::to_string(u16(14)) + " fmt " + std::to_string(frame->formatBytes));
    }
    Journal journal;
};

class Ring : public com::ObjectRoot, public IRingBuffer
{
public:
    using Interfaces = com::InterfaceMap<IRingBuffer>;
    HRESULT Read(void* destination, std::int32_t sizeBytes, std::int32_t) override
    {
        // Counted before the failure check, so a read that fails still shows up. An unchanged
        // count therefore means that the adapter gave up before it touched the buffer.
        ++reads;
        if (fail) {
            return com::E_FAIL;
        }
        std::memset(destination, 0x40, static_cast<std::size_t>(sizeBytes));
        return com::S_OK;
    }
    // Atomic because the adapter's worker counts while the test's thread looks.
    std::atomic<int> reads{0};
    bool fail = false;
};

class DataTest : public EngineAdapterTest
{
protected:
    // The base comes first because it provides the framework used below. The engine is not started
    // here, so a test can still write other engine settings before it calls StartEngine.
    void SetUp() override
    {
        EngineAdapterTest::SetUp();
        WriteEngineSettings("{}");
        m_fw->RegisterObject(kCallWorker, static_cast<IAVRuntimeHost*>(m_host.Get()), kObjRuntimeHost);
        m_fw->RegisterObject(kEventWorker, static_cast<IAVAudioDataCallback*>(m_audio.Get()),
                             kObjAudioDataCallback);
    }
    std::vector<std::string> AudioLines() { return m_audio->journal.Lines(); }

    // The framework makes a new fixture for each test, so both journals start empty.
    com::ComPtr<com::ComObject<Host>> m_host = Make<Host>();
    com::ComPtr<com::ComObject<AudioSink>> m_audio = Make<AudioSink>();
};

TEST_F(DataTest, AudioRecordsCarryTheFramesFormat)
{
    StartEngine(2, 0);
    Call([&] {
        return m_adapter.SetAudioDataCallback(static_cast<IAVAudioDataCallback*>(m_audio.Get()), true);
    });
    // The engine's mix: 10 ms of 16 kHz mono for the local endpoint.
    ASSERT_TRUE(Eventually([&] { return !AudioLines().empty(); }));
    // 10 ms at 16000 Hz are 160 samples of 2 bytes, so 320 bytes; one second is 16000 * 2 = 32000
    // bytes.
    EXPECT_EQ("10001 kind 6 bytes 320 tag 1 ch 1 rate 16000 avg 32000 align 2 bits 16 fmt 18",
              AudioLines()[0]);

    // A stereo 44.1 kHz frame of 882 values.
    Call([&] { return m_adapter.SetAudioDataCallback(nullptr, true); });
    m_fw->RegisterObject(kEventWorker, static_cast<IAVAudioDataCallback*>(m_audio.Get()),
                         kObjAudioDataCallback);
    Call([&] {
        m_adapter.SetAudioDataCallback(static_cast<IAVAudioDataCallback*>(m_audio.Get()), false);
        return m_adapter.ChangeAudioCallbackMode(false); // playback (3), not the mix
    });
    // Records of the earlier mode may still be queued. Letting them arrive before the count is
    // taken keeps them out of the range searched below.
    Settle();
    const std::size_t before = AudioLines().size();
    EngineAudioFrame frame;
    // 882 values are 441 left and right pairs, 10 ms at 44100 Hz. At 2 bytes each they make 1764
    // bytes; a pair takes 4 bytes, so a second takes 44100 * 4 = 176400.
    frame.samples.assign(882, 100);
    frame.source = kAudioPlayback;
    frame.sampleRate = 44100;
    frame.stereo = 1;
    // The frame comes in on a thread other than the test's and the workers'. The join matters: the
    // frame lives on this stack and has to outlast the call.
    std::thread([&] { m_adapter.OnEngineAudioData(&frame); }).join();
    ASSERT_TRUE(Eventually([&] {
        // Searched by rate instead of by position, since the engine may add records of its own
        // around this one.
        for (std::size_t i = before; i < AudioLines().size(); ++i) {
            if (AudioLines()[i].find("rate 44100") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(Contains(AudioLines(),
                         "10001 kind 6 bytes 1764 tag 1 ch 2 rate 44100 avg 176400 align 4 bits 16 fmt 18"));

    // Ignored and empty frames deliver nothing; nothing without a host callback.
    Call([&] {
        m_adapter.ChangeAudioCallbackMode(true);
        return m_adapter.SetAudioDataCallback(nullptr, true);
    });
    Settle();
    const std::size_t after = AudioLines().size();
    for (const int source : {kAudioIgnored, kAudioPlayback}) {
        EngineAudioFrame other;
        other.source = source;
        other.samples.assign(source == kAudioIgnored ? 160 : 0, 1);
        std::thread([&] { m_adapter.OnEngineAudioData(&other); }).join();
    }
    // This is the stereo frame that was delivered above, sent again unchanged. With the host's
    // callback gone, even a frame known to be good must not raise the count.
    std::thread([&] { m_adapter.OnEngineAudioData(&frame); }).join();
    Settle();
    EXPECT_EQ(after, AudioLines().size());
}

// Only a broadcaster's switch reaches the microphone hook; switching it off
// stops the microphone's processing until the player's status clears it.
TEST_F(DataTest, PcmSwitchFollowsTheLoginRole)
{
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.InitSDK(); }));
    struct Case
    {
        long role;
        // True for the roles whose switch reaches the microphone hook. Switching off then marks
        // the player as active, and an active player keeps microphone frames from being processed.
        bool playerActiveAfterOff;
    };
    for (const Case c : {Case{0, false}, Case{2, false}, Case{5, false}, Case{1, true}, Case{4, true},
                         Case{6, true}, Case{7, true}, Case{126, true}}) {
        SCOPED_TRACE(c.role);
        ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.Login(kLocal, 42, 2, c.role, 0, 0); }));
        // Clears the mark before the switch is tried, so a case cannot inherit it from the one
        // before.
        Call([&] { return m_adapter.SetQZPlayerStatus(0); });
        // The answer is S_OK for the other roles too, so only the player mark below shows whether
        // the switch had an effect.
        EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.EnablePcmDataCallBack(false, false); }));
        EXPECT_EQ(c.playerActiveAfterOff, m_adapter.QZPlayerActive());
        // The mix switch does not depend on the role.
        Call([&] { return m_adapter.SetQZPlayerStatus(0); });
        EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.EnablePcmDataCallBack(false, true); }));
        EXPECT_FALSE(m_adapter.QZPlayerActive());
        Call([&] { return m_adapter.Logout(); });
    }
}

// The direct paths (raw frames, screen frames, statistics, client
// information) run on the host's threads while worker 1 frees the engine
// and makes a new one: they hold the engine for the length of their call
// (a use after free under the address sanitizer otherwise).
TEST_F(DataTest, DirectPathsHoldTheEngineWhileWorkerOneReplacesIt)
{
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.InitSDK(); }));
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread host([&] {
        std::vector<std::uint8_t> frame(64 * 36 * 4, 0x50);
        int first = 1;
        int second = 1;
        int third = 1;
        // The engine may be gone at any point of a round, so the calls' results are not looked at;
        // the test is that each call survives the swap.
        while (!stop.load()) {
            m_adapter.DeliverRawFrame(5, frame.data(), static_cast<int>(frame.size()), 64, 36);
            m_adapter.SendScreenFrame(frame.data(), static_cast<int>(frame.size()), 64, 36);
            m_adapter.GetClientInfo("");
            m_adapter.SetTriaClassBitrate(first, second, third);
            std::int32_t figures[3] = {};
            m_adapter.GetRTTStatics(figures, 3, nullptr, 0);
            ++rounds;
        }
    });
    for (int i = 0; i < 20; ++i) {
        Call([&] { return m_adapter.UnInitSDK(); });
        Call([&] { return m_adapter.InitSDK(); });
    }
    // Shows that the host's loop really ran and did not stall. It has to be an EXPECT: an ASSERT
    // would return while the thread is still joinable, and destroying such a thread ends the
    // process.
    EXPECT_TRUE(Eventually([&] { return rounds.load() > 20; }));
    // Set before the join, because the loop has no other way to end.
    stop = true;
    host.join();
}

TEST_F(DataTest, SmallLocalFramesReachTheHostsVideoSink)
{
    StartEngine(2, 0);
    struct Case
    {
        int width;
        int height;
        bool passed;
    };
    // Four bytes are enough for every case, since the host's sink notes the sizes and does not
    // read the pixels.
    std::uint8_t pixels[4] = {};
    // Width and height must both lie under the limit: 1279x719 passes, while 1280x719 and 1279x720
    // each fail on one side alone.
    for (const Case c : {Case{1279, 719, true}, Case{1280, 719, false}, Case{1279, 720, false},
                         Case{1280, 720, false}, Case{640, 360, true}}) {
        const std::size_t before = m_host->journal.Size();
        std::thread([&] { m_adapter.OnEngineVideoFrame(pixels, c.width, c.height, c.width); }).join();
        // Counted straight after the join, without a Settle: the sink is called on the delivering
        // thread itself, not through a worker.
        EXPECT_EQ(c.passed ? before + 1 : before, m_host->journal.Size()) << c.width << "x" << c.height;
    }
    EXPECT_EQ("frame 1279x719 1279", m_host->journal.Lines().front());

    // The engine's own camera frames arrive once the hook is on.
    Call([&] { return m_adapter.EnableVideoDataCallBack(true); });
    Call([&] { return m_adapter.StartVideo(0); });
    ASSERT_TRUE(Eventually([&] { return Contains(m_host->journal.Lines(), "frame 640x360 640"); }));

    // The echo test keeps its frames.
    Call([&] { return m_adapter.EnableVideoDataCallBack(false); });
    Call([&] { return m_adapter.SetConfig(u"TestRoom", u"1"); });
    const std::size_t before = m_host->journal.Size();
    // The cases at the top were delivered before the hook was ever on, so it is the echo test
    // setting, not the hook, that holds this small frame back.
    std::thread([&] { m_adapter.OnEngineVideoFrame(pixels, 320, 240, 320); }).join();
    EXPECT_EQ(before, m_host->journal.Size());
}

TEST_F(DataTest, ExternalCaptureStatesAndRingBufferFrames)
{
    StartEngine(2, 0);
    CreateRoom();
    auto ring = Make<Ring>();

    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.CloseCapture(); }));
    // Closed: the frame is dropped without reading the ring buffer.
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.DeliverFrame(ring.Get(), 64 * 36 * 4, 64, 36); }));
    EXPECT_EQ(0, ring->reads.load());
    // A missing ring buffer fails even while the capture is closed, although a closed capture
    // drops a good frame with S_OK. The pointer is therefore checked ahead of the state.
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.DeliverFrame(nullptr, 16, 2, 2); }));

    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.OpenCapture(); }));
    EXPECT_TRUE(m_adapter.CaptureOpen());
    // Same size twice, then another size: one staging buffer per size.
    for (const int width : {64, 64, 32, 32, 64}) {
        // The sizes are 9216, 9216, 4608, 4608 and 9216 bytes. A buffer is made for the first,
        // third and fifth frame: only the latest size is kept, so going back to 64 allocates
        // again.
        EXPECT_EQ(com::S_OK,
                  Call([&] { return m_adapter.DeliverFrame(ring.Get(), width * 36 * 4, width, 36); }));
    }
    EXPECT_EQ(5, ring->reads.load());
    EXPECT_EQ(3u, m_adapter.FrameBufferAllocations());
    // A size that cannot hold the picture is refused before reading.
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.DeliverFrame(ring.Get(), 100, 64, 36); }));
    EXPECT_EQ(5, ring->reads.load());
    // A failed read drops the frame quietly.
    ring->fail = true;
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.DeliverFrame(ring.Get(), 64 * 36 * 4, 64, 36); }));
    std::vector<std::uint8_t> raw(8 * 8 * 4, 0x20);
    // Ten bytes are announced for a picture of 8 * 8 * 4 = 256, so the raw path meets the same
    // short size; it answers S_OK as well.
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.DeliverRawFrame(5, raw.data(), 10, 8, 8); }));

    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.CloseCapture(); }));
    EXPECT_FALSE(m_adapter.CaptureOpen());
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.CloseCapture(); }));
    Settle();
    // The close before any open reports 4, the open 1, the proper close 0 and the second close 4
    // again. Frames report no state, whether they were taken or dropped.
    const std::vector<std::string> expected = {"capture 4", "capture 1", "capture 0", "capture 4"};
    std::vector<std::string> states;
    for (const std::string& line : RoomLines()) {
        if (line.rfind("capture ", 0) == 0) {
            states.push_back(line);
        }
    }
    EXPECT_EQ(expected, states);
}

// The microphone through voxmill: 10 ms of 16 kHz mono come back at its
// gain; other frames, and every frame while the player runs, stay as they were.
TEST_F(DataTest, MicrophoneFramesPassThroughTheAudioProcessor)
{
    WriteLinkSettings(FreeUdpPort(), FreeUdpPort(), VOXMILL_PATH, "0.5");
    StartEngine(2, 1);
    ASSERT_NE(nullptr, m_adapter.AudioLink());
    // The processor has its own switch; a running link alone does not change the microphone's
    // frames.
    Call([&] { return m_adapter.SetEnableAiKrisp(1); });
    // The first frame starts the program, which listens a moment later: frames pass through meanwhile.
    ASSERT_TRUE(Eventually(
        [&] {
            // A new frame for each try, because the samples are replaced in place and a second
            // pass would halve them again.
            EngineAudioFrame frame;
            frame.samples.assign(160, 1000);
            frame.source = kAudioCaptured;
            frame.samplesToReplace = 160;
            frame.sampleRate = 16000;
            std::thread([&] { m_adapter.OnEngineAudioData(&frame); }).join();
            // Either untouched or fully processed: 1000 at a gain of 0.5 is 500. A value in
            // between would mean a damaged frame.
            EXPECT_TRUE(frame.samples.front() == 1000 || frame.samples.front() == 500);
            return frame.samples.front() == 500;
        },
        10000));

    struct Case
    {
        std::size_t samples;
        int rate;
        int stereo;
        bool playerActive;
        std::int16_t expected;
    };
    // Each refused case departs from the first in one point: length, rate, stereo or the running
    // player. 320 samples are two whole frames, yet they pass unchanged, since this path does not
    // split. The last case repeats the first to show that processing comes back once the player
    // has stopped.
    for (const Case c :
         {Case{160, 16000, 0, false, 500}, Case{159, 16000, 0, false, 1000}, Case{320, 16000, 0, false, 1000},
          Case{160, 8000, 0, false, 1000}, Case{160, 16000, 1, false, 1000}, Case{160, 16000, 0, true, 1000},
          Case{160, 16000, 0, false, 500}}) {
        SCOPED_TRACE(std::to_string(c.samples) + " " + std::to_string(c.rate) + " " +
                     std::to_string(c.stereo));
        Call([&] { return m_adapter.SetQZPlayerStatus(c.playerActive ? 1 : 0); });
        EngineAudioFrame frame;
        frame.samples.assign(c.samples, 1000);
        frame.source = kAudioCaptured;
        frame.samplesToReplace = static_cast<std::int32_t>(c.samples);
        frame.sampleRate = c.rate;
        frame.stereo = c.stereo;
        std::thread([&] { m_adapter.OnEngineAudioData(&frame); }).join();
        // The length has to hold before front and back are read, since both are undefined on an
        // empty vector. Looking at both ends shows that the whole frame was treated alike.
        ASSERT_EQ(c.samples, frame.samples.size());
        EXPECT_EQ(c.expected, frame.samples.front());
        EXPECT_EQ(c.expected, frame.samples.back());
    }
    EXPECT_TRUE(UdpAudioProgramRunning(m_adapter.AudioLink()));
    // Recorded for a later room, which ends a leftover by its pid only.
    const QString record = QString::fromStdString(AppFolders::UserDataDir() + "/run/voxmill.pid");
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The record holds the process id on its first line and the program's path on its second; both
    // are read below.
    ASSERT_GE(lines.size(), 2);
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ(0, ::kill(lines[0].toInt(), 0));
    EXPECT_EQ(QFileInfo(QStringLiteral(VOXMILL_PATH)).canonicalFilePath(), QString::fromUtf8(lines[1]));
    // Switched off: the frame is the microphone's own.
    Call([&] { return m_adapter.SetEnableAiKrisp(0); });
    EngineAudioFrame frame;
    frame.samples.assign(160, 1000);
    frame.source = kAudioCaptured;
    std::thread([&] { m_adapter.OnEngineAudioData(&frame); }).join();
    EXPECT_EQ(1000, frame.samples[0]);
    // Stopping the program also removes its record, so a later room finds no leftover to end.
    EXPECT_EQ(1, StopAudioProcessor(m_adapter.AudioLink()));
    EXPECT_FALSE(QFile::exists(record));
}

// The denoiser on the microphone: every whole 10 ms frame of a frame is
// denoised in place, a shorter tail passes as it came, the frame keeps its
// length; switched off, or at another rate, nothing changes.
TEST_F(DataTest, MicrophoneFramesAreDenoisedFrameByFrame)
{
    StartEngine(2, 1);
    ASSERT_NE(nullptr, m_adapter.DenoiseHandle());
    // Kept for comparison: a second InitSDK must leave this state alone, or what the suppressor
    // has learned would be lost.
    void* const state = m_adapter.DenoiseHandle();
    Call([&] { return m_adapter.InitSDK(); });
    EXPECT_EQ(state, m_adapter.DenoiseHandle()) << "a second initialisation swapped the state";
    Call([&] { return m_adapter.SetEnableAiDeNoise(1); });
    // The fixed seed gives the same noise on every run. With a deviation of 2000 the 16-bit limit
    // lies more than 16 deviations away, so the cast to int16 does not overflow in practice.
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 2000.0);
    auto noisy = [&](std::size_t count) {
        std::vector<std::int16_t> v(count);
        for (auto& x : v) {
            x = static_cast<std::int16_t>(noise(gen));
        }
        return v;
    };
    // The mean square over the half-open range from from to to. An empty range would divide by
    // zero, which is why the caller first checks that something was denoised.
    auto power = [](const std::vector<std::int16_t>& v, std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) {
            sum += double(v[i]) * v[i];
        }
        return sum / double(to - from);
    };
    auto run = [&](EngineAudioFrame& frame) {
        std::thread([&] { m_adapter.OnEngineAudioData(&frame); }).join();
    };
    // A second of steady noise for the suppressor to learn it.
    for (int k = 0; k < 100; ++k) {
        EngineAudioFrame frame;
        frame.samples = noisy(160);
        frame.source = kAudioCaptured;
        run(frame);
    }
    struct Case
    {
        std::size_t samples;
        std::size_t denoised;
    };
    // 170 samples are one whole frame of 160 and a tail of 10. 100 samples hold no whole frame, so
    // all of them must stay.
    for (const Case c : {Case{160, 160}, Case{320, 320}, Case{170, 160}, Case{100, 0}}) {
        SCOPED_TRACE(c.samples);
        EngineAudioFrame frame;
        frame.samples = noisy(c.samples);
        frame.source = kAudioCaptured;
        // Copied before the run, because the frame is changed in place and the input would be
        // gone.
        const std::vector<std::int16_t> in = frame.samples;
        run(frame);
        ASSERT_EQ(c.samples, frame.samples.size());
        if (c.denoised > 0) {
            // A quarter of the power means that the amplitude has fallen to less than half.
            EXPECT_LT(power(frame.samples, 0, c.denoised), power(in, 0, c.denoised) / 4) << "not denoised";
        }
        // For 160 and 320 samples the tail is empty and the comparison holds by itself; it matters
        // for 170 and 100.
        EXPECT_TRUE(std::equal(in.begin() + std::ptrdiff_t(c.denoised), in.end(),
                               frame.samples.begin() + std::ptrdiff_t(c.denoised)))
            << "the tail changed";
    }
    // Each pass takes away one condition: the first has the right rate with the denoiser off, the
    // second has the denoiser on at 8000 Hz.
    for (int pass = 0; pass < 2; ++pass) {
        EngineAudioFrame frame;
        frame.samples = noisy(160);
        frame.source = kAudioCaptured;
        frame.sampleRate = pass == 0 ? 16000 : 8000;
        if (pass == 0) {
            Call([&] { return m_adapter.SetEnableAiDeNoise(0); });
        } else {
            Call([&] { return m_adapter.SetEnableAiDeNoise(1); });
        }
        const std::vector<std::int16_t> in = frame.samples;
        run(frame);
        EXPECT_EQ(in, frame.samples) << pass;
    }
    // Freeing the engine frees the denoiser's state with it, so the handle must be null
    // afterwards.
    Call([&] { return m_adapter.UnInitSDK(); });
    EXPECT_EQ(nullptr, m_adapter.DenoiseHandle());
}

// The link's datagrams, with the test in the program's place.
class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A program that only waits, so the link finds it running.
        m_program = QDir(testsupport::TempHome()).filePath("waiter.sh").toStdString();
        QString why;
        // With exec the shell becomes the sleep, so the process the link starts is the one it
        // later stops and no child stays behind.
        ASSERT_TRUE(
            testsupport::WriteProgram(QString::fromStdString(m_program), "#!/bin/sh\nexec sleep 60\n", &why))
            << why.toStdString();
        // The link sends to the test's own socket, which stands in the program's place. The
        // receive port is kept, because the tests send their answers there.
        UdpAudioSettings settings;
        settings.sendPort = m_program_side.Port();
        settings.receivePort = FreeUdpPort();
        settings.program = m_program;
        m_receivePort = settings.receivePort;
        m_link = CreateUdpAudioProcessor(160, settings);
        ASSERT_NE(nullptr, m_link);
    }
    void TearDown() override { DestroyUdpAudioProcessor(m_link); }

    std::string m_program;
    UdpSocket m_program_side;
    std::uint16_t m_receivePort = 0;
    CUdpAudioProcessor* m_link = nullptr;
};

TEST_F(LinkTest, DatagramsCarryTheHeaderAndCountOn)
{
    std::vector<std::int16_t> samples(160);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The values run from -200 to 277, so negative samples and both bytes of a sample are
        // covered, and a shifted copy would be noticed.
        samples[i] = static_cast<std::int16_t>(i * 3 - 200);
    }
    EXPECT_EQ(160, UdpAudioSend(m_link, samples.data(), 160));
    // The highest 16-bit number: this datagram still carries it, and the next one has to start
    // again at 0.
    UdpAudioSetSequence(m_link, 65535);
    EXPECT_EQ(160, UdpAudioSend(m_link, samples.data(), 160));
    // No samples still make a datagram. It is a bare header, and it uses up a sequence number.
    EXPECT_EQ(0, UdpAudioSend(m_link, samples.data(), 0));
    const std::vector<std::uint8_t> first = m_program_side.Receive();
    const std::vector<std::uint8_t> second = m_program_side.Receive();
    const std::vector<std::uint8_t> third = m_program_side.Receive();
    // 8 bytes of header and 160 samples of 2 bytes.
    ASSERT_EQ(328u, first.size());
    EXPECT_EQ(0, std::memcmp(first.data(), "ZOVA", 4));
    EXPECT_EQ(0, std::memcmp(first.data() + 8, samples.data(), 320));
    // The sequence number fills the last two header bytes, low byte first.
    const auto sequence = [](const std::vector<std::uint8_t>& d) { return d[6] | (d[7] << 8); };
    EXPECT_EQ(0, sequence(first));
    EXPECT_EQ(65535, sequence(second));
    ASSERT_EQ(8u, third.size());
    EXPECT_EQ(0, sequence(third)); // wrapped
    EXPECT_TRUE(UdpAudioProgramRunning(m_link));
    EXPECT_EQ(1, StopAudioProcessor(m_link));
    EXPECT_FALSE(UdpAudioProgramRunning(m_link));
}

TEST_F(LinkTest, ReceiveSkipsForeignAndShortDatagrams)
{
    // The program answers from the socket it reads on.
    const UdpSocket& program = m_program_side;
    std::vector<std::int16_t> answer(160);
    for (std::size_t i = 0; i < answer.size(); ++i) {
        // The values run from 1 to 160, so the first and last sample show where the copy began and
        // ended.
        answer[i] = static_cast<std::int16_t>(i + 1);
    }
    std::int16_t out[160] = {};

    // A foreign magic and a short datagram are skipped; the good one is read.
    program.SendTo(m_receivePort, Zova(answer, "AVOZ"));
    // Three bytes are less than the magic itself, so the length has to be checked before the
    // content.
    program.SendTo(m_receivePort, {'Z', 'O', 'V'});
    program.SendTo(m_receivePort, Zova(answer));
    EXPECT_EQ(160, UdpAudioReceive(m_link, out, 160, 2000));
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(160, out[159]);

    // Capacity limits the copy.
    program.SendTo(m_receivePort, Zova(answer));
    // Cleared first, so that a zero at index 100 proves that nothing was written past the
    // capacity.
    std::fill(std::begin(out), std::end(out), 0);
    // The 60 samples that do not fit are dropped with their datagram: the next receive answers the
    // bare header with 0 and not with the rest.
    EXPECT_EQ(100, UdpAudioReceive(m_link, out, 100, 2000));
    EXPECT_EQ(100, out[99]);
    EXPECT_EQ(0, out[100]);

    // A bare header answers at once with no samples.
    program.SendTo(m_receivePort, Zova({}));
    EXPECT_EQ(0, UdpAudioReceive(m_link, out, 160, 2000));
    // A bare header and a time-out both return 0; only the error text tells them apart.
    EXPECT_NE("Receive timeout", UdpAudioLinkError(m_link));

    // Only skipped datagrams, then nothing: a time-out.
    program.SendTo(m_receivePort, {'Z', 'O'});
    EXPECT_EQ(0, UdpAudioReceive(m_link, out, 160, 100));
    EXPECT_EQ("Receive timeout", UdpAudioLinkError(m_link));

    // Good samples from any other local sender are not the program's.
    UdpSocket stranger;
    // The magic and the length are right, so only the sender's port can rule this one out. The
    // buffer keeps its older values, and no 7 gets in.
    stranger.SendTo(m_receivePort, Zova(std::vector<std::int16_t>(160, 7)));
    EXPECT_EQ(0, UdpAudioReceive(m_link, out, 160, 100));
    EXPECT_EQ("Receive timeout", UdpAudioLinkError(m_link));
    EXPECT_NE(7, out[0]);

    // An over-long datagram fails the receive (before the flood,
    // whose leftovers a busy machine still holds queued afterwards).
    program.SendTo(m_receivePort, std::vector<std::uint8_t>(5000, 'Z'));
    // An over-long datagram is an error and not one to skip, so the answer is -1 where a time-out
    // would give 0.
    EXPECT_EQ(-1, UdpAudioReceive(m_link, out, 160, 500));

    // A flood of datagrams to skip ends the receive at its time-out all the same.
    std::atomic<bool> flooding{true};
    // The flood has a deadline of its own. If the receive began its wait anew after each skipped
    // datagram, it would still end once the flood does, and the test would fail on the time
    // instead of hanging.
    std::thread flood([&] {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(10000));
        while (flooding && std::chrono::steady_clock::now() < until) {
            program.SendTo(m_receivePort, {'Z', 'O'});
            stranger.SendTo(m_receivePort, Zova(answer));
        }
    });
    const auto began = std::chrono::steady_clock::now();
    const int flooded = UdpAudioReceive(m_link, out, 160, 100);
    // The limit of 3000 ms is far above the 100 ms asked for, which leaves room for a busy
    // machine, yet a receive that waited for the flood to end would exceed it.
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
            .count();
    flooding = false;
    // Joined before the results are checked. Nothing may return between the thread's start and
    // this line, since destroying a joinable thread ends the process.
    flood.join();
    EXPECT_EQ(0, flooded);
    EXPECT_LT(tookMs, 3000);

    // There is no link here that could hold the error, so the text is read from the call that
    // takes no handle.
    EXPECT_EQ(-1, ProcessUdpAudio(nullptr, out, 160, out, 160, 100));
    EXPECT_EQ("Invalid audio processor handle", UdpAudioLastError());
}

// A program that ends at once is not started again for every frame: the
// audio thread never waits for a start, and until the back-off has passed
// every frame fails at once (the caller keeps it as it was).
TEST(UdpAudioLink, AProgramThatEndsAtOnceIsStartedAgainOnlyAfterTheBackOff)
{
    const std::string program = QDir(testsupport::TempHome()).filePath("quits.sh").toStdString();
    QString why;
    ASSERT_TRUE(testsupport::WriteProgram(QString::fromStdString(program), "#!/bin/sh\nexit 0\n", &why))
        << why.toStdString();
    UdpAudioSettings settings;
    settings.sendPort = FreeUdpPort();
    settings.receivePort = FreeUdpPort();
    settings.program = program;
    settings.restartBackoffMs = 2000;
    CUdpAudioProcessor* link = CreateUdpAudioProcessor(160, settings);
    ASSERT_NE(nullptr, link);
    std::int16_t samples[160] = {};
    std::int16_t out[160] = {};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(160, UdpAudioSend(link, samples, 160)) << "sent without waiting for the program";
    // The frames below must meet a program that has already ended; before that, they could still
    // be sent.
    ASSERT_TRUE(Eventually([&] { return !UdpAudioProgramRunning(link); }));
    // If each frame waited out its 100 ms, fifty would take 5 seconds. The limit of 1500 ms below
    // shows that they fail at once, and it lies within the back-off of 2000 ms, so no second start
    // can fall into the loop.
    for (int frame = 0; frame < 50; ++frame) {
        EXPECT_EQ(-1, ProcessUdpAudio(link, samples, 160, out, 160, 100));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_EQ(1, UdpAudioProgramStarts(link));
    // Repeats until the back-off has passed and a send goes through again. It stops at the first
    // success, which is why exactly two starts are expected.
    EXPECT_TRUE(Eventually([&] { return UdpAudioSend(link, samples, 160) == 160; }, 10000));
    EXPECT_EQ(2, UdpAudioProgramStarts(link));
    DestroyUdpAudioProcessor(link);
}

TEST(UdpAudioLink, ABusyReceivePortFailsTheCreation)
{
    UdpSocket taken;
    UdpAudioSettings settings;
    // The other socket stays open to the end of the test, so the port is sure to be in use when
    // the link tries to bind it.
    settings.receivePort = taken.Port();
    EXPECT_EQ(nullptr, CreateUdpAudioProcessor(160, settings));
    // A find from position 0 that answers 0 means that the text begins with these words; what
    // follows them is left open.
    EXPECT_EQ(0u, UdpAudioLastError().rfind(
                      "Failed to create UDP audio processor: Failed to bind receive socket: ", 0));
}

} // namespace
} // namespace avrt::test

namespace avrt::test {
namespace {

// The device lists the adapter stores in the runtime's device manager.
TEST_F(DataTest, DeviceListsFollowTheEnginesDevices)
{
    // Replaces the empty settings from SetUp and has to come before StartEngine. The list mixes
    // devices to keep with a rear camera and a nameless microphone that have to be left out.
    WriteEngineSettings(
        "{\"cameras\": [{\"id\": \"c0\", \"name\": \"Front\"}, {\"id\": \"c1\", \"name\": \"Rear cam\"}, "
        "{\"id\": \"c2\", \"name\": \"Desk\"}], \"microphones\": [{\"id\": \"m0\", \"name\": \"\"}, "
        "{\"id\": \"m1\", \"name\": \"Headset default\"}], \"speakers\": [{\"id\": \"s0\", \"name\": "
        "\"Speaker\"}]}");
    auto manager = NewObject<CAVDeviceMgrObject>();
    ASSERT_TRUE(manager);
    m_fw->RegisterObject(kCallWorker, static_cast<IAVDeviceMgr*>(manager.Get()), kObjDeviceMgr);
    // Before the engine there is nothing to list.
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.UpdateDeviceCache(AVDeviceAll, false); }));
    StartEngine(2, 0);
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.UpdateDeviceCache(AVDeviceAll, false); }));
    // 7 is none of the device types used here, and an unknown type is refused even with the engine
    // running.
    EXPECT_EQ(com::E_FAIL,
              Call([&] { return m_adapter.UpdateDeviceCache(static_cast<EAVDeviceType>(7), false); }));

    // Turns one device list into lines of id, name and default flag. The list and each device come
    // back with a reference that is released here. A failed lookup gives an empty vector, which
    // then differs from the expected one.
    const auto names = [&](EAVDeviceType type) {
        std::vector<std::string> found;
        IObjectArray* list = nullptr;
        if (com::Succeeded(manager->GetDevices(type, &list)) && list != nullptr) {
            std::uint32_t count = 0;
            list->GetCount(&count);
            for (std::uint32_t i = 0; i < count; ++i) {
                IAVDevice* device = nullptr;
                if (com::Succeeded(list->GetAt(i, IAVDevice::kIid, reinterpret_cast<void**>(&device)))) {
                    found.push_back(std::to_string(device->GetID()) + " " + Narrow(device->GetName()) + " " +
                                    std::to_string(device->GetDefaultFlag1()));
                    device->Release();
                }
            }
            list->Release();
        }
        return found;
    };
    // No rear camera, no nameless microphone; ids keep the engine's index.
    EXPECT_EQ((std::vector<std::string>{"50000000 Front 0", "50000002 Desk 0"}), names(AVDeviceCamera));
    // The id is a base for the type plus the engine's index: m1 has index 1 and keeps 10000001
    // although m0 was left out, just as the third camera ends in 2. The word default in a name
    // does not set the flag.
    EXPECT_EQ((std::vector<std::string>{"10000001 Headset default 0"}), names(AVDeviceMic));
    EXPECT_EQ((std::vector<std::string>{"30000000 Speaker 0"}), names(AVDeviceSpeaker));
    // The framework outlives this local manager, so the entry is taken out before the test
    // returns.
    m_fw->UnregisterObject(kCallWorker, kObjDeviceMgr);
}

} // namespace
} // namespace avrt::test

namespace avrt::test {
namespace {

class LevelSink : public com::ObjectRoot, public IAVRoomAudioVisualDataCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRoomAudioVisualDataCallback>;
    void OnAudioWizard(bool, std::int32_t, std::int32_t) override {}
    void OnEndpointAudioLevel(bool local, std::int32_t level, std::uint64_t) override
    {
        // Only the local endpoint counts, since the test listens to its own microphone.
        if (local) {
            levels.Add(std::to_string(level));
        }
    }
    // Levels heard after the first skip ones.
    std::vector<int> After(std::size_t skip)
    {
        std::vector<int> found;
        // One copy of the lines is taken, so the loop runs over a fixed list while new reports
        // keep arriving.
        const std::vector<std::string> lines = levels.Lines();
        for (std::size_t i = skip; i < lines.size(); ++i) {
            found.push_back(std::stoi(lines[i]));
        }
        return found;
    }
    Journal levels;
};

// The engine's level reports reach the host while the audio-visual data is
// on, and tell the microphone's tone from silence.
TEST_F(DataTest, AudioLevelsTellTheToneFromSilence)
{
    auto sink = Make<LevelSink>();
    StartEngine(2, 0);
    m_fw->RegisterObject(kEventWorker, static_cast<IAVRoomAudioVisualDataCallback*>(sink.Get()),
                         kObjAudioVisualDataCallback);
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StartAudioVisualData(); }));
    // Waits for two reports, so that the loop below has something to check and does not pass on an
    // empty list.
    ASSERT_TRUE(Eventually([&] { return sink->levels.Size() >= 2; }));
    for (const int level : sink->After(0)) {
        EXPECT_EQ(0, level); // microphone closed
    }
    // Marks where the silent reports end, so that After looks only at what came later.
    const std::size_t closed = sink->levels.Size();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishAudio(1); }));
    ASSERT_TRUE(Eventually([&] {
        const std::vector<int> after = sink->After(closed);
        // One loud report is enough: the first ones after the switch may still describe the closed
        // microphone.
        return std::any_of(after.begin(), after.end(), [](int level) { return level >= 50; });
    }));
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishAudio(0); }));
    const std::size_t open = sink->levels.Size();
    ASSERT_TRUE(Eventually([&] {
        const std::vector<int> after = sink->After(open);
        // The first report after closing may still carry the tone, so only the latest has to be 0,
        // and at least two must have arrived.
        return after.size() >= 2 && after.back() == 0;
    }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StopAudioVisualData(); }));
    // The sink is local to this test, while the framework belongs to the fixture and lives on; the
    // entry must not outlast the sink.
    m_fw->UnregisterObject(kEventWorker, kObjAudioVisualDataCallback);
}

} // namespace
} // namespace avrt::test
