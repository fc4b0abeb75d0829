// The audio layer against a private PulseAudio of the test: two null
// devices, pacat streams standing for the browser sub-process, the server
// stopped under a live watcher.
#include "device_setting/audio/CAudioManager.h"
#include "device_setting/audio/InOutDeviceManager.h"
#include "device_setting/audio/VolumeSynthesizerManager.h"
#include "testsupport/Responsive.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestEnv.h"
#include "utils/SystemVolume.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Gives each test its own socket, server directories and client processes. SetUp only points the
// environment at the socket; a test that wants a server behind it starts one with NEED_SERVER, and
// the others run against an absent or silent one.
class SoundServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        socket = testsupport::SocketPath(dir.path(), QStringLiteral("native"));
        // The client library reads this variable when it connects, so it has to be set before a
        // test makes its first session. pactl and pacat inherit it and reach the same server.
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        qputenv("PULSE_RUNTIME_PATH", dir.filePath("run").toUtf8());
        qputenv("PULSE_STATE_PATH", dir.filePath("state").toUtf8());
    }
    void TearDown() override
    {
        // The stream processes go before the server they are connected to.
        for (QProcess* stream : streams) {
            stream->kill();
            testsupport::Ended(*stream, 3000);
            delete stream;
        }
        StopServer();
    }
    static bool ServerInstalled()
    {
        return !QStandardPaths::findExecutable("pulseaudio").isEmpty() &&
               !QStandardPaths::findExecutable("pacat").isEmpty();
    }
    // Writes a start-up script, runs the server from it and returns true once pactl gets an
    // answer. The null source matters: a null sink brings a monitor source of its own, and with
    // that as the default the watcher would report no microphone.
    bool StartServer()
    {
        const QString program = QStandardPaths::findExecutable("pulseaudio");
        QFile script(dir.filePath("server.pa"));
        script.open(QIODevice::WriteOnly);
        script.write("load-module module-native-protocol-unix socket=\"" + QFile::encodeName(socket) +
                     "\" auth-anonymous=1\n"
                     "load-module module-null-sink sink_name=tavlo_speakers\n"
                     "load-module module-null-source source_name=tavlo_mic\n"
                     "set-default-sink tavlo_speakers\nset-default-source tavlo_mic\n");
        script.close();
        server.setProgram(program);
        // With -n the machine's default script is not loaded, so the two null devices are the ones
        // the script names. Staying in the foreground makes the QProcess the server itself, which
        // StopServer can then kill; the idle time of -1 keeps it running while no client is
        // connected.
        server.setArguments({"-n", "-F", script.fileName(), "--daemonize=no", "--exit-idle-time=-1",
                             "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path());
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start();
        EXPECT_TRUE(server.waitForStarted(testsupport::Patience(5000)));
        // A started process may not listen on its socket yet, so readiness is judged by a request
        // that succeeds.
        return testsupport::WaitFor([&] { return Pactl({"info"}) == 0; }, 10000);
    }
    void StopServer()
    {
        // A test may already have stopped the server itself; TearDown's call then does nothing.
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            testsupport::Ended(server, 5000);
        }
    }
    // Returns pactl's exit code, 0 for success, or -1 when it hung and had to be killed, so a
    // caller comparing with 0 treats a hang as a failure.
    int Pactl(const QStringList& args)
    {
        QProcess pactl;
        pactl.start("pactl", args);
        if (!testsupport::Ended(pactl, 5000)) {
            pactl.kill();
            testsupport::Ended(pactl, 1000);
            return -1;
        }
        return pactl.exitCode();
    }
    // A stream of silence as if played by binary with process id pid.
    void Stream(const QString& binary, quint32 pid)
    {
        auto* stream = new QProcess;
        stream->setProgram("pacat");
        stream->setArguments({"--property=application.process.binary=" + binary,
                              "--property=application.process.id=" + QString::number(pid)});
        // An endless input, so the stream lasts until TearDown kills it.
        stream->setStandardInputFile("/dev/zero");
        stream->start();
        // This proves only that pacat runs. Its stream reaches the server some time later, which
        // is why the tests poll the session count before using it.
        ASSERT_TRUE(stream->waitForStarted(testsupport::Patience(5000)));
        streams.append(stream);
    }
    // Counts list items and not processes: two streams of process 4242 give 2.
    int CountOf(CAudioManager& sessions, quint32 pid)
    {
        QList<AudioSessionProcess> list;
        sessions.getSessionNameList(list);
        int n = 0;
        for (const AudioSessionProcess& item : list) {
            n += item.processId == pid ? 1 : 0;
        }
        return n;
    }
    float Volume(CAudioManager& sessions, quint32 pid)
    {
        // An impossible volume to begin with: GetSessionVolume leaves its argument alone when it
        // finds no stream, so a missing one shows up as -1 in the comparison.
        float volume = -1;
        sessions.GetSessionVolume(pid, volume);
        return volume;
    }

    // Declared first and so destroyed last, after the server's QProcess that works inside the
    // directory.
    QTemporaryDir dir;
    QString socket;
    QProcess server;
    QList<QProcess*> streams;
};

