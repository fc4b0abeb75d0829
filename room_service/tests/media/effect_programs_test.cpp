// The input object's links to the two effect programs, with our own fake
// QZVideoEffectApp and QZBeautyProcessor (helpers/programs, built into
// "fake_QZEffect" beside the tests) started through the object's own start path
// as separate processes: the server inverts the luma of the frames it gets,
// the beauty processor stamps its mark bar into them.

#include "MediaThreadRegistry.h"
#include "avrt/AVObjects.h"
#include "beauty/BeautyShm.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "effect_block/EffectShm.h"
#include "helpers/RoomLog.h"
#include "helpers/RoomTestRecords.h"
#include "helpers/StrategyRecordingEventLog.h"
#include "korbo/MarkBar.h"
#include "media/AVRTHostObject.h"
#include "media/ChildPidFile.h"
#include "media/ClientCommunicator.h"
#include "media/QZRoomInputAVData.h"
#include "svc/SVCManager.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"
#include "utils/DiskQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <boost/interprocess/shared_memory_object.hpp>
#include <csignal>
#include <gtest/gtest.h>
#include <numeric>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// The effect programs start several times slower under the checkers: each
// wait takes it through testsupport::Patience.
constexpr int kWaitMs = 15000;

class SignedIn : public IQZUserSource
{
public:
    quint64 GetCurrentUserID() const override { return 1001; }
    const IQZUser* GetQZUser() const override { return &user; }
    FakeUser user;
};

std::vector<std::uint8_t> Frame(int width, int height, std::uint8_t seed = 7)
{
    std::vector<std::uint8_t> frame(std::size_t(width) * height * 3 / 2);
    std::iota(frame.begin(), frame.end(), seed);
    return frame;
}

std::vector<std::uint8_t> LumaInverted(std::vector<std::uint8_t> frame, int width, int height)
{
    for (int i = 0; i < width * height; ++i) {
        frame[std::size_t(i)] = std::uint8_t(255 - frame[std::size_t(i)]);
    }
    return frame;
}

std::vector<std::uint8_t> MarkStamped(std::vector<std::uint8_t> frame, int width, int height)
{
    QZ::Media::DrawMarkBar(frame.data(), width, width, height);
    return frame;
}

// The process's state letter, 0 when it is gone.
char ProcessState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 ? text.at(close + 2) : 0;
}

// Alive and not a zombie.
bool RunsUnended(qint64 pid)
{
    const char state = ProcessState(pid);
    return state != 0 && state != 'Z';
}

// This process's children still running the program (zombies are ended).
int ChildrenRunning(const QString& program)
{
    int running = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !RunsUnended(pid)) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == ::getpid() &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
                QFileInfo(program).canonicalFilePath()) {
            ++running;
        }
    }
    return running;
}

bool Contains(const QStringList& lines, const QString& part)
{
    for (const QString& line : lines) {
        if (line.contains(part)) {
            return true;
        }
    }
    return false;
}

class EffectProgramsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EffectShm::SetNameSuffix(m_suffix);
        EffectShm::SetProgramFolder(QStringLiteral(FAKE_EFFECT_FOLDER));
        qputenv("TAVLO_SHM_SUFFIX", QByteArray::fromStdString(m_suffix));
        // The façade installs its own event log when it is made: the
        // recorder goes in after it.
        SVCManager::GetInstance();
        ClassEventLog::Install(m_events);
        DataProvider::GetInstance()->SetUserSource(&m_signedIn);
        MediaThreadRegistry::GetInstance().CreateThread(m_course.GetCourseKey());
        m_background = AppPaths::UserDataDir() + QStringLiteral("/background.jpg");
        AppPaths::EnsureDir(AppPaths::UserDataDir());
        QFile file(m_background);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really a picture");
    }
    void TearDown() override
    {
        m_object.Reset();
        ClassEventLog::Install(nullptr);
        DataProvider::GetInstance()->SetUserSource(nullptr);
        MediaThreadRegistry::GetInstance().ReleaseThread(m_course.GetCourseKey());
        EffectShm::SetProgramFolder(QString());
        BeautyShmChannel::Remove(m_suffix);
        for (const char* name : {EffectShm::kClientToServer, EffectShm::kServerToClient}) {
            boost::interprocess::shared_memory_object::remove(EffectShm::BlockName(name).c_str());
        }
    }
    CQZRoomInputAVData* MakeObject()
    {
        CQZRoomInputAVData* made = nullptr;
        EXPECT_TRUE(com::Succeeded(CQZRoomInputAVData::Create(&made)));
        m_object = com::ComPtr<IServiceQZRoomInputAVData>::Adopt(made);
        return made;
    }
    // Hands frames of the pattern until one comes back as expected.
    bool FrameComesBack(CQZRoomInputAVData* object, int width, int height,
                        const std::vector<std::uint8_t>& expected)
    {
        return QTest::qWaitFor(
            [&] {
                auto frame = Frame(width, height);
                object->OnAvInputData(frame.data(), width, height, width);
                return frame == expected;
            },
            testsupport::Patience(kWaitMs));
    }
    // The server stopped outside its block makes no new picture: each
    // frame still leaves as its last one (the picture a frame took goes
    // out with it; the next one is the server's block's).
    void FramesKeepTheLastPictureWhileTheServerRests(CQZRoomInputAVData* object,
                                                     const std::vector<std::uint8_t>& expected)
    {
        ASSERT_TRUE(FrameComesBack(object, 640, 480, expected));
        const pid_t server = pid_t(object->EffectServerPid());
        DualSharedMemory blocks;
        std::string error;
        ASSERT_TRUE(blocks.Open(&error)) << error;
        EffectShm::BlockLock* lock = EffectShm::Lock(blocks.ServerToClient());
        const bool resting = QTest::qWaitFor(
            [&] {
                ::kill(server, SIGSTOP);
                if (!QTest::qWaitFor([&] { return ProcessState(server) == 'T'; },
                                     testsupport::Patience(1000))) {
                    return false;
                }
                if (lock->try_lock()) {
                    lock->unlock();
                    return true;
                }
                ::kill(server, SIGCONT);
                return false;
            },
            testsupport::Patience(kWaitMs));
        ASSERT_TRUE(resting);
        for (int i = 0; i < 12; ++i) {
            auto frame = Frame(640, 480);
            object->OnAvInputData(frame.data(), 640, 480, 640);
            EXPECT_EQ(expected, frame) << "frame " << i << " while the server rests";
        }
        ::kill(server, SIGCONT);
        EXPECT_TRUE(FrameComesBack(object, 640, 480, expected));
    }
    std::vector<int> Actions(int event) const
    {
        std::vector<int> actions;
        for (const auto& e : m_events->entries()) {
            if (e.event == event) {
                actions.push_back(e.action);
            }
        }
        return actions;
    }

    const std::string m_suffix = "-e" + std::to_string(::getpid());
    std::shared_ptr<StrategyRecordingEventLog> m_events = std::make_shared<StrategyRecordingEventLog>(1001);
    SignedIn m_signedIn;
    FakeCourse m_course{1, 6202};
    QString m_background;
    com::ComPtr<IServiceQZRoomInputAVData> m_object;
};

} // namespace

TEST_F(EffectProgramsTest, EffectServerProcessesCameraFramesOfItsSizeUntilItEnds)
{
    RoomLog log;
    CQZRoomInputAVData* object = MakeObject();
    ASSERT_EQ(com::S_OK, object->InitInputAVData(&m_course));
    ASSERT_EQ(com::S_OK, object->UpdateVirtualBackground(m_background.toStdString()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return object->EffectChannelReady(); }, testsupport::Patience(kWaitMs)));
    EXPECT_GT(object->EffectServerPid(), 0);
    ASSERT_TRUE(diskqueue::Drain(testsupport::Patience(kWaitMs)));
    EXPECT_TRUE(QFile::exists(ChildPidFile::Path(QStringLiteral("QZVideoEffectApp"))));

    // From the fifth frame on the server's picture replaces the camera's.
    EXPECT_TRUE(FrameComesBack(object, 640, 480, LumaInverted(Frame(640, 480), 640, 480)));
    // A frame of another size is neither sent nor overwritten.
    auto small = Frame(320, 240);
    object->OnAvInputData(small.data(), 320, 240, 320);
    EXPECT_EQ(Frame(320, 240), small);

    // The server ends: the channel is no longer used, frames pass as they are.
    ASSERT_EQ(0, ::kill(pid_t(object->EffectServerPid()), SIGKILL));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !object->EffectChannelReady(); }, testsupport::Patience(kWaitMs)));
    auto after = Frame(640, 480);
    object->OnAvInputData(after.data(), 640, 480, 640);
    EXPECT_EQ(Frame(640, 480), after);
    const QStringList lines = log.Since();
    EXPECT_TRUE(Contains(lines, QStringLiteral("Process arg path: ") + m_background));
    EXPECT_TRUE(Contains(lines, QStringLiteral("Shared memory opened, S2C listener thread started")));
    EXPECT_TRUE(Contains(lines, QStringLiteral("Process failed to start or crashed.")));

    object->UninitInputAVData();
    ASSERT_TRUE(diskqueue::Drain(testsupport::Patience(kWaitMs)));
    EXPECT_FALSE(QFile::exists(ChildPidFile::Path(QStringLiteral("QZVideoEffectApp"))));
}

