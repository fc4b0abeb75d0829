// The real recording tool under a virtual X server: pages from files
// painted off screen, read back through shared memory by a main-role engine
// in this process.
#include "EngineRig.h"
#include "common/AppPaths.h"
#include "ipc/LocalSocketServer.h"
#include "log/LogManager.h"
#include "testsupport/OwnedProcess.h"
#include "testsupport/ProgramLog.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VirtualScreen.h"
#include "utils/ProcTools.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>

using testsupport::WaitFor;

namespace {

constexpr int kPageMs = 60000; // a cold engine start on a loaded machine is slow

// Green until the room calls setColor; it also keeps asking the liveness
// function the tool injects.
const char kPage[] = R"(<html><head><script>
function comm_type_get_encode(seq, b64) {
  JSON.parse(atob(b64)).forEach(function (c) {
    if (c.type === 'setColor') { document.body.style.background = JSON.parse(c.value).color; }
  });
}
setInterval(function () { if (window.IsRenderLive) { IsRenderLive(); } }, 200);
</script></head><body style="margin:0;background:#00ff00"></body></html>)";

QString PageUrl()
{
    const QString path = testsupport::TempHome() + QStringLiteral("/pages/colour.html");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(kPage);
    }
    return QUrl::fromLocalFile(path).toString();
}

QString Js(const QString& colour)
{
    return QStringLiteral("{\"action_type\":\"setColor\",\"content\":{\"color\":\"%1\"}}").arg(colour);
}

// A log of the tool about to start (made right before the start, its pid
// set once it runs).
testsupport::ProgramLog ToolLog(LogManager::LOG_TYPE type)
{
    return testsupport::ProgramLog(AppPaths::LogsDir(),
                                   LogManager::FilePrefix(type) + QStringLiteral("_*_%1.log"));
}