// Skipped without pulseaudio on this machine; one that is there and does
// not answer fails the test.
#define NEED_SERVER()                                                                                        \
    if (!ServerInstalled()) {                                                                                \
        GTEST_SKIP()                                                                                         \
            << "no pulseaudio and pacat on this machine (Debian \"pulseaudio\" is a test dependency)";       \
    }                                                                                                        \
    ASSERT_TRUE(StartServer()) << "pulseaudio does not answer on " << socket.toStdString()

// Starts no server, so the socket path leads nowhere, and the test runs on machines without
// pulseaudio too.
TEST_F(SoundServer, WithoutAServerEverythingIsInertAndSays)
{
    InOutDeviceManager watcher;
    // Active() is false both before and after a failed attempt; only Settled() tells that the
    // attempt is over and the next check means something.
    ASSERT_TRUE(testsupport::WaitFor([&] { return watcher.Settled(); }, 10000));
    EXPECT_FALSE(watcher.Active());
    QString mic = "before";
    QString speaker = "before";
    watcher.OnGetSystemDeviceInfo(mic, speaker);
    EXPECT_EQ(mic, "before");
    EXPECT_EQ(speaker, "before");
    CAudioManager sessions;
    EXPECT_FALSE(sessions.Init());
    QList<AudioSessionProcess> list;
    EXPECT_EQ(sessions.getSessionNameList(list), CAudioManager::kInvalidArg);
    // A value no default would produce, so the later comparison shows that the failed call left it
    // untouched.
    float volume = 0.25f;
    EXPECT_EQ(sessions.GetSessionVolume(1, volume), CAudioManager::kInvalidArg);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    EXPECT_EQ(sessions.GetSessionCount(), -1);
}

TEST_F(SoundServer, WatcherAcknowledgesEventsAndGoesInertWhenTheServerGoes)
{
    NEED_SERVER();
    InOutDeviceManager watcher;
    ASSERT_TRUE(testsupport::WaitFor([&] { return watcher.Active(); }, 10000));
    QString mic;
    QString speaker;
    watcher.OnGetSystemDeviceInfo(mic, speaker);
    EXPECT_EQ(mic, "tavlo_mic");
    EXPECT_EQ(speaker, "tavlo_speakers");
    // A device plugged in: acknowledged, nothing else.
    const int before = watcher.EventsSeen();
    // The new sink raises an event covered by the watcher's subscription, but the default sink
    // stays the same.
    ASSERT_EQ(Pactl({"load-module", "module-null-sink", "sink_name=headset"}), 0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return watcher.EventsSeen() > before; }, 5000));
    // Emptied so that the name compared below must come from the second query and not from the
    // first.
    speaker.clear();
    watcher.OnGetSystemDeviceInfo(mic, speaker);
    EXPECT_EQ(speaker, "tavlo_speakers");

    StopServer();
    // The killed server closes the connection; the lost handler then clears the flag on the loop
    // thread, hence the polling.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !watcher.Active(); }, 5000));
    mic = "kept";
    watcher.OnGetSystemDeviceInfo(mic, speaker);
    EXPECT_EQ(mic, "kept");
}