TEST_F(EffectProgramsTest, NoPictureEndsTheServerInsteadOfStartingItWithTheDefault)
{
    CQZRoomInputAVData* object = MakeObject();
    ASSERT_EQ(com::S_OK, object->UpdateVirtualBackground(m_background.toStdString()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return object->EffectChannelReady(); }, testsupport::Patience(kWaitMs)));
    const qint64 pid = object->EffectServerPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(com::S_OK, object->UpdateVirtualBackground(std::string()));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return object->EffectServerPid() == 0; }, testsupport::Patience(kWaitMs)));
    EXPECT_FALSE(object->EffectChannelReady());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !RunsUnended(pid); }, testsupport::Patience(kWaitMs)));
    auto frame = Frame(640, 480);
    object->OnAvInputData(frame.data(), 640, 480, 640);
    EXPECT_EQ(Frame(640, 480), frame);
}

TEST_F(EffectProgramsTest, TheServerStartsWithTheObjectOnlyWhenItsSwitchIsOne)
{
    DataProvider::GetInstance()->SetVirBkIniKey(QStringLiteral("bk1001"));
    IniManager::SetSubConfigIniValue(QStringLiteral("/VideoEffect/bk1001"), m_background);
    for (const char* value : {"true", "1"}) {
        IniManager::SetSubConfigIniValue(QStringLiteral("/VideoEffect/OpenVideoEffect"),
                                         QString::fromLatin1(value));
        CQZRoomInputAVData* object = MakeObject();
        if (QLatin1String(value) == QLatin1String("1")) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return object->EffectServerPid() > 0; },
                                        testsupport::Patience(kWaitMs)));
            EXPECT_TRUE(QTest::qWaitFor([&] { return object->EffectChannelReady(); },
                                        testsupport::Patience(kWaitMs)));
        } else {
            EXPECT_EQ(0, object->EffectServerPid()) << value;
        }
        m_object.Reset();
    }
    DataProvider::GetInstance()->SetVirBkIniKey(QString());
}

// A server that runs and never answers: the calls that switch the effect
// on and off return at once, the caller's loop keeps turning, the channel
// never counts as ready and the switch-off still ends the server.
TEST_F(EffectProgramsTest, AServerThatHangsHoldsNotTheCaller)
{
    RoomLog log;
    // Only the server of this test: none starts with the object.
    IniManager::SetSubConfigIniValue(QStringLiteral("/VideoEffect/OpenVideoEffect"), QStringLiteral("0"));
    CQZRoomInputAVData* object = MakeObject();
    testsupport::GuiPulse pulse;
    qputenv("TAVLO_FAKE_STALL", "1");
    ASSERT_EQ(com::S_OK, object->UpdateVirtualBackground(m_background.toStdString()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return object->EffectServerPid() > 0; }, testsupport::Patience(kWaitMs)));
    const qint64 pid = object->EffectServerPid();
    qunsetenv("TAVLO_FAKE_STALL");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Contains(log.Since(), QStringLiteral("openSharedMemory failed.")); },
                        testsupport::Patience(kWaitMs)));
    EXPECT_FALSE(object->EffectChannelReady());
    ASSERT_EQ(com::S_OK, object->UpdateVirtualBackground(std::string()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return object->EffectServerPid() == 0 && !RunsUnended(pid); },
                                testsupport::Patience(kWaitMs)));
    EXPECT_LT(pulse.LongestGapMs(), 300);
    EXPECT_GT(pulse.Beats(), 10);
}

