// The video effect server as the room meets it: a separate process that
// creates the two blocks, takes frames from one and puts the results in
// the other. Most cases run the server's objects over the scripted library
// (tests/ScriptedEffect.cpp), the rest the product program itself.

#include "VideoEffectServerDual.h"
#include "effect_block/EffectShm.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <boost/interprocess/shared_memory_object.hpp>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <sys/stat.h>

namespace {

// Upper limit for one wait, stretched by testsupport::Patience. The waits end as soon as their
// condition holds, so a passing case does not spend it.
constexpr int kWaitMs = 20000;
// The camera's size, and at 460800 bytes in I420 also the largest frame the server accepts.
constexpr int kW = 640;
constexpr int kH = 480;
// Numbers the Server objects of this process, so each gets block names of its own.
std::atomic<int> g_runs{0};

// Bytes count up from the seed and wrap after 255: seed 7 gives 7, 8, ... 255, 0, 1. Different
// seeds keep the frames of a case apart.
std::vector<std::uint8_t> Pattern(std::uint8_t seed)
{
    std::vector<std::uint8_t> frame(std::size_t(kW) * kH * 3 / 2);
    std::iota(frame.begin(), frame.end(), seed);
    return frame;
}

// The result expected from the scripted library: luma inverted (7 becomes 248), chroma as sent.
// Works on its own copy and inverts the luma of a 640 x 480 frame, so it does not fit other sizes.
std::vector<std::uint8_t> LumaInverted(std::vector<std::uint8_t> frame)
{
    for (std::size_t i = 0; i < std::size_t(kW) * kH; ++i) {
        frame[i] = std::uint8_t(255 - frame[i]);
    }
    return frame;
}

// Linux shows POSIX shared memory as files in this folder, so a block can be looked for without
// opening it.
bool ShmExists(const std::string& name)
{
    return QFileInfo::exists(QStringLiteral("/dev/shm/") + QString::fromStdString(name));
}

// One server process and the room's end of its blocks.
class Server
{
public:
    // Prepares names and files but starts nothing, so a case can first leave old blocks behind or
    // spoil the picture.
    explicit Server(const char* program = SCRIPTED_SERVER_PATH) : m_program(QFile::decodeName(program))
    {
        m_suffix = "-vs" + std::to_string(::getpid()) + "-" + std::to_string(++g_runs);
        // Comes before BlockName and before the blocks are opened. The suffix holds for the whole
        // process, so two Server objects must not overlap in time.
        EffectShm::SetNameSuffix(m_suffix);
        m_in = EffectShm::BlockName(EffectShm::kClientToServer);
        m_out = EffectShm::BlockName(EffectShm::kServerToClient);
        m_logPath = m_dir.filePath("server.log");
        m_background = m_dir.filePath("room.png");
        QImage room(320, 240, QImage::Format_RGB888);
        // TheProductServerReplacesTheRoomBehindTheDrawnFace looks for this colour in the corners
        // of its result.
        room.fill(QColor(30, 90, 200));
        room.save(m_background);
    }
    ~Server()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // A killed process cannot remove its own blocks, which is why their names are removed
            // below.
            m_process.kill();
            testsupport::Ended(m_process, 30000);
        }
        boost::interprocess::shared_memory_object::remove(m_in.c_str());
        boost::interprocess::shared_memory_object::remove(m_out.c_str());
        EffectShm::SetNameSuffix(std::string());
    }

    // Given no arguments it passes the log and picture paths of this object; with defaults set it
    // passes none, so the server has to choose. A failed ASSERT leaves just this function, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Start(const QString& script, QStringList arguments = {}, bool defaults = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVLO_SHM_SUFFIX"), QString::fromStdString(m_suffix));
        env.insert(QStringLiteral("TAVLO_SCRIPTED_EFFECT"), script);
        m_process.setProcessEnvironment(env);
        // The default log path is relative, so it lands in the temporary folder.
        m_process.setWorkingDirectory(m_dir.path());
        if (!defaults && arguments.isEmpty()) {
            arguments = QStringList{m_logPath, m_background};
        }
        m_process.start(m_program, arguments);
        ASSERT_TRUE(m_process.waitForStarted(testsupport::Patience(30000)));
    }
    // Started and both blocks opened by the room's side.
    void StartServing(const QString& script = QString())
    {
        ASSERT_NO_FATAL_FAILURE(Start(script));
        // This line is printed after init has made the blocks and the library is enabled, so
        // opening them next does not race with their creation.
        ASSERT_TRUE(WaitOutput("Reader thread started")) << Output().toStdString();
        std::string error;
        ASSERT_TRUE(m_blocks.Open(&error)) << error;
    }
    // Reading empties the process's pipes, so both streams are gathered in members and the whole
    // text so far is returned.
    QString Output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_output;
    }
    QString Errors()
    {
        // Called for its side effect of refreshing m_errors.
        Output();
        return m_errors;
    }
    // Searches everything printed so far, so a line from an earlier step matches at once. To wait
    // for a second occurrence, use a text that differs, such as one with the frame number.
    bool WaitOutput(const QString& text, int timeoutMs = kWaitMs)
    {
        // Without its log file the server's lines go to standard error.
        return QTest::qWaitFor([&] { return Output().contains(text) || m_errors.contains(text); },
                               testsupport::Patience(timeoutMs));
    }
    // The exit code, its negative after a crash, or -1000 when the process is still running at the
    // end of the wait.
    int Finished()
    {
        if (!testsupport::Ended(m_process, kWaitMs)) {
            return -1000;
        }
        // Fetches the last lines, printed between the previous read and the end.
        Output();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -m_process.exitCode();
    }

    std::uint8_t* In() const { return m_blocks.ClientToServer(); }
    std::uint8_t* Out() const { return m_blocks.ServerToClient(); }

    // Writes a frame as the room does, once the server took the last one.
    bool Send(const std::vector<std::uint8_t>& data, int width, int height, std::int32_t number)
    {
        bool written = false;
        (void)QTest::qWaitFor(
            [&] {
                bool abandoned = false;
                EffectShm::LockBlock(In(), std::chrono::milliseconds(2000), &abandoned);
                // A set flag means the server has not taken the previous frame; the attempt then
                // writes nothing and is repeated.
                if (In()[EffectShm::kReadyAt] == 0) {
                    EffectShm::Put32(In(), EffectShm::kWidthAt, width);
                    EffectShm::Put32(In(), EffectShm::kHeightAt, height);
                    EffectShm::Put32(In(), EffectShm::kFrameNumberAt, number);
                    // Copies the data whatever size is announced, so a case can send a width and
                    // height that do not match it.
                    std::memcpy(In() + EffectShm::kDataAt, data.data(),
                                std::min(data.size(), EffectShm::kMaxFrameBytes));
                    In()[EffectShm::kReadyAt] = 1;
                    written = true;
                }
                EffectShm::UnlockBlock(In());
                // Notifies after unlocking, so the woken reader does not find the lock still held
                // by this side.
                if (written) {
                    EffectShm::Notify(In(), EffectShm::Wake::One);
                }
                return written;
            },
            testsupport::Patience(kWaitMs));
        return written;
    }
    // True once the server has cleared the flag, which it does for accepted and refused frames
    // alike.
    bool InTaken()
    {
        return QTest::qWaitFor([&] { return In()[EffectShm::kReadyAt] == 0; },
                               testsupport::Patience(kWaitMs));
    }
    // The next frame in the server-to-client block: its number, or -1.
    std::int32_t Receive(std::vector<std::uint8_t>* data, int timeoutMs = kWaitMs)
    {
        // Doubles as the mark for "nothing yet", so frames sent in these tests need numbers of 0
        // or more.
        std::int32_t number = -1;
        (void)QTest::qWaitFor(
            [&] {
                bool abandoned = false;
                EffectShm::LockBlock(Out(), std::chrono::milliseconds(2000), &abandoned);
                if (Out()[EffectShm::kReadyAt] == 1) {
                    number = EffectShm::Get32(Out(), EffectShm::kFrameNumberAt);
                    const std::size_t size =
                        EffectShm::AcceptedFrameBytes(EffectShm::Get32(Out(), EffectShm::kWidthAt),
                                                      EffectShm::Get32(Out(), EffectShm::kHeightAt));
                    data->assign(Out() + EffectShm::kDataAt, Out() + EffectShm::kDataAt + size);
                    // Marks the result as read; without it the next Receive or OutWaiting would
                    // find the same frame again.
                    Out()[EffectShm::kReadyAt] = 0;
                }
                EffectShm::UnlockBlock(Out());
                return number >= 0;
            },
            testsupport::Patience(timeoutMs));
        return number;
    }
    // Looks once and does not wait. To prove that nothing was written, first wait for a line
    // showing that the server is done with the frame.
    bool OutWaiting() { return Out()[EffectShm::kReadyAt] != 0; }
    // Leaves the ready flag alone: the reader looks at the exit request before it looks for a
    // frame.
    void RequestExit()
    {
        bool abandoned = false;
        EffectShm::LockBlock(In(), std::chrono::milliseconds(2000), &abandoned);
        In()[EffectShm::kExitRequestAt] = 1;
        EffectShm::UnlockBlock(In());
        EffectShm::Notify(In(), EffectShm::Wake::One);
    }

    // Declared before m_process, so the folder is removed after the process object is gone.
    QTemporaryDir m_dir;
    QString m_program;
    QString m_logPath;
    QString m_background;
    std::string m_suffix;
    std::string m_in;
    std::string m_out;
    QProcess m_process;
    DualSharedMemory m_blocks;
    QString m_output;
    QString m_errors;
};

