// ferro-power's measurement on a recording host, and the program's pieces
// that need no browser: page addresses, navigation, the cache removal.

#include "FerroPower.h"
#include "FerroPowerRun.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ferropower;

namespace {

// Writes down every host operation as a line.
struct RecordingHost : RenderHost
{
    std::vector<std::string> ops;
    std::vector<std::string> printed;
    void LoadUrl(const std::string& url) override { ops.push_back("load " + url); }
    void RunScript(const std::string& script) override { ops.push_back("script " + script); }
    void CloseBrowser() override { ops.push_back("close"); }
    void ArmTimer(int ms) override { ops.push_back("arm " + std::to_string(ms)); }
    void DisarmTimer() override { ops.push_back("disarm"); }
    void PrintLine(const std::string& line) override { printed.push_back(line); }
    void QuitLoop() override { ops.push_back("quit"); }
    int Count(const std::string& op) const { return int(std::count(ops.begin(), ops.end(), op)); }
    std::string Printed() const
    {
        std::string all;
        for (const auto& line : printed) {
            all += line + "\n";
        }
        return all;
    }
};

const RenderPages kPages{"file:///opt/t/resource/webgl.html", "file:///opt/t/resource/canvas.html",
                         "https://engine.test/qz/web-desktop/index.html"};

// Events: "created", "load", "subload", "timer", "closed", anything else a
// console message.
void Feed(RenderRunState& run, const std::vector<std::string>& events)
{
    for (const std::string& e : events) {
        if (e == "created") {
            run.OnBrowserCreated();
        } else if (e == "load") {
            run.OnLoadEnd(true);
        } else if (e == "subload") {
            run.OnLoadEnd(false);
        } else if (e == "timer") {
            run.OnWatchdogTimer();
        } else if (e == "closed") {
            run.OnBrowserClosed();
        } else {
            run.OnConsoleMessage(e);
        }
    }
}

std::vector<std::string> Samples(std::initializer_list<const char*> values)
{
    std::vector<std::string> out;
    for (const char* v : values) {
        out.push_back(std::string("{\"FPS\": ") + v + "}");
    }
    return out;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kToEngine = {
    "created",
    "load",
    "GPU Renderer: ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0, D3D11)",
    "[1s] FPS: 60 | Frames: 60",
    "Total Frames: 600",
    "Average FPS: 60.00",
    "load",
    "[1s] Canvas FPS: 50 | Frames: 50",
    "Canvas Total Frames: 500",
    "load"};

} // namespace

// Whole runs: events in, the JSON report's members out.
TEST(FerroPowerRun, RunsEndToTheirReport)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> events;
        QString model;
        QJsonValue html5;
        QJsonValue cocos;
        int phase;
    };
    const std::vector<Case> cases = {
        {"ten samples end the engine phase",
         Join(kToEngine, Samples({"50", "51", "52", "53", "54", "55", "56", "57", "58", "59.9"})),
         "NVIDIA GeForce RTX 3060", 1100, 545, PHASE_ENGINE},
        {"a time-out after three samples scores ten times their mean",
         Join(kToEngine, Join(Samples({"30", "31", "32.5"}), {"timer"})), "NVIDIA GeForce RTX 3060", 1100,
         311, PHASE_ENGINE},
        {"a time-out in the WebGL page reports nothing",
         {"created", "load", "[1s] FPS: 60 | Frames: 60", "timer"},
         "Unknown",
         QJsonValue::Null,
         QJsonValue::Null,
         PHASE_WEBGL},
        {"a time-out in the canvas page keeps the WebGL count",
         {"created", "load", "Total Frames: 700", "load", "timer"},
         "Unknown",
         700,
         QJsonValue::Null,
         PHASE_CANVAS},
        {"counts of 0 give no html5 score",
         {"created", "load", "Total Frames: 0", "load", "Canvas Total Frames: 0", "load", "timer"},
         "Unknown",
         QJsonValue::Null,
         QJsonValue::Null,
         PHASE_ENGINE},
        {"a line with both labels is the frame count only",
         {"created", "Total Frames: 12 Average FPS: 3", "timer"},
         "Unknown",
         12,
         QJsonValue::Null,
         PHASE_CANVAS},
        {"counts that are no number or too large are ignored",
         {"created", "Total Frames: many", "Total Frames: 99999999999", "Total Frames:", "timer"},
         "Unknown",
         QJsonValue::Null,
         QJsonValue::Null,
         PHASE_WEBGL},
        {"progress lines are ignored in the engine phase too",
         Join(kToEngine, {"[2s] FPS: {\"FPS\": 40}", "[2s] Canvas FPS: {\"FPS\": 40}", "timer"}),
         "NVIDIA GeForce RTX 3060", 1100, QJsonValue::Null, PHASE_ENGINE},
        {"samples that are no number are ignored",
         Join(kToEngine,
              {"{\"FPS\": fast}", "{\"FPS\":   }", "{\"FPS\": 40", "{\"FPS\":", "{\"FPS\": 40 }", "timer"}),
         "NVIDIA GeForce RTX 3060", 1100, 400, PHASE_ENGINE},
        {"the close by hand reports what was gathered",
         {"created", "load", "Total Frames: 10", "closed"},
         "Unknown",
         10,
         QJsonValue::Null,
         PHASE_CANVAS},
        {"the renderer line counts in the WebGL phase only",
         {"created", "Total Frames: 5", "GPU Renderer: Intel, Intel(R) UHD 620 Direct3D11", "timer"},
         "Unknown",
         5,
         QJsonValue::Null,
         PHASE_CANVAS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        RenderRunState run(&host, true, kPages);
        Feed(run, c.events);
        if (std::find(c.events.begin(), c.events.end(), "closed") == c.events.end()) {
            ASSERT_EQ(1, host.Count("close"));
            run.OnBrowserClosed();
        }
        run.OnBrowserClosed(); // the end comes once
        EXPECT_EQ(1, host.Count("quit"));
        EXPECT_EQ(c.phase, run.phase());
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(host.Printed()), &error);
        ASSERT_EQ(QJsonParseError::NoError, error.error) << host.Printed();
        const QJsonObject report = doc.object();
        EXPECT_EQ(QStringList({"cocos_score", "gpu_description", "gpu_model", "html5_score"}), report.keys());
        EXPECT_EQ(c.model, report.value("gpu_model").toString());
        EXPECT_EQ(c.html5, report.value("html5_score"));
        EXPECT_EQ(c.cocos, report.value("cocos_score"));
    }
}