TEST_F(EffectProgramsTest, NoServerWithoutItsPictureOrItsProgram)
{
    RoomLog log;
    CQZRoomInputAVData* object = MakeObject();
    object->UpdateVirtualBackground("/nonexistent/background.jpg");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Contains(log.Since(), QStringLiteral("back file path not exit.")); },
                        testsupport::Patience(kWaitMs)));
    EXPECT_EQ(0, object->EffectServerPid());

    // A server that ends at once: its code and outputs are logged.
    qputenv("TAVLO_FAKE_EXIT", "7");
    object->UpdateVirtualBackground(m_background.toStdString());
    // The lines come one by one: wait for every one of them, not the first.
    const QStringList ended = {QStringLiteral("Process start with exit code: 7"),
                               QStringLiteral("Standard Output: exiting early"),
                               QStringLiteral("Standard Error: no effect engine")};
    auto allOf = [&](const QStringList& wanted) {
        const QStringList lines = log.Since();
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](const QString& w) { return Contains(lines, w); });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return allOf(ended); }, testsupport::Patience(kWaitMs)))
        << log.Since().join('\n').toStdString();
    qunsetenv("TAVLO_FAKE_EXIT");
    EXPECT_FALSE(object->EffectChannelReady());

    QTemporaryDir empty;
    EffectShm::SetProgramFolder(empty.path());
    log.Mark();
    object->UpdateVirtualBackground(m_background.toStdString());
    const QStringList failed = {QStringLiteral("Process failed to start: ") + empty.path(),
                                QStringLiteral("Process failed to start or crashed.")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return allOf(failed); }, testsupport::Patience(kWaitMs)))
        << log.Since().join('\n').toStdString();
    EXPECT_EQ(0, object->EffectServerPid());
    EXPECT_FALSE(object->EffectChannelReady());
}

TEST_F(EffectProgramsTest, ALeftoverServerIsEndedByItsPidAndAForeignPidIsSpared)
{
    const QString program = QStringLiteral(FAKE_EFFECT_FOLDER "/QZVideoEffectApp");
    QProcess leftover;
    leftover.start(program, {QStringLiteral("log"), m_background});
    ASSERT_TRUE(leftover.waitForStarted(testsupport::Patience(30000)));
    ASSERT_TRUE(ChildPidFile::Write(QStringLiteral("QZVideoEffectApp"), leftover.processId(), program));
    QProcess foreign;
    foreign.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(foreign.waitForStarted(testsupport::Patience(30000)));
    // A voxmill record whose pid runs another program.
    ASSERT_TRUE(ChildPidFile::Write(QStringLiteral("voxmill"), foreign.processId(), program));

    // The object's making waits for neither: they are ended on the programs'
    // thread.
    MakeObject();
    EXPECT_TRUE(testsupport::Ended(leftover, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return diskqueue::Drain(100) && !QFile::exists(ChildPidFile::Path(QStringLiteral("voxmill"))); },
        testsupport::Patience(kWaitMs)));
    EXPECT_TRUE(RunsUnended(foreign.processId()));
    foreign.kill();
    testsupport::Ended(foreign, 30000);
}

TEST_F(EffectProgramsTest, BeautyProcessorExchangesTeacherFramesAndItsCrashIsRecorded)
{
    m_signedIn.user.userType = 1;
    IniManager::SetSubConfigIniValue(QStringLiteral("/BeautyConfig/type"), QStringLiteral("2"));
    CQZRoomInputAVData* object = MakeObject();
    ASSERT_EQ(com::S_OK, object->InitInputAVData(&m_course));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return object->BeautyProcessorRunning(); }, testsupport::Patience(kWaitMs)));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Actions(72) == std::vector<int>({3}); }, testsupport::Patience(kWaitMs)))
        << "the processor's start";

    EXPECT_TRUE(FrameComesBack(object, 640, 480, MarkStamped(Frame(640, 480), 640, 480)));
    // Another size does not cross, but is counted.
    const std::uint64_t sent = object->BeautyFrameId();
    auto large = Frame(1280, 720);
    object->OnAvInputData(large.data(), 1280, 720, 1280);
    EXPECT_EQ(Frame(1280, 720), large);
    EXPECT_EQ(sent + 1, object->BeautyFrameId());

    ASSERT_EQ(0, ::kill(pid_t(object->BeautyProcessorPid()), SIGSEGV));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Actions(80).empty(); }, testsupport::Patience(kWaitMs)));
    EXPECT_EQ(std::vector<int>({1}), Actions(80));
    EXPECT_FALSE(object->BeautyProcessorRunning());
    auto after = Frame(640, 480);
    object->OnAvInputData(after.data(), 640, 480, 640);
    EXPECT_EQ(Frame(640, 480), after) << "no exchange with a processor that ended";
    object->UninitInputAVData();
}