// Checks the round trip, then one size for each reason to refuse, then that the server still
// works, and last its log file.
TEST(EffectServer, FramesComeBackProcessedAndBadSizesAreRefusedWithReadyCleared)
{
    Server server;
    ASSERT_NO_FATAL_FAILURE(server.StartServing());
    ASSERT_TRUE(server.Send(Pattern(7), kW, kH, 11));
    std::vector<std::uint8_t> out;
    ASSERT_EQ(11, server.Receive(&out));
    EXPECT_EQ(LumaInverted(Pattern(7)), out);

    struct Size
    {
        int width, height;
    };
    // Zero, negative, odd and too large, in turn. Neighbouring rows must differ, because the
    // server logs a size repeated straight after itself just once.
    for (const Size& bad : {Size{0, 480}, Size{640, 0}, Size{-640, 480}, Size{639, 480}, Size{640, 481},
                            Size{1280, 720}, Size{100000, 100000}}) {
        SCOPED_TRACE(testing::Message() << bad.width << " x " << bad.height);
        ASSERT_TRUE(server.Send(Pattern(9), bad.width, bad.height, 12));
        EXPECT_TRUE(server.InTaken());
        EXPECT_TRUE(
            server.WaitOutput(QStringLiteral("refused: size %1 x %2").arg(bad.width).arg(bad.height)));
        // The refusal returns before the output block is touched, and Receive cleared its flag
        // earlier, so a set flag here would be a refused frame let through.
        EXPECT_FALSE(server.OutWaiting());
    }
    // A size within the block other than the camera's goes through.
    ASSERT_TRUE(server.Send(Pattern(3), 320, 240, 13));
    ASSERT_EQ(13, server.Receive(&out));
    const std::vector<std::uint8_t> pattern = Pattern(3);
    std::vector<std::uint8_t> small(pattern.begin(), pattern.begin() + 320 * 240 * 3 / 2);
    // The first 76800 bytes are the luma of this smaller frame; the rest must come back as sent.
    for (int i = 0; i < 320 * 240; ++i) {
        small[std::size_t(i)] = std::uint8_t(255 - small[std::size_t(i)]);
    }
    EXPECT_EQ(small, out);
    // The log file has the console's lines.
    QFile log(server.m_logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    // Checks the form of a line: date, time with milliseconds, level, then the text.
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[INFO\] Reader thread running)"))));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Using custom background image path: \"%1\"").arg(server.m_background)));
}