// The host operations of a whole run, in order, and the text report.
TEST(FerroPowerRun, PagesWatchdogsAndScriptInOrder)
{
    RecordingHost host;
    RenderRunState run(&host, false, kPages);
    Feed(run, Join(kToEngine, Samples({"0", "20"})));
    const std::vector<std::string> expected = {
        "arm 12000",           // created: a first load that never ends is bounded
        "disarm", "arm 12000", // the WebGL page's load end
        "disarm", "load " + kPages.canvas, "arm 12000", "disarm", "arm 12000", // its load end
        "disarm", "load " + kPages.engine, "arm 20000", "disarm", "arm 20000",
        // a first sample of 0 still starts the page's countdown
        "script if (typeof window.startCountdown === 'function') { window.startCountdown(); }"};
    EXPECT_EQ(expected, host.ops);
    // Text mode: the WebGL phase's line only; nothing while the canvas runs.
    EXPECT_EQ(std::vector<std::string>({"PHASE_WEBGL total_frames_: 600"}), host.printed);
    Feed(run, Samples({"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(1, host.Count("close"));
    // Samples after the tenth do not change the score.
    Feed(run, Samples({"90", "90"}));
    EXPECT_EQ(56, run.cocosScore());
    EXPECT_EQ(10, run.cocosFpsCount());
    run.OnBrowserClosed();
    EXPECT_EQ("PHASE_WEBGL total_frames_: 600\n"
              "GPU Model: NVIDIA GeForce RTX 3060\n"
              "GPU Description: ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0, D3D11)\n"
              "HTML5 Score: 1100\n"
              "total_frames_: 600\n"
              "canvas_total_frames_: 500\n"
              "CoCos Score: 56\n"
              "CoCos Count: 10\n",
              host.Printed());
}

TEST(FerroPowerRun, AverageAndNoScoreInTextMode)
{
    RecordingHost host;
    RenderRunState run(&host, false, kPages);
    Feed(run,
         {"created", "Average FPS: 1234567.891", "Average FPS: 0.5", "Average FPS: none", "timer", "closed"});
    EXPECT_EQ(0.5, run.averageFps());
    EXPECT_EQ("PHASE_WEBGL average_fps_: 1.23457e+06\nPHASE_WEBGL average_fps_: 0.5\n"
              "GPU Model: Unknown\nGPU Description: Unknown\nHTML5 Score: N/A\n",
              host.Printed());
}

// Without a browser the watchdog ends the run itself; nothing would close.
TEST(FerroPowerRun, WatchdogWithoutABrowserEndsTheRun)
{
    RecordingHost host;
    RenderRunState run(&host, true, kPages);
    run.OnConsoleMessage("Total Frames: 3"); // no page is loaded without a browser
    run.OnWatchdogTimer();
    EXPECT_EQ(0, host.Count("close"));
    EXPECT_EQ(1, host.Count("quit"));
    EXPECT_NE(std::string::npos, host.Printed().find("\n  \"html5_score\": 3,\n"));
}

TEST(FerroPowerRun, GpuModelAndEscapes)
{
    const std::vector<std::pair<std::string, std::string>> models = {
        {"ANGLE (NVIDIA, NVIDIA GeForce GTX 1050 Ti Direct3D11 vs_5_0 ps_5_0, D3D11)",
         "NVIDIA GeForce GTX 1050 Ti"},
        {"ANGLE (Intel, Intel(R) UHD Graphics 620 Direct3D11 vs_5_0 ps_5_0, D3D11)",
         "Intel, Intel(R) UHD Graphics 620"},
        {"ANGLE (AMD, AMD Radeon RX 580 Series, D3D11)", "AMD Radeon RX 580 Series"},
        {"  NVIDIA GeForce \tGT 710\t Direct3D9", "NVIDIA GeForce \tGT 710"},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "Unknown"},
        {"Mesa Intel(R) HD Graphics 530 (SKL GT2)", "Unknown"},
        {"", "Unknown"},
    };
    for (const auto& [text, model] : models) {
        EXPECT_EQ(model, CutGpuModel(text)) << text;
    }

    RecordingHost host;
    RenderRunState run(&host, true, kPages);
    Feed(run, {"created", "GPU Renderer: Intel \"Q\"\\x\nline\r\t\x01, rest", "timer", "closed"});
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(host.Printed())).object();
    EXPECT_EQ(QString("Intel \"Q\"\\x\nline\r\t\x01, rest"), report.value("gpu_description").toString());
    EXPECT_EQ(QString("Intel \"Q\"\\x\nline\r\t\x01"), report.value("gpu_model").toString());
    const std::string printed = host.Printed();
    EXPECT_EQ(6, std::count(printed.begin(), printed.end(), '\n'))
        << "one line per member, each on its own line";
    EXPECT_EQ(1u, host.printed.size()) << "the report in one write";
}

TEST(FerroPowerProgram, PageAddressesAndNavigation)
{
    EXPECT_EQ("file:///C:/Tavlo/bin/resource/webgl.html", LocalPageUrl("C:\\Tavlo\\bin", "webgl.html"));
    EXPECT_EQ("file:///opt/tavlo/bin/resource/canvas.html", LocalPageUrl("/opt/tavlo/bin", "canvas.html"));

    const QString webgl = "file:///opt/t/resource/webgl.html";
    const QString canvas = "file:///opt/t/resource/canvas.html";
    const QString engine = "https://127.0.0.1:4431/qz/web-desktop/index.html";
    struct Case
    {
        const char* url;
        bool allowed;
    };
    for (const Case c :
         {Case{"file:///opt/t/resource/webgl.html", true}, Case{"file:///opt/t/resource/canvas.html#x", true},
          Case{"https://127.0.0.1:4431/qz/web-desktop/game.html", true}, Case{"about:blank", true},
          Case{"file:///etc/passwd", false}, Case{"file:///opt/t/resource/other.html", false},
          Case{"https://127.0.0.1:4432/qz/web-desktop/index.html", false},
          Case{"http://127.0.0.1:4431/qz/web-desktop/index.html", false},
          Case{"https://elsewhere.test/", false}, Case{"javascript:alert(1)", false}}) {
        EXPECT_EQ(c.allowed, NavigationAllowed(c.url, webgl, canvas, engine)) << c.url;
    }
    EXPECT_FALSE(NavigationAllowed("https://x.test/qz/web-desktop/index.html", webgl, canvas, QString()));
}

// The cache goes with its sub-folders; a link inside it is removed, never
// what it points at; a link in the folder's place is removed itself.
TEST(FerroPowerProgram, CacheRemovalNeverFollowsLinks)
{
    const QString home = testsupport::TempHome();
    const QString cache = home + "/cache-tree";
    const QString outside = home + "/outside";
    ASSERT_TRUE(QDir().mkpath(cache + "/a/b"));
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile keep(outside + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("keep");
    keep.close();
    QFile inner(cache + "/a/b/data");
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    ASSERT_EQ(0, ::symlink(outside.toUtf8().constData(), (cache + "/a/link").toUtf8().constData()));
    DeleteDirectoryTree(cache);
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));

    ASSERT_EQ(0, ::symlink(outside.toUtf8().constData(), cache.toUtf8().constData()));
    DeleteDirectoryTree(cache);
    EXPECT_FALSE(QFileInfo(cache).isSymLink());
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
    DeleteDirectoryTree(home + "/never-there"); // nothing to do, no failure

    EXPECT_TRUE(CacheFolder().endsWith("/Tavlo/ferro-power-cache"));
    EXPECT_TRUE(
        CacheFolder().startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
}