// A sound server that takes the connection and never answers: the main
// window's watcher is made without holding the GUI thread, and ends inert.
TEST_F(SoundServer, AServerThatNeverAnswersHoldsNotTheWatchersMaker)
{
    QLocalServer silent;
    // Listens on the very path the client library connects to. The connection is taken but no
    // protocol reply follows, so the session has to run into its own timeout.
    ASSERT_TRUE(silent.listen(socket));
    testsupport::GuiPulse pulse;
    QElapsedTimer making;
    making.start();
    InOutDeviceManager watcher;
    // Far below the 3000 ms a session waits by default, so a connection made inside the
    // constructor would fail here.
    EXPECT_LT(making.elapsed(), 100);
    ASSERT_TRUE(testsupport::WaitFor([&] { return silent.hasPendingConnections(); }, 5000));
    ASSERT_TRUE(testsupport::WaitFor([&] { return watcher.Settled(); }, 10000));
    EXPECT_FALSE(watcher.Active());
    QString mic = "kept";
    QString speaker = "kept";
    watcher.OnGetSystemDeviceInfo(mic, speaker);
    EXPECT_EQ(mic, "kept");
    // Measured over the whole attempt, so it also catches a stall of this thread after the
    // constructor has returned.
    EXPECT_LT(pulse.LongestGapMs(), 300);
}

TEST_F(SoundServer, SessionsListVolumesAndMute)
{
    NEED_SERVER();
    Stream("QZCefSubProcess", 4242);
    Stream("QZCefSubProcess", 4242);
    // A name of 300 characters, to be cut to the 259 checked below.
    Stream(QString(300, QChar('n')), 5151);
    CAudioManager sessions;
    // Streams appear in their own time, so Init is repeated until all three are there. The comma
    // expression calls it and yields false, which makes the next poll count again.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return sessions.GetSessionCount() == 3 || (sessions.Init(), false); }, 10000));
    QList<AudioSessionProcess> list;
    ASSERT_EQ(sessions.getSessionNameList(list), CAudioManager::kOk);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(CountOf(sessions, 4242), 2) << "two streams of one process: two items";
    for (const AudioSessionProcess& item : list) {
        if (item.processId == 5151) {
            EXPECT_EQ(item.exeName.size(), 259);
        } else {
            EXPECT_EQ(item.exeName, "QZCefSubProcess");
        }
    }
    EXPECT_NEAR(Volume(sessions, 4242), 1.0f, 1e-3);
    // Two streams share this process id; setting and reading both go to the process's first
    // stream, so the value read back is the one just set.
    EXPECT_EQ(sessions.SetSessionVolume(4242, 0.5f), CAudioManager::kOk);
    EXPECT_NEAR(Volume(sessions, 4242), 0.5f, 1e-3);
    // Starts as the opposite of the expected answer, so a call that wrote nothing would be
    // noticed.
    bool mute = true;
    EXPECT_EQ(sessions.GetSessionMute(4242, mute), CAudioManager::kOk);
    EXPECT_FALSE(mute);
    EXPECT_EQ(sessions.SetSessionMute(4242, true), CAudioManager::kOk);
    sessions.GetSessionMute(4242, mute);
    EXPECT_TRUE(mute);
    // No stream of that process: the volume stays, the status is the list's.
    float volume = 0.25f;
    EXPECT_EQ(sessions.GetSessionVolume(999999, volume), CAudioManager::kOk);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    sessions.Release();
    // Releasing twice must be tolerated.
    sessions.Release();
}

class Keeper : public SoundServer
{
protected:
    // One round, as the timer's tick would run it.
    void Round(VolumeSynthesizerManager& keeper)
    {
        // Read before the tick, since a quick round could otherwise be over before the count is
        // taken and the wait would never end in success.
        const int done = keeper.RoundsDone();
        // The slot is private, so it is called by name through the meta-object. Caller and keeper
        // share a thread, which makes it a direct call that has set the wake flag on return.
        QMetaObject::invokeMethod(&keeper, "SlotsTimerOut");
        ASSERT_TRUE(testsupport::WaitFor([&] { return keeper.RoundsDone() > done; }, 5000));
    }
};