// Both programs at once: the server works on the processor's picture, and
// the camera frame leaves as the server's picture of it, also while the
// server makes no new one.
TEST_F(EffectProgramsTest, WithBothProgramsTheServerWorksOnTheProcessorsPicture)
{
    m_signedIn.user.userType = 1;
    IniManager::SetSubConfigIniValue(QStringLiteral("/BeautyConfig/type"), QStringLiteral("2"));
    CQZRoomInputAVData* object = MakeObject();
    ASSERT_EQ(com::S_OK, object->InitInputAVData(&m_course));
    object->startVideoEffectProcess(m_background);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return object->BeautyProcessorRunning() && object->EffectChannelReady(); },
                        testsupport::Patience(kWaitMs)));
    FramesKeepTheLastPictureWhileTheServerRests(
        object, LumaInverted(MarkStamped(Frame(640, 480), 640, 480), 640, 480));
    object->freeVideoEffectProcess();
    // The server gone, the processor's picture leaves.
    EXPECT_TRUE(FrameComesBack(object, 640, 480, MarkStamped(Frame(640, 480), 640, 480)));
    object->UninitInputAVData();
}

// The server alone: its last picture comes from its block once the copy
// the listener took went out with a frame.
TEST_F(EffectProgramsTest, FramesKeepTheServersLastPictureWhileItMakesNone)
{
    CQZRoomInputAVData* object = MakeObject();
    ASSERT_EQ(com::S_OK, object->InitInputAVData(&m_course));
    object->startVideoEffectProcess(m_background);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return object->EffectChannelReady(); }, testsupport::Patience(kWaitMs)));
    FramesKeepTheLastPictureWhileTheServerRests(object, LumaInverted(Frame(640, 480), 640, 480));
    object->UninitInputAVData();
}

// An earlier run, ended by a kill, left a processed frame of its own class
// in the processor's block and the camera block's lock taken: neither may
// reach this class's camera.
TEST_F(EffectProgramsTest, AFrameAndALockLeftByAnEarlierRunDoNotCarryOver)
{
    {
        BeautyShmChannel earlier(BeautyShmChannel::Side::Processor, m_suffix);
        QString error;
        ASSERT_TRUE(earlier.Open(&error)) << error.toStdString();
        ASSERT_TRUE(earlier.WriteFrame(Frame(640, 480, 99), 119));
    }
    // The lock's holder is killed inside it.
    const std::string lock = BeautyShm::SegmentName(BeautyShm::kCaptureToProcessor, m_suffix) + "Mutex";
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        BeautyShm::SharedLock taken;
        ::_exit(taken.Open(lock, nullptr) && taken.Lock(1000) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(holder, ::waitpid(holder, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    m_signedIn.user.userType = 1;
    IniManager::SetSubConfigIniValue(QStringLiteral("/BeautyConfig/type"), QStringLiteral("2"));
    CQZRoomInputAVData* object = MakeObject();
    ASSERT_EQ(com::S_OK, object->InitInputAVData(&m_course));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return object->BeautyProcessorRunning(); }, testsupport::Patience(kWaitMs)));
    auto first = Frame(640, 480);
    object->OnAvInputData(first.data(), 640, 480, 640);
    object->OnAvInputData(first.data(), 640, 480, 640);
    EXPECT_NE(Frame(640, 480, 99), first) << "the earlier class's picture";
    EXPECT_TRUE(FrameComesBack(object, 640, 480, MarkStamped(Frame(640, 480), 640, 480)));
    object->UninitInputAVData();
}