// Old blocks are given a wrong mode, a held lock and stale flags, each of which would show below
// if the server took them over.
TEST(EffectServer, BlocksLeftByAKilledRunAreMadeAfreshOwnerOnly)
{
    Server server;
    // A run killed mid-copy: lock taken, a frame waiting, an exit request.
    std::shared_ptr<void> keepIn;
    std::shared_ptr<void> keepOut;
    std::uint8_t* in = EffectShm::CreateBlock(server.m_in, &keepIn);
    std::uint8_t* out = EffectShm::CreateBlock(server.m_out, &keepOut);
    ASSERT_NE(nullptr, in);
    ASSERT_NE(nullptr, out);
    // A looser mode than the server's own, so finding 0600 later means the block was made anew.
    ASSERT_EQ(0, ::chmod(("/dev/shm/" + server.m_in).c_str(), 0644));
    EffectShm::Lock(in)->lock();
    in[EffectShm::kReadyAt] = 1;
    // If kept, this request would end the new server at once; the check that it is still running
    // at the end covers that.
    in[EffectShm::kExitRequestAt] = 1;
    out[EffectShm::kReadyAt] = 1;
    // Together with the ready flag this would pass for a finished frame 99.
    EffectShm::Put32(out, EffectShm::kFrameNumberAt, 99);
    keepIn.reset();
    keepOut.reset();

    ASSERT_NO_FATAL_FAILURE(server.StartServing());
    EXPECT_FALSE(server.OutWaiting());
    for (const std::string& name : {server.m_in, server.m_out}) {
        struct stat info = {};
        ASSERT_EQ(0, ::stat(("/dev/shm/" + name).c_str(), &info));
        EXPECT_EQ(0600u, info.st_mode & 0777u) << name;
    }
    ASSERT_TRUE(server.Send(Pattern(5), kW, kH, 1));
    std::vector<std::uint8_t> got;
    EXPECT_EQ(1, server.Receive(&got));
    EXPECT_EQ(LumaInverted(Pattern(5)), got);
    EXPECT_EQ(QProcess::Running, server.m_process.state());
}