// When the tool handed each call to the page, by its log's times.
std::vector<QDateTime> CallsHandedOn(const testsupport::ProgramLog& log)
{
    std::vector<QDateTime> times;
    for (const QString& line : log.Text().split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("will deal receive message : call js."))) {
            times.push_back(
                QDateTime::fromString(line.mid(1, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
        }
    }
    return times;
}

struct Seen
{
    int width = 0;
    int height = 0;
    uint32_t rgb = 0;
    qint64 atMs = 0;
};

struct ToolRig : ::testing::Test
{
    void SetUp() override
    {
        rig::IsolateSegments();
        clock.start();
        server = rig::UniqueServer();
        engine = std::make_unique<IPCMessageEngineSocketImpl>();
        engine->setMsgObserver(&seen);
        ASSERT_TRUE(engine->init(rig::Param(0, server, QStringLiteral("QZRecordTool"))));
        engine->setOsrEnable(true);
        engine->setTextBookLoadRes(true);
        engine->startRenderDataCallback(10, [this](std::shared_ptr<SIPCRenderFrame> f) {
            std::lock_guard<std::mutex> g(lock);
            frames.push_back({f->width, f->height,
                              uint32_t(f->data[2]) << 16 | uint32_t(f->data[1]) << 8 | f->data[0],
                              clock.elapsed()});
        });
    }
    void TearDown() override
    {
        engine->stopRenderDataCallback();
        engine->stopWorkProc();
        const qint64 pid = engine->workProcessId();
        engine.reset();
        if (pid > 0) {
            EXPECT_TRUE(WaitFor([&] { return !proctools::IsAlive(pid); }, 10000))
                << "the tool ends with the room";
            proctools::EndProcess(pid, 2000);
        }
    }
    // The time of the first frame of that colour after fromMs; -1 if none came.
    qint64 FirstOf(uint32_t rgb, qint64 fromMs = 0, int timeoutMs = kPageMs)
    {
        qint64 at = -1;
        WaitFor(
            [&] {
                std::lock_guard<std::mutex> g(lock);
                for (const Seen& s : frames) {
                    if (s.rgb == rgb && s.atMs >= fromMs) {
                        at = s.atMs;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return at;
    }
    std::vector<Seen> Frames()
    {
        std::lock_guard<std::mutex> g(lock);
        return frames;
    }

    QElapsedTimer clock;
    QString server;
    rig::Observer seen;
    std::unique_ptr<IPCMessageEngineSocketImpl> engine;
    std::mutex lock;
    std::vector<Seen> frames;
};

} // namespace

TEST_F(ToolRig, PaintsThePageKeepsEarlyCallsAndComesBackAfterAKill)
{
    auto size = std::make_shared<IPCWorkProcParam>();
    size->cef_width = 320;
    size->cef_height = 240;
    // Both calls before the page was even ordered: kept, then one a second.
    engine->sendMessage(rig::Message(2, Js(QStringLiteral("#ff0000")), 2));
    engine->sendMessage(rig::Message(2, Js(QStringLiteral("#0000ff")), 2));
    engine->sendMessage(rig::Message(1, PageUrl(), 1));
    testsupport::ProgramLog toolLog = ToolLog(LogManager::LOG_RECORD_TOOL);
    testsupport::ProgramLog browserLog = ToolLog(LogManager::LOG_CEF_BROWSER_OSR);
    engine->startWorkProc(size);

    // The first kept call runs as the page ends loading, so its green may
    // never reach a frame.
    const qint64 red = FirstOf(0xff0000);
    ASSERT_GE(red, 0) << "the page painted and took the first call";
    const qint64 blue = FirstOf(0x0000ff, red);
    ASSERT_GE(blue, 0);
    const std::vector<Seen> got = Frames();
    EXPECT_EQ(got.back().width, 320);
    EXPECT_EQ(got.back().height, 240);
    EXPECT_EQ(engine->renderPeriodMs(), 100);

    const qint64 pid = engine->workProcessId();
    toolLog.SetPid(pid);
    browserLog.SetPid(pid);
    // The pace is the tool's hand-on, as its log times it: the painted
    // frames lag each call by the page's paint, which is longest for the
    // first paint after the load on a slow build.
    std::vector<QDateTime> handedOn;
    ASSERT_TRUE(WaitFor([&] { return (handedOn = CallsHandedOn(toolLog)).size() >= 2; }, kPageMs));
    ASSERT_TRUE(handedOn[0].isValid() && handedOn[1].isValid());
    EXPECT_GE(handedOn[0].msecsTo(handedOn[1]), 950) << "kept calls are handed on a second apart";
    ASSERT_TRUE(WaitFor([&] { return browserLog.Text().contains("cpp_RenderLive"); }, kPageMs))
        << "the injected liveness function reached the browser's log";

    // Killed: started again, the cached page and calls come back.
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return !engine->workClientConnected(); }, 10000));
    const qint64 killedAt = clock.elapsed();
    ASSERT_TRUE(WaitFor([&] { return engine->workClientConnected(); }, kPageMs));
    EXPECT_NE(engine->workProcessId(), pid);
    EXPECT_GE(FirstOf(0x0000ff, killedAt + 500), 0) << "the new tool shows the cached page again";
}

TEST_F(ToolRig, CloseEndsTheToolWithZeroAndOversizedViewsPushNothing)
{
    // Started by hand, so that its exit status can be read.
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    testsupport::ProgramLog toolLog = ToolLog(LogManager::LOG_RECORD_TOOL);
    tool.start(testsupport::BinDir() + QStringLiteral("/QZRecordTool"),
               {QStringLiteral("--server_unique_id=") + server, QStringLiteral("--cef_width=1920"),
                QStringLiteral("--cef_height=1081"), QStringLiteral("--log_path=") + testsupport::TempHome(),
                QStringLiteral("--log_name=tool.log")});
    ASSERT_TRUE(tool.waitForStarted(testsupport::Patience(30000)));
    toolLog.SetPid(tool.processId());
    ASSERT_TRUE(WaitFor([&] { return engine->workClientConnected(); }, kPageMs));
    engine->sendMessage(rig::Message(1, PageUrl(), 1));
    ASSERT_TRUE(toolLog.Wait(QStringLiteral("size > MAX_SIZE,not push render data."), kPageMs));
    EXPECT_TRUE(seen.ofType(ipcmsg::kNewFrame).empty());

    engine->sendMessage(rig::Message(ipcmsg::kClose, QString()));
    ASSERT_TRUE(testsupport::Ended(tool, 15000));
    // Ended by its own close (the engine's closed report or its own bounded
    // wait for it), not by the time a busy machine takes.
    EXPECT_TRUE(toolLog.Text().contains("application ends: ")) << toolLog.Text().right(2000).toStdString();
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
    QFile own(testsupport::TempHome() + QStringLiteral("/tool.log"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_TRUE(own.readAll().contains("will close log file."))
        << "the tool's own text log ends with its last line";
}

// Its X server gone (it crashes, or the session closes under it) while the
// browser paints: Qt ends the tool with exit code 1 beside the browser's and
// the engine's threads. It ends once within seconds with that code, not a
// signal, and says which display it lost.
TEST_F(ToolRig, ALostDisplayEndsTheToolOnceWithQtsCode)
{
    testsupport::VirtualScreen screen;
    QString error;
    ASSERT_TRUE(screen.Start(QStringLiteral("1280x800"), &error)) << error.toStdString();
    testsupport::OwnedProcess tool;
    tool.setProcessEnvironment(screen.Environment(QProcessEnvironment::systemEnvironment()));
    testsupport::ProgramLog toolLog = ToolLog(LogManager::LOG_RECORD_TOOL);
    tool.start(testsupport::BinDir() + QStringLiteral("/QZRecordTool"),
               {QStringLiteral("--server_unique_id=") + server, QStringLiteral("--cef_width=320"),
                QStringLiteral("--cef_height=240"), QStringLiteral("--log_path=") + testsupport::TempHome(),
                QStringLiteral("--log_name=gone.log")});
    ASSERT_TRUE(tool.waitForStarted(testsupport::Patience(30000)));
    ASSERT_TRUE(WaitFor([&] { return engine->workClientConnected(); }, kPageMs));
    engine->sendMessage(rig::Message(1, PageUrl(), 1));
    ASSERT_GE(FirstOf(0x00ff00), 0) << "the page painted";
    toolLog.SetPid(tool.processId());

    ASSERT_TRUE(screen.Kill());
    ASSERT_TRUE(WaitFor([&] { return tool.state() == QProcess::NotRunning; }, 10000))
        << "still running " << testsupport::Patience(10000) << " ms after its display went";
    const QString said = QString::fromLocal8Bit(tool.readAllStandardError());
    ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit) << "signal " << tool.exitCode() << "\n"
                                                       << said.toStdString();
    EXPECT_EQ(tool.exitCode(), 1) << said.toStdString();
    const QString line =
        QStringLiteral("ended by an exit the program did not make, exit code 1: the display %1 is gone")
            .arg(screen.Display());
    EXPECT_EQ(said.count(QStringLiteral("ended by an exit the program did not make")), 1)
        << said.toStdString();
    EXPECT_TRUE(said.contains(line)) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("XIO:"))) << said.toStdString();
    EXPECT_TRUE(toolLog.Text().contains(line)) << toolLog.Text().right(2000).toStdString();
}