// Leaving the class releases the camera input on the window's thread: it
// waits for neither program, even while the programs' thread is busy with
// restarts (each waits a second for the server's early exit), and both
// programs and the channel end after it.
TEST_F(EffectProgramsTest, TheInputsEndAtClassExitWaitsForNeitherProgram)
{
    m_signedIn.user.userType = 1;
    IniManager::SetSubConfigIniValue(QStringLiteral("/BeautyConfig/type"), QStringLiteral("2"));
    const QString server = QStringLiteral(FAKE_EFFECT_FOLDER "/QZVideoEffectApp");
    const QString processor = QStringLiteral(FAKE_EFFECT_FOLDER "/QZBeautyProcessor");
    CQZRoomInputAVData* object = MakeObject();
    ASSERT_EQ(com::S_OK, object->InitInputAVData(&m_course));
    ASSERT_EQ(com::S_OK, object->UpdateVirtualBackground(m_background.toStdString()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return object->BeautyProcessorRunning() && object->EffectChannelReady(); },
                        testsupport::Patience(kWaitMs)));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(com::S_OK, object->UpdateVirtualBackground(m_background.toStdString()));
    }
    QElapsedTimer leaving;
    leaving.start();
    object->UninitInputAVData();
    m_object.Reset();
    EXPECT_LT(leaving.elapsed(), 1000) << "the class exit waited for the effect programs";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ChildrenRunning(server) == 0 && ChildrenRunning(processor) == 0; },
                        testsupport::Patience(kWaitMs)))
        << ChildrenRunning(server) << " servers, " << ChildrenRunning(processor) << " processors left";
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return diskqueue::Drain(100) &&
                   !QFile::exists(ChildPidFile::Path(QStringLiteral("QZVideoEffectApp")));
        },
        testsupport::Patience(kWaitMs)));
}

// A teacher's entry starts the beauty processor while the programs' thread
// is busy restarting the server (each restart waits a second for its early
// exit): the entry, on the window's thread, does not wait for the start nor
// make the channel's blocks (their opening waits for a peer still setting
// up its lock); frames pass as the camera made them until the processor
// runs, then go through both programs.
TEST_F(EffectProgramsTest, TheProcessorsStartBehindABusyProgramsThreadDoesNotHoldTheEntry)
{
    m_signedIn.user.userType = 1;
    IniManager::SetSubConfigIniValue(QStringLiteral("/BeautyConfig/type"), QStringLiteral("2"));
    CQZRoomInputAVData* object = MakeObject();
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(com::S_OK, object->UpdateVirtualBackground(m_background.toStdString()));
    }
    QElapsedTimer entry;
    entry.start();
    ASSERT_EQ(com::S_OK, object->InitInputAVData(&m_course));
    const qint64 tookMs = entry.elapsed();
    EXPECT_LT(tookMs, 1500) << "the entry waited for the beauty processor's start";
    const QString lock =
        QStringLiteral("/dev/shm/%1Mutex")
            .arg(QString::fromStdString(BeautyShm::SegmentName(BeautyShm::kCaptureToProcessor, m_suffix)));
    EXPECT_FALSE(QFile::exists(lock)) << "the channel was opened on the window's thread";
    auto early = Frame(640, 480);
    object->OnAvInputData(early.data(), 640, 480, 640);
    EXPECT_NE(MarkStamped(Frame(640, 480), 640, 480), early) << "a frame beautified before the start";
    EXPECT_EQ(0u, object->BeautyFrameId()) << "a frame sent to a processor not yet running";

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return object->BeautyProcessorRunning() && object->EffectChannelReady(); },
                        testsupport::Patience(kWaitMs)));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Actions(72) == std::vector<int>({3}); }, testsupport::Patience(kWaitMs)))
        << "the processor's start";
    EXPECT_TRUE(
        FrameComesBack(object, 640, 480, LumaInverted(MarkStamped(Frame(640, 480), 640, 480), 640, 480)));
    object->UninitInputAVData();
}