// Follows the client's exit: the reader quits, releases the library and emits the signal, whose
// handler cleans up on that same thread and ends the process with 0.
TEST(EffectServer, AnExitRequestEndsItWithZeroAndItsBlocksGo)
{
    Server server;
    ASSERT_NO_FATAL_FAILURE(server.StartServing());
    server.RequestExit();
    const int code = server.Finished();
    const QString out = server.Output();
    EXPECT_EQ(0, code) << out.toStdString();
    // One line from each stage of that path. Their presence is checked, not their order.
    for (const char* line : {"Reader thread: quit signal received", "Cleaning up Video Effect SDK end",
                             "[SERVER] Received exit request from client", "Dual shared memories removed",
                             "VideoEffectServerDual::cleanup end"}) {
        EXPECT_TRUE(out.contains(QLatin1String(line))) << line;
    }
    EXPECT_FALSE(ShmExists(server.m_in));
    EXPECT_FALSE(ShmExists(server.m_out));
}

// The script makes the first three deliveries miss the server's 100 ms; the fourth comes in time.
TEST(EffectServer, ALateLibraryTimesOutThenRecoversAndLateFramesNeverReachTheRoom)
{
    Server server;
    ASSERT_NO_FATAL_FAILURE(server.StartServing(QStringLiteral("late=3")));
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(server.Send(Pattern(std::uint8_t(n)), kW, kH, n));
        // Waiting for each skip before sending the next frame makes three separate timeouts, which
        // the recovery line counts below.
        EXPECT_TRUE(server.WaitOutput(
            QStringLiteral("Frame # %1 SDK timeout, skipping frame to avoid flicker").arg(n)));
    }
    // The last late frame must really have been delivered before the output block is looked at, or
    // the check would pass too early.
    ASSERT_TRUE(server.WaitOutput(QStringLiteral("scripted: delivered 3")));
    EXPECT_FALSE(server.OutWaiting()) << "a late frame was written";
    ASSERT_TRUE(server.Send(Pattern(4), kW, kH, 4));
    std::vector<std::uint8_t> got;
    ASSERT_EQ(4, server.Receive(&got));
    EXPECT_EQ(LumaInverted(Pattern(4)), got);
    EXPECT_TRUE(server.WaitOutput(
        QStringLiteral("SDK recovered from timeout. Consecutive timeouts reset from 3 to 0")));
}