TEST(RecordTool, ALostConnectionEndsTheTool)
{
    rig::IsolateSegments();
    const QString name = rig::UniqueServer();
    const QString path = LocalSocketServer::ServerPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLocalServer room;
    room.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(room.listen(path));
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(testsupport::BinDir() + QStringLiteral("/QZRecordTool"),
               {QStringLiteral("--server_unique_id=") + name, QStringLiteral("--cef_width=160"),
                QStringLiteral("--cef_height=120")});
    ASSERT_TRUE(room.waitForNewConnection(testsupport::Patience(kPageMs)));
    QLocalSocket* link = room.nextPendingConnection();
    ASSERT_NE(link, nullptr);
    // Let the browser come up before the room goes.
    ASSERT_TRUE(WaitFor([&] { return link->bytesAvailable() > 0; }, kPageMs));
    link->abort();
    ASSERT_TRUE(testsupport::Ended(tool, 15000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
}

TEST(ProbeProgram, StartsTheToolPrintsFramesAndTakesPageCalls)
{
    rig::IsolateSegments();
    QProcess probe;
    probe.start(testsupport::BinDir() + QStringLiteral("/qzipc-probe"),
                {QStringLiteral("--url"), PageUrl(), QStringLiteral("--width"), QStringLiteral("200"),
                 QStringLiteral("--height"), QStringLiteral("100"), QStringLiteral("--server"),
                 rig::UniqueServer()});
    ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(30000)));
    QByteArray out;
    auto printed = [&](const QByteArray& text) {
        return WaitFor(
            [&] {
                out += probe.readAllStandardOutput();
                return out.contains(text);
            },
            kPageMs);
    };
    EXPECT_TRUE(printed("frame 200x100 first pixel #00ff00")) << out.toStdString();
    probe.write("{\"op\":\"nonsense\"}\nnot json\n");
    EXPECT_TRUE(printed("refused: not a JSON object"));
    probe.write("{\"op\":\"js\",\"action_type\":\"setColor\",\"content\":{\"color\":\"#ff00ff\"}}\n");
    EXPECT_TRUE(printed("frame 200x100 first pixel #ff00ff")) << out.toStdString();
    EXPECT_TRUE(out.contains("refused: unknown op \"nonsense\""));
    probe.closeWriteChannel(); // end of input ends the probe, and the tool with it
    EXPECT_TRUE(testsupport::Ended(probe, 15000));
    EXPECT_EQ(probe.exitCode(), 0);
}