TEST_F(EffectProgramsTest, BeautyTypeDecidesAndAProcessorThatNeverRanIsNotRecordedAsStarted)
{
    struct Row
    {
        int userType;
        const char* beautyType;
        bool programThere;
        std::vector<int> actions72;
        const char* logged;
    };
    for (const Row& row : {Row{1, "0", true, {2}, nullptr},
                           Row{1, "2", false, {}, "Beauty processor start timed out or failed"},
                           Row{0, "2", true, {}, nullptr}}) {
        RoomLog log;
        m_events = std::make_shared<StrategyRecordingEventLog>(1001);
        ClassEventLog::Install(m_events);
        m_signedIn.user.userType = row.userType;
        IniManager::SetSubConfigIniValue(QStringLiteral("/BeautyConfig/type"),
                                         QString::fromLatin1(row.beautyType));
        QTemporaryDir empty;
        EffectShm::SetProgramFolder(row.programThere ? QStringLiteral(FAKE_EFFECT_FOLDER) : empty.path());
        CQZRoomInputAVData* object = MakeObject();
        ASSERT_EQ(com::S_OK, object->InitInputAVData(&m_course));
        // The start runs on the programs' thread: its failure is logged there.
        if (row.logged != nullptr) {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return Contains(log.Since(), QString::fromLatin1(row.logged)); },
                                testsupport::Patience(kWaitMs)))
                << row.logged;
        }
        EXPECT_EQ(row.actions72, Actions(72)) << row.beautyType << " " << row.userType;
        EXPECT_EQ(0, object->BeautyProcessorPid());
        EXPECT_FALSE(object->BeautyProcessorRunning());
        if (!row.programThere) {
            EXPECT_TRUE(Contains(log.Since(), QStringLiteral("exists: 0")));
        }
        object->UninitInputAVData();
        m_object.Reset();
    }
}

TEST(ClientCommunicatorTest, OpensOnlyWholePrivateBlocksOnceAndClosesAfterItsListener)
{
    const std::string suffix = "-c" + std::to_string(::getpid());
    EffectShm::SetNameSuffix(suffix);
    const std::string c2s = EffectShm::BlockName(EffectShm::kClientToServer);
    const std::string s2c = EffectShm::BlockName(EffectShm::kServerToClient);
    std::atomic<int> received{0};
    ClientCommunicator communicator([&](std::uint8_t* block) {
        EXPECT_TRUE(EffectShm::Lock(block)->try_lock());
        block[EffectShm::kReadyAt] = 0;
        EffectShm::Lock(block)->unlock();
        ++received;
        return true;
    });
    EXPECT_FALSE(communicator.openSharedMemory()) << "no server made the blocks";

    // Too small, or readable by others: refused.
    std::shared_ptr<void> keepIn;
    std::shared_ptr<void> keepOut;
    ASSERT_NE(nullptr, EffectShm::CreateBlock(c2s, &keepIn));
    {
        namespace bip = boost::interprocess;
        bip::shared_memory_object small(bip::create_only, s2c.c_str(), bip::read_write,
                                        bip::permissions(0600));
        small.truncate(1000);
    }
    EXPECT_FALSE(communicator.openSharedMemory());
    std::uint8_t* out = EffectShm::CreateBlock(s2c, &keepOut);
    ASSERT_NE(nullptr, out);
    ::chmod(("/dev/shm/" + s2c).c_str(), 0644);
    EXPECT_FALSE(communicator.openSharedMemory());
    ::chmod(("/dev/shm/" + s2c).c_str(), 0600);

    ASSERT_TRUE(communicator.openSharedMemory());
    std::uint8_t* first = communicator.serverToClient();
    EXPECT_TRUE(communicator.openSharedMemory());
    EXPECT_EQ(first, communicator.serverToClient());
    communicator.notifyServer(QStringLiteral("CLIENT_DATA_READY")); // nobody waits: no hang

    EffectShm::Lock(out)->lock();
    out[EffectShm::kReadyAt] = 1;
    EffectShm::Lock(out)->unlock();
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.load() == 1; }, testsupport::Patience(kWaitMs)));

    communicator.closeSharedMemory();
    EXPECT_TRUE(communicator.ListenerEnded());
    EXPECT_EQ(nullptr, communicator.clientToServer());
    communicator.closeSharedMemory(); // nothing open: nothing to do
    EffectShm::SetNameSuffix(std::string());
    for (const std::string& name : {c2s, s2c}) {
        boost::interprocess::shared_memory_object::remove(name.c_str());
    }
}