// Each half has its own scope, so the first server's destructor resets the shared name suffix
// before the second sets it.
TEST(EffectServer, ADeliveryOfAnotherFormatOrARefusedFrameSendsTheInputOnOrNothing)
{
    {
        Server server;
        ASSERT_NO_FATAL_FAILURE(server.StartServing(QStringLiteral("format=1")));
        ASSERT_TRUE(server.Send(Pattern(21), kW, kH, 8));
        std::vector<std::uint8_t> got;
        ASSERT_EQ(8, server.Receive(&got));
        // The delivery is not I420, so the server's buffer keeps the input: the frame comes back
        // as sent, not inverted.
        EXPECT_EQ(Pattern(21), got);
    }
    {
        Server server;
        ASSERT_NO_FATAL_FAILURE(server.StartServing(QStringLiteral("process=-9")));
        ASSERT_TRUE(server.Send(Pattern(21), kW, kH, 8));
        // The error is logged before the frame is given up, so this wait shows that the server got
        // as far as the failed call.
        EXPECT_TRUE(server.WaitOutput(QStringLiteral("SDK processing failed: -9")));
        EXPECT_FALSE(server.OutWaiting());
    }
}

// The lock is taken here and never let go, with a complete frame left in the block. The server
// must take the lock over and still process frame 31.
TEST(EffectServer, ALockHeldByADeadRoomIsTakenAsAbandonedAfterTwoSeconds)
{
    Server server;
    ASSERT_NO_FATAL_FAILURE(server.StartServing());
    // The room died between taking the lock and letting it go.
    bool abandoned = false;
    EffectShm::LockBlock(server.In(), std::chrono::milliseconds(2000), &abandoned);
    EffectShm::Put32(server.In(), EffectShm::kWidthAt, kW);
    EffectShm::Put32(server.In(), EffectShm::kHeightAt, kH);
    EffectShm::Put32(server.In(), EffectShm::kFrameNumberAt, 31);
    std::memcpy(server.In() + EffectShm::kDataAt, Pattern(2).data(), EffectShm::kMaxFrameBytes);
    server.In()[EffectShm::kReadyAt] = 1;
    EffectShm::Notify(server.In(), EffectShm::Wake::One);
    std::vector<std::uint8_t> got;
    // The result takes over two seconds to come, well within the default wait of Receive.
    ASSERT_EQ(31, server.Receive(&got));
    EXPECT_EQ(LumaInverted(Pattern(2)), got);
    EXPECT_TRUE(server.WaitOutput(
        QStringLiteral("Client->Server block lock held over 2 s: taken as abandoned and reset")));
}

// Each row makes start-up fail at another step: creating the library, initialising it, enabling
// it, and reading a real picture file. The blocks exist by then, so the server has to remove them
// itself.
TEST(EffectServer, StartFailuresExitWithOneAndLeaveNoBlocks)
{
    struct Row
    {
        const char* program;
        const char* script;
        bool badPicture;
        // Texts that must all appear in the output, each checked on its own.
        std::vector<const char*> lines;
    };
    const Row rows[] = {
        {SCRIPTED_SERVER_PATH,
         "create=null",
         false,
         {"ERROR: Failed to create IVideoEffect instance", "ERROR: Failed to initialize Video Effect SDK",
          "Failed to initialize server"}},
        {SCRIPTED_SERVER_PATH,
         "init=false",
         false,
         {"ERROR: Failed to initialize Video Effect", "Failed to initialize server"}},
        {SCRIPTED_SERVER_PATH,
         "enable=7",
         false,
         {"[VideoEffect] Failed to enable video effect, code: 7", "Failed to enable video effect!"}},
        // The product program and library with a background it cannot read.
        {SERVER_PATH,
         "",
         true,
         {"ERROR: Failed to initialize Video Effect", "ERROR: Failed to initialize Video Effect SDK",
          "Failed to initialize server"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        Server server(row.program);
        if (row.badPicture) {
            QFile picture(server.m_background);
            // Overwrites the valid picture from the constructor, so the file exists but is no
            // image.
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly | QIODevice::Truncate));
            picture.write("not a picture");
        }
        // Not StartServing, which waits for a reader thread that these runs never start.
        ASSERT_NO_FATAL_FAILURE(server.Start(QString::fromLatin1(row.script)));
        EXPECT_EQ(1, server.Finished());
        for (const char* line : row.lines) {
            EXPECT_TRUE(server.Output().contains(QLatin1String(line))) << line << "\n"
                                                                       << server.Output().toStdString();
        }
        EXPECT_FALSE(ShmExists(server.m_in));
        EXPECT_FALSE(ShmExists(server.m_out));
    }
}