TEST_F(Keeper, RaisesAReducedBrowserStreamOnly)
{
    NEED_SERVER();
    Stream("QZCefSubProcess", 4242);
    Stream("qzcefsubprocess", 4343);
    CAudioManager probe;
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return probe.GetSessionCount() == 2 || (probe.Init(), false); }, 10000));
    probe.SetSessionVolume(4242, 0.5f);
    probe.SetSessionVolume(4343, 0.5f);
    VolumeSynthesizerManager keeper;
    // An hour between ticks, so the rounds in this test are the ones it asks for.
    keeper.SetInterval(3600 * 1000);
    keeper.Start();
    // The system volume is the sound server's answer, which comes on its own
    // thread: a keeper raises nothing while the volume is not known.
    ASSERT_TRUE(testsupport::WaitFor([] { return SystemVolume::Instance()->Percent() > 0; }, 10000));
    Round(keeper);
    EXPECT_NEAR(Volume(probe, 4242), 1.0f, 1e-3);
    EXPECT_NEAR(Volume(probe, 4343), 0.5f, 1e-3) << "another letter case is another program";

    // A round raises volumes above zero only, so 0.0 must survive it.
    probe.SetSessionVolume(4242, 0.0f);
    Round(keeper);
    EXPECT_NEAR(Volume(probe, 4242), 0.0f, 1e-3) << "a stream turned down to nothing is left alone";

    // Back to a volume the first round did raise, so the sink's zero volume is what must hold the
    // keeper back this time.
    probe.SetSessionVolume(4242, 0.5f);
    ASSERT_EQ(Pactl({"set-sink-volume", "tavlo_speakers", "0"}), 0);
    // The keeper reads the volume the sound server's event brought, which
    // may come after pactl's answer.
    ASSERT_TRUE(testsupport::WaitFor([] { return SystemVolume::Instance()->Percent() == 0; }, 10000));
    Round(keeper);
    EXPECT_NEAR(Volume(probe, 4242), 0.5f, 1e-3) << "system volume 0: nothing changes";
    keeper.Stop();
}

TEST_F(Keeper, StopDuringARoundReturnsAtOnceAndTheWorkerEndsAfterIt)
{
    // Shared with the workers, which may outlive a keeper.
    struct Gate
    {
        std::mutex lock;
        std::condition_variable released;
        bool release = false;
        std::atomic<int> rounds{0};
        // The flag is set under the lock so a worker about to wait cannot miss it. It stays set,
        // so later rounds pass the gate without stopping.
        void Open()
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                release = true;
            }
            released.notify_all();
        }
    };
    // Makes a round hook that counts its entry and then blocks until the gate opens. The hook owns
    // a share of the gate, because a detached worker may still be in it when the test has let go.
    const auto holdAt = [](std::shared_ptr<Gate> gate) {
        return [gate] {
            ++gate->rounds;
            std::unique_lock<std::mutex> guard(gate->lock);
            gate->released.wait(guard, [&] { return gate->release; });
        };
    };
    auto gate = std::make_shared<Gate>();
    auto keeper = std::make_unique<VolumeSynthesizerManager>();
    keeper->SetInterval(3600 * 1000);
    keeper->SetRoundHook(holdAt(gate));
    keeper->Start();
    QMetaObject::invokeMethod(keeper.get(), "SlotsTimerOut");
    // The stop must fall inside a round; without this wait it could reach the worker first, and no
    // round would run at all.
    ASSERT_TRUE(testsupport::WaitFor([&] { return gate->rounds.load() == 1; }, 5000));
    // A tick and the stop while the round still runs: neither waits for it.
    QElapsedTimer clock;
    clock.start();
    // Leaves a wake pending behind the round in progress. The worker finds stopped set when it
    // looks again and drops that wake, so both counts below stay at 1.
    QMetaObject::invokeMethod(keeper.get(), "SlotsTimerOut");
    keeper->Stop();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(keeper->Running());
    // Running() tells of the request to stop, WorkerAlive() of the thread: the round is still held
    // at the gate here.
    EXPECT_TRUE(keeper->WorkerAlive());
    gate->Open();
    EXPECT_TRUE(testsupport::WaitFor([&] { return !keeper->WorkerAlive(); }, 5000));
    EXPECT_EQ(keeper->RoundsDone(), 1);
    EXPECT_EQ(gate->rounds.load(), 1) << "no round after the stop";

    // A keeper gone while its worker is in a round: no wait either.
    auto second = std::make_unique<VolumeSynthesizerManager>();
    // A gate of its own, as the first one is open and would hold nothing.
    auto secondGate = std::make_shared<Gate>();
    second->SetInterval(3600 * 1000);
    second->SetRoundHook(holdAt(secondGate));
    second->Start();
    QMetaObject::invokeMethod(second.get(), "SlotsTimerOut");
    ASSERT_TRUE(testsupport::WaitFor([&] { return secondGate->rounds.load() == 1; }, 5000));
    clock.restart();
    // The destructor calls Stop and drops its share of the state; the worker blocked in the hook
    // keeps the state alive with its own.
    second.reset();
    EXPECT_LT(clock.elapsed(), 1000);
    // Lets the detached worker leave its round and end, although its keeper is already gone.
    secondGate->Open();
}

} // namespace