// The server takes its paths from the command line when both are given; the first half gives none,
// the second a log path that cannot be opened.
TEST(EffectServer, WithoutBothArgumentsOrAWritableLogItRunsOnDefaults)
{
    {
        Server server;
        ASSERT_NO_FATAL_FAILURE(server.Start(QString(), {}, true));
        ASSERT_TRUE(server.WaitOutput(QStringLiteral("Reader thread started")));
        EXPECT_TRUE(server.Output().contains(QStringLiteral("Using default background image path:")));
        // The default log is named relative to the working directory, which Start set to the
        // temporary folder.
        EXPECT_TRUE(QFile::exists(server.m_dir.filePath("QZVideoEffectApp.log")));
    }
    {
        Server server;
        const QString missing = server.m_dir.filePath("no/such/folder/server.log");
        ASSERT_NO_FATAL_FAILURE(server.Start(QString(), {missing, server.m_background}));
        ASSERT_TRUE(server.WaitOutput(QStringLiteral("Reader thread started")));
        // Looked for in the error stream, since that is where the lines go when the log file does
        // not open.
        EXPECT_TRUE(server.Errors().contains(QStringLiteral("Failed to open log file: \"%1\"").arg(missing)));
    }
}

// This Server never starts its own process; it lends the names and paths and removes whatever
// might be left. The server under test is a child of the shell.
TEST(EffectServer, ItEndsWithTheRoomThatStartedIt)
{
    Server server;
    // The room: a shell that starts the server and is then killed.
    QProcess room;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVLO_SHM_SUFFIX"), QString::fromStdString(server.m_suffix));
    room.setProcessEnvironment(env);
    // After -c the shell numbers the further arguments from $0: the program, the log and the
    // picture. The server runs in the background, echo prints its process id, and wait keeps the
    // shell alive as its parent.
    room.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" \"$2\" & echo $!; wait"),
                QStringLiteral(SCRIPTED_SERVER_PATH), server.m_logPath, server.m_background});
    ASSERT_TRUE(room.waitForStarted(testsupport::Patience(30000)));
    // The server sets its SIGTERM handler before it makes the blocks, so once one is there the
    // signal leads to an orderly end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShmExists(server.m_out); }, testsupport::Patience(kWaitMs)));
    ASSERT_TRUE(room.waitForReadyRead(testsupport::Patience(kWaitMs)));
    const pid_t pid = pid_t(room.readLine().trimmed().toLongLong());
    ASSERT_GT(pid, 0);
    // Kills the shell alone; the kernel then sends the server the SIGTERM it asked for at
    // start-up.
    room.kill();
    testsupport::Ended(room, 30000);
    // Signal 0 delivers nothing and just asks whether the process exists, so a failure means it is
    // gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, testsupport::Patience(kWaitMs)));
    // A server that merely died would leave its blocks; their absence shows that it left through
    // its event loop and cleaned up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ShmExists(server.m_in) && !ShmExists(server.m_out); },
                                testsupport::Patience(kWaitMs)));
}

// Runs the real program and library on a drawn face, checking the picture by a few pixels instead
// of a whole expected frame.
TEST(EffectServer, TheProductServerReplacesTheRoomBehindTheDrawnFace)
{
    Server server(SERVER_PATH);
    ASSERT_NO_FATAL_FAILURE(server.StartServing());
    decorations_test::SyntheticFaceOptions options;
    options.noise = 3;
    const auto face = decorations_test::DrawSyntheticFace(options);
    const std::vector<std::uint8_t> input = decorations_test::ToI420(face.image);
    // Sent as a camera sends: the server skips a frame its library is late
    // with, as the first can be while the face models load on a busy machine.
    std::vector<std::uint8_t> got;
    std::int32_t number = -1;
    const QDeadlineTimer deadline(testsupport::Patience(kWaitMs));
    // Numbers start at 5 and rise with each attempt. An attempt without an answer within about a
    // second is given up and the next frame sent, until the deadline.
    for (std::int32_t n = 5; number < 0 && !deadline.hasExpired(); ++n) {
        ASSERT_TRUE(server.Send(input, kW, kH, n));
        number = server.Receive(&got, 1000);
    }
    ASSERT_GE(number, 5);
    ASSERT_EQ(input.size(), got.size());
    // The background is plain blue: the corners show it (give or take the
    // two colour conversions), the face stays.
    const QImage shown = decorations_test::FromI420(got.data(), kW, kH);
    // Points three pixels in from each corner, away from the face. The tolerance of 14 accepts a
    // red value from 16 to 44, for example.
    for (const QPoint& at : {QPoint(3, 3), QPoint(kW - 4, 3), QPoint(3, kH - 4), QPoint(kW - 4, kH - 4)}) {
        const QColor c = shown.pixelColor(at);
        EXPECT_NEAR(30, c.red(), 14) << at.x() << "," << at.y();
        EXPECT_NEAR(90, c.green(), 14);
        EXPECT_NEAR(200, c.blue(), 14);
    }
    const QPoint centre = face.faceRect.center();
    // Compares one luma byte at row * 640 + column; for the point (320, 240) that would be 153920.
    // It must match exactly, so the face passes through unaltered.
    EXPECT_EQ(input[std::size_t(centre.y()) * kW + std::size_t(centre.x())],
              got[std::size_t(centre.y()) * kW + std::size_t(centre.x())]);
}

// In the test's own process: the server's object over the scripted library.
class Messages
{
public:
    // Collects Qt's messages from here until destruction. The state is static, so one object at a
    // time.
    Messages()
    {
        // The target is set before the handler goes in, so the first message already has a list to
        // go to.
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&Messages::Handle);
    }
    ~Messages()
    {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    // Returns the lines since the previous call and empties the list, so each step of a test sees
    // its own messages.
    QStringList Take()
    {
        // The server's reader thread logs as well, so the list is shared between threads.
        std::lock_guard<std::mutex> guard(s_lock);
        QStringList taken = m_lines;
        m_lines.clear();
        return taken;
    }

private:
    // Qt takes a plain function as its handler, which is why the list is reached through a static
    // pointer.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> guard(s_lock);
        if (s_lines != nullptr) {
            s_lines->append(text);
        }
    }
    QStringList m_lines;
    static std::mutex s_lock;
    static QStringList* s_lines;
    static QtMessageHandler s_previous;
};
std::mutex Messages::s_lock;
QStringList* Messages::s_lines = nullptr;
QtMessageHandler Messages::s_previous = nullptr;

// Three cleanups happen here: two direct calls and the one in the destructor. The first must do
// the work and the others must just log and return.
TEST(EffectServerObject, CleanupTwiceDoesItsWorkOnce)
{
    // Begins differently from the suffixes of the Server class, so the names cannot clash with
    // those of the process tests.
    const std::string suffix = "-vo" + std::to_string(::getpid());
    EffectShm::SetNameSuffix(suffix);
    QTemporaryDir dir;
    // Outlives the server in the inner scope, so the destructor's lines are caught too.
    Messages messages;
    {
        VideoEffectServerDual server;
        ASSERT_TRUE(server.init(dir.filePath("room.png").toLocal8Bit(), dir.filePath("log").toLocal8Bit()));
        ASSERT_EQ(0, server.enableEffect());
        EXPECT_TRUE(ShmExists(EffectShm::BlockName(EffectShm::kClientToServer)));
        // Drops the start-up lines, so the next Take holds what cleanup logs.
        messages.Take();
        server.cleanup();
        const QStringList first = messages.Take();
        EXPECT_TRUE(first.contains(QStringLiteral("Cleaning up dual share memory manager...")));
        // The reader's last words are there by the time cleanup returns, which shows that it
        // waited for the thread.
        EXPECT_TRUE(first.contains(QStringLiteral("Reader thread exiting")));
        EXPECT_FALSE(ShmExists(EffectShm::BlockName(EffectShm::kClientToServer)));
        server.cleanup();
        // Compares the whole list, so any extra work that logs a line would fail the test.
        EXPECT_EQ(QStringList({QStringLiteral("VideoEffectServerDual::cleanup start"),
                               QStringLiteral("cleanup already done, skipping")}),
                  messages.Take());
    }
    const QStringList last = messages.Take();
    EXPECT_TRUE(last.contains(QStringLiteral("cleanup already done, skipping")));
    // The destructor's closing line must come last; value gives an empty string when the list is
    // empty, so the test fails cleanly instead of reading out of range.
    EXPECT_EQ(QStringLiteral("VideoEffectServerDual::~VideoEffectServerDual end"),
              last.value(last.size() - 1));
    EffectShm::SetNameSuffix(std::string());
}

} // namespace
