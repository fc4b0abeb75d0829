// The device check as a new teacher meets it: the real QZClient program
// (its own profile, saved sign-in and control socket) signed in as the seed
// teacher against the stand-in over TLS and the stand-in engine's synthetic
// devices. The caption's device button opens the wizard, which walks the
// bandwidth (real iperf3 against a server the stand-in holds, and its UDP
// echo), speaker, microphone, camera, performance (pico-speed) and GPU
// steps; the report reaches the stand-in and the cards show its verdict.
// Closing leaves no child program, gives the server back and unloads the
// engine library. The walk runs on a plain desktop (openbox, no compositing
// manager): each page's pixels on the screen are kept in
// build/screenshots/wizard-<step>.png, each button must change what the
// screen shows, and the client's log must hold no X error.
#include "harness/Desktop.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Icmp.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int kStepMs = 60000;
constexpr int kPerfMs = 200000;

using roomharness::RoomClient;

bool Prop(RoomClient& client, const QString& name, const char* property)
{
    return client.Get(name, {QLatin1String(property)}).value(QLatin1String(property)).toBool();
}

bool Ready(RoomClient& client, const QString& name)
{
    return client.Find(name).value("visible").toBool() &&
           client.Get(name, {QStringLiteral("enabled")}).value("enabled").toBool();
}

void Step(const char* what)
{
    std::fprintf(stderr, "device check road: %s\n", what);
}

// For a failed step: the client's end when it has ended (its waits end at
// once then), and the end of its logs.
std::string Said(RoomClient& client)
{
    const QString end = client.Ended() ? client.Error() + QLatin1Char('\n') : QString();
    return (end + client.Logs().right(8000)).toStdString();
}

// The child programs of pid (their command names).
QStringList Children(qint64 pid)
{
    QStringList names;
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + "/children"));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& child : file.readAll().split(' ')) {
            if (child.trimmed().isEmpty()) {
                continue;
            }
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child.trimmed())));
            if (comm.open(QIODevice::ReadOnly)) {
                names << QString::fromUtf8(comm.readAll().trimmed());
            }
        }
    }
    return names;
}

// The engine library's code is mapped: the loader's executable mapping of
// it. A read-only view of its file is not the library (the thread checker's
// symbolizer keeps one of each library it read the debug information of).
bool EngineMapped(qint64 pid)
{
    return testsupport::CodeMapped(QStringLiteral("/libAVRTStrell.so"), pid);
}

// What the stand-in kept of the device check requests (its records file:
// the test's own requests to the stand-in speak plain http, not TLS).
QJsonArray Records(const testsupport::BackendProcess& backend)
{
    QJsonArray records;
    QFile file(backend.DataDir() + QStringLiteral("/device_checks.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) {
        return records;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject()) {
            records.append(doc.object());
        }
    }
    return records;
}

int CountOf(const QJsonArray& records, const QString& kind)
{
    int count = 0;
    for (const QJsonValue& record : records) {
        count += record.toObject().value("route").toString() == kind ? 1 : 0;
    }
    return count;
}

// The check events (9036) the stand-in kept, by action code.
QList<int> CheckActions(const testsupport::BackendProcess& backend)
{
    QList<int> actions;
    QFile file(backend.DataDir() + QStringLiteral("/event_logs.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) {
        return actions;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.value("event").toInt() == 9036) {
            actions << record.value("action").toInt();
        }
    }
    return actions;
}

// The texts ("reserved") of the check events of that action code.
QStringList CheckTexts(const testsupport::BackendProcess& backend, int action)
{
    QStringList texts;
    QFile file(backend.DataDir() + QStringLiteral("/event_logs.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) {
        return texts;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.value("event").toInt() == 9036 && record.value("action").toInt() == action) {
            texts << record.value("reserved").toString();
        }
    }
    return texts;
}

// A route text of a check event reached the engine's media server (the
// relay on loopback): a trace report that names it.
bool TracesTheRoute(const QStringList& texts, const QString& key)
{
    for (const QString& text : texts) {
        const QString route = QJsonDocument::fromJson(text.toUtf8()).object().value(key).toString();
        if (QJsonDocument::fromJson(route.toUtf8()).object().value("dest_ip").toString() == "127.0.0.1") {
            return true;
        }
    }
    return false;
}

// The bandwidth step run to its end, then Next.
void PassBandwidth(RoomClient& teacher)
{
    ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_start_check")); }, kStepMs))
        << Said(teacher);
    teacher.Press(QStringLiteral("dc_start_check"));
    ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_next")); }, kPerfMs))
        << teacher.Logs().right(8000).toStdString();
    teacher.Press(QStringLiteral("dc_next"));
}

// How many of the level bar's segments the screen shows lit (the bar's
// yellow), -1 while something else lies over the bar.
int LitOnScreen(RoomClient& client, const QString& bar)
{
    const QRect area = roomharness::RectOf(client.Find(bar));
    const QJsonArray at = client.Ask({{"cmd", "at"}, {"x", area.center().x()}, {"y", area.center().y()}})
                              .value("widgets")
                              .toArray();
    if (area.isEmpty() || at.isEmpty() || !at.first().toString().startsWith(bar + QLatin1Char(' '))) {
        client.Ask({{"cmd", "raise"}, {"name", bar}});
        return -1;
    }
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
    // (Segments are 6 pixels wide with 6 between: one row across the middle.)
    int lit = 0;
    bool inSegment = false;
    for (int x = 0; x < shot.width(); ++x) {
        const QColor colour = shot.pixelColor(x, shot.height() / 2);
        const bool yellow = colour.red() > 230 && colour.green() > 200 && colour.blue() < 120;
        if (yellow && !inSegment) {
            ++lit;
        }
        inSegment = yellow;
    }
    return lit;
}

QString ShotsDir()
{
    const QString dir = QDir(testsupport::BinDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// The wizard's window as the screen shows it (raised first).
QImage WizardOnScreen(RoomClient& client)
{
    const QString name = QStringLiteral("device_check_wizard");
    client.Ask({{"cmd", "raise"}, {"name", name}});
    const QRect area = roomharness::RectOf(client.Find(name));
    if (area.isEmpty()) {
        return QImage();
    }
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// The mean difference of grey levels of two pictures at a small size (0 to
// 255); 255 when one is missing.
double Difference(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull()) {
        return 255;
    }
    constexpr int kW = 96;
    constexpr int kH = 64;
    const auto small = [](const QImage& image) {
        return image.scaled(kW, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_Grayscale8);
    };
    const QImage x = small(a);
    const QImage y = small(b);
    qint64 sum = 0;
    for (int row = 0; row < kH; ++row) {
        for (int col = 0; col < kW; ++col) {
            sum += std::abs(int(x.constScanLine(row)[col]) - int(y.constScanLine(row)[col]));
        }
    }
    return double(sum) / (kW * kH);
}

// The page the last button brought shows on the screen: its pixels differ
// from the page before (*last), and are kept as wizard-<step>.png.
void PageShows(RoomClient& client, const char* step, QImage* last)
{
    QImage now;
    const bool changed = testsupport::WaitFor(
        [&] {
            now = WizardOnScreen(client);
            return !now.isNull() && (last->isNull() || Difference(now, *last) >= 0.5);
        },
        kStepMs);
    EXPECT_TRUE(now.save(ShotsDir() + QStringLiteral("/wizard-%1.png").arg(QLatin1String(step))));
    EXPECT_TRUE(changed) << step << ": the screen still shows the page before (difference "
                         << Difference(now, *last) << ")";
    EXPECT_LT(
        roomharness::BlackShare(roomharness::RectOf(client.Find(QStringLiteral("device_check_wizard")))), 0.5)
        << step << ": the wizard shows black";
    *last = now;
}

// The native id of the client's shown window named name, 0 for none.
quint32 WindowIdOf(RoomClient& client, const QString& name)
{
    for (const QJsonValue& value : client.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
        if (value.toObject().value("name").toString() == name) {
            return value.toObject().value("xid").toString().toUInt();
        }
    }
    return 0;
}

bool Xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!testsupport::Ended(tool, 10000)) {
        tool.kill();
        testsupport::Ended(tool, 5000);
        return false;
    }
    return tool.exitCode() == 0;
}

// The client's level reports, for a failure.
QString LevelLines(RoomClient& client)
{
    QStringList lines;
    for (const QString& line : client.Logs().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("OnAudioLeavel"))) {
            lines << line.mid(line.indexOf(QLatin1String("iType")));
        }
    }
    return lines.mid(qMax(0, lines.size() - 40)).join(QLatin1Char('\n'));
}

// The screen's named windows as xwininfo lists them, for a failure.
QString WindowTree()
{
    QProcess tool;
    tool.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!testsupport::Ended(tool, 10000)) {
        tool.kill();
        testsupport::Ended(tool, 5000);
    }
    // The named ones only: the window manager's frames are many.
    QStringList named;
    for (const QString& line :
         QString::fromLocal8Bit(tool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1Char('"'))) {
            named << line;
        }
    }
    return named.join(QLatin1Char('\n')).right(8000);
}

// The X errors the client logged.
QStringList XErrors(RoomClient& client)
{
    QStringList errors;
    for (const QString& line : client.Logs().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("XCB error"))) {
            errors << line;
        }
    }
    return errors;
}

using DeviceCheckRoad = roomharness::RoomTest;

} // namespace

TEST_F(DeviceCheckRoad, TheTeacherWalksEveryStepFromTheCaption)
{
    roomharness::WindowManager desktop;
    ASSERT_TRUE(desktop.Start()) << desktop.Error().toStdString();
    ASSERT_FALSE(roomharness::CompositorRuns()) << "the plain desktop runs no compositing manager";
    roomharness::TrayHost tray;
    ASSERT_TRUE(tray.Start()) << tray.Error().toStdString();
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    // The synthetic microphone speaks in bursts, as a voice comes and goes.
    teacher.AddWriterOptions({QStringLiteral("--microphone-bursts")});
    ASSERT_TRUE(teacher.Start(backend, data.Path() + "/teacher", "teacher1",
                              backend.Password(QStringLiteral("teacher1")), {}))
        << teacher.Error().toStdString();
    const qint64 pid = teacher.Pid();
    const auto logs = [&] { return Said(teacher); };
    QImage page;

    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("button_device_setting_"), kStepMs)) << logs();
    // The availability window the sign-in opens leaves the caption's buttons
    // free under the pointer.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return teacher.Find(QStringLiteral("rootWindow")).value("visible").toBool(); }, kStepMs));
    EXPECT_EQ(roomharness::CoveredAt(teacher, QStringLiteral("button_device_setting_")).toStdString(), "");
    // The floating ball, started beside it, leaves the active window to the
    // client, and the device button's tip shows under the pointer while the
    // availability window is the active one.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            const QString active = QString::number(roomharness::ActiveWindow());
            for (const QJsonValue& window : teacher.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
                if (window.toObject().value("xid").toString() == active) {
                    return true;
                }
            }
            return false;
        },
        kStepMs))
        << "active window " << roomharness::ActiveWindow();
    EXPECT_EQ(roomharness::TipShownOver(teacher, QStringLiteral("button_device_setting_")).toStdString(),
              teacher.Get(QStringLiteral("button_device_setting_"), {QStringLiteral("toolTip")})
                  .value("toolTip")
                  .toString()
                  .toStdString());
    EXPECT_FALSE(EngineMapped(pid));
    const int reportsBefore = CountOf(Records(backend), QStringLiteral("deviceCheck"));
    Step("caption device button");
    ASSERT_TRUE(teacher.PressQueued(QStringLiteral("button_device_setting_")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("device_check_wizard"), kStepMs)) << logs();
    // The wizard starts its engine after its first paint.
    EXPECT_TRUE(teacher.WaitFor([&] { return EngineMapped(pid); }, kStepMs)) << logs();
    ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_start_testing")); }, kStepMs))
        << logs();
    PageShows(teacher, "start", &page);
    Step("start testing");
    ASSERT_TRUE(teacher.Press(QStringLiteral("dc_start_testing")).value("ok").toBool());

    Step("bandwidth");
    ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_start_check")); }, kStepMs))
        << Said(teacher);
    PageShows(teacher, "bandwidth", &page);
    teacher.Press(QStringLiteral("dc_start_check"));
    ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_next")); }, kPerfMs))
        << logs();
    EXPECT_FALSE(teacher.Find(QStringLiteral("dc_retest")).value("visible").toBool())
        << "the bandwidth test passed: " << logs();
    PageShows(teacher, "bandwidth-result", &page);
    teacher.Press(QStringLiteral("dc_next"));

    // While the test sound plays, the screen shows the speaker's bars rise
    // and fall with it.
    Step("speaker bars");
    QSet<int> heights;
    teacher.WaitFor(
        [&] {
            const int lit = LitOnScreen(teacher, QStringLiteral("speaker_level_bar"));
            if (lit > 0) {
                heights.insert(lit);
            }
            return heights.size() >= 2 || Ready(teacher, QStringLiteral("dc_yes"));
        },
        kStepMs);
    EXPECT_GE(heights.size(), 2) << "the bars showed " << heights.size() << " heights while the sound played";

    // Speaker, microphone and camera: "Yes" once the sound's level, the
    // microphone's tone or the preview frames came.
    for (const char* step : {"speaker", "microphone", "camera"}) {
        Step(step);
        ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_yes")); }, kStepMs))
            << step << "\n"
            << logs();
        PageShows(teacher, step, &page);
        if (std::string(step) == "microphone") {
            // The microphone's bursts: the bars rise and fall with them.
            QSet<int> lit;
            teacher.WaitFor(
                [&] {
                    lit.insert(LitOnScreen(teacher, QStringLiteral("microphone_level_bar")));
                    lit.remove(-1);
                    return lit.size() >= 2 && *std::max_element(lit.begin(), lit.end()) > 0;
                },
                kStepMs);
            EXPECT_GE(lit.size(), 2) << "the microphone's bars showed " << lit.size() << " heights\n"
                                     << LevelLines(teacher).toStdString();
        }
        if (std::string(step) == "camera") {
            // The tray's menu opens over the open wizard, and closes again.
            QRect icon;
            ASSERT_TRUE(testsupport::WaitFor(
                [&] {
                    icon = tray.IconOf("QZClient");
                    return !icon.isEmpty();
                },
                kStepMs))
                << "the client's icon is in the tray\n"
                << WindowTree().toStdString();
            EXPECT_TRUE(roomharness::ClickAt(icon.center(), 3));
            EXPECT_TRUE(teacher.WaitShown(QStringLiteral("tray_menu"), kStepMs))
                << "the tray menu opens while the wizard is open; the icon at " << icon.x() << "," << icon.y()
                << " " << icon.width() << "x" << icon.height() << "\n"
                << WindowTree().toStdString() << "\n"
                << logs();
            EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            EXPECT_TRUE(teacher.WaitGone(QStringLiteral("tray_menu"), kStepMs));
            // Minimised and back, the wizard paints again.
            const quint32 wizard = WindowIdOf(teacher, QStringLiteral("device_check_wizard"));
            ASSERT_NE(wizard, 0u);
            EXPECT_TRUE(Xdotool({QStringLiteral("windowminimize"), QString::number(wizard)}));
            EXPECT_TRUE(teacher.WaitFor(
                [&] { return !teacher.Find(QStringLiteral("dc_yes")).value("visible").toBool(); }, kStepMs))
                << "minimised";
            EXPECT_TRUE(Xdotool({QStringLiteral("windowactivate"), QString::number(wizard)}));
            QImage back;
            EXPECT_TRUE(testsupport::WaitFor(
                [&] {
                    back = WizardOnScreen(teacher);
                    return Difference(back, page) < 12;
                },
                kStepMs))
                << "restored, the wizard shows its camera page again (difference " << Difference(back, page)
                << ")";
            back.save(ShotsDir() + QStringLiteral("/wizard-camera-restored.png"));
        }
        teacher.Press(QStringLiteral("dc_yes"));
    }

    Step("performance");
    ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_start_check")); }, kStepMs))
        << Said(teacher);
    PageShows(teacher, "performance", &page);
    teacher.Press(QStringLiteral("dc_start_check"));
    ASSERT_TRUE(teacher.WaitFor([&] { return Children(pid).contains("pico-speed"); }, kStepMs))
        << "pico-speed runs as the program's own child\n"
        << Said(teacher);
    ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_next")); }, kPerfMs))
        << logs();
    EXPECT_TRUE(teacher.Logs().contains("perf json")) << "the step ended with the program's result";
    PageShows(teacher, "performance-result", &page);
    teacher.Press(QStringLiteral("dc_next"));

    Step("GPU");
    ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_start_check")); }, kStepMs))
        << Said(teacher);
    PageShows(teacher, "graphics", &page);
    teacher.Press(QStringLiteral("dc_start_check"));
    bool drawn = false;
    ASSERT_TRUE(teacher.WaitFor(
        [&] {
            drawn = Ready(teacher, QStringLiteral("dc_yes"));
            return drawn || Ready(teacher, QStringLiteral("gpu_fail_next"));
        },
        kStepMs))
        << logs();
    std::fprintf(stderr, "device check road: the GPU page %s\n", drawn ? "drew its picture" : "failed");
    teacher.Press(drawn ? QStringLiteral("dc_yes") : QStringLiteral("gpu_fail_next"));

    Step("result");
    ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_close")); }, kStepMs))
        << logs();
    PageShows(teacher, "result", &page);
    EXPECT_TRUE(XErrors(teacher).isEmpty()) << XErrors(teacher).mid(0, 5).join('\n').toStdString();
    const QJsonArray records = Records(backend);
    ASSERT_EQ(CountOf(records, QStringLiteral("deviceCheck")), reportsBefore + 1);
    // The cards show the stand-in's verdict, item by item.
    QJsonObject report;
    for (const QJsonValue& record : records) {
        if (record.toObject().value("route").toString() == "deviceCheck") {
            report = record.toObject();
        }
    }
    const QString title = teacher.Find(QStringLiteral("resultTitle")).value("text").toString();
    std::fprintf(stderr, "device check road: %s\n", qPrintable(title));
    for (const QString item : {"System", "CPU", "CPU Usage", "RAM", "RAM Usage", "GPU", "Download Speed",
                               "Network latency", "Microphone", "Loudspeaker", "Camera"}) {
        const QString value = teacher.Find(QStringLiteral("resultValue_") + item).value("text").toString();
        EXPECT_FALSE(value.isEmpty()) << item.toStdString();
    }
    EXPECT_EQ(teacher.Find(QStringLiteral("resultValue_Loudspeaker")).value("text").toString(), "Available");
    EXPECT_EQ(teacher.Find(QStringLiteral("resultValue_GPU")).value("text").toString(),
              drawn ? "Available" : "Unavailable");
    EXPECT_EQ(Prop(teacher, QStringLiteral("resultBadge_Loudspeaker"), "itemOk"), true);
    EXPECT_EQ(title, drawn ? "Device check passed" : title) << QJsonDocument(report).toJson().toStdString();

    Step("close");
    teacher.Press(QStringLiteral("dc_close"));
    ASSERT_TRUE(teacher.WaitGone(QStringLiteral("device_check_wizard"), kStepMs)) << logs();
    EXPECT_TRUE(teacher.WaitFor(
        [&] {
            const QStringList children = Children(pid);
            return !children.contains("pico-speed") && !children.contains("iperf3");
        },
        kStepMs))
        << Said(teacher);
    EXPECT_TRUE(teacher.WaitFor([&] { return !EngineMapped(pid); }, kStepMs))
        << "the engine library is unloaded\n"
        << Said(teacher);
    EXPECT_TRUE(teacher.WaitFor([&] { return backend.StdErr().contains("released (iperf3 pid"); }, kStepMs))
        << "the test server is given back\n"
        << Said(teacher);
    EXPECT_EQ(teacher.Quit(), 0);
}

// The loopback check on each road of the stand-in engine: the relay's
// datagrams and the real-time signalling library.
class DeviceCheckLoopback : public roomharness::RoomTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(DeviceCheckLoopback, TheLoopbackCheckRunsInTheEchoSession)
{
    if (std::string(GetParam()) == "strell") {
        // The library traces its paths with ICMP echo sockets.
        REQUIRE_ICMP_SOCKET("no route trace on the library's road");
    }
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    // The seed asks teacher1 (relId 10001) for the loopback check.
    {
        QFile file(backend.DataDir() + "/seed.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        seed.insert("deviceCheck",
                    QJsonObject{{"loopback",
                                 QJsonObject{{"10001", QJsonObject{{"required", 1}, {"bandwidth", 5}}}}}});
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(seed).toJson());
    }
    teacher.AddWriterOptions({QStringLiteral("--engine-road"), QLatin1String(GetParam())});
    ASSERT_TRUE(teacher.Start(backend, data.Path() + "/teacher", "teacher1",
                              backend.Password(QStringLiteral("teacher1")), {}))
        << teacher.Error().toStdString();
    const auto logs = [&] { return Said(teacher); };
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("button_device_setting_"), kStepMs)) << logs();
    // The sign-in's loopback request has been answered.
    ASSERT_TRUE(
        teacher.WaitFor([&] { return teacher.Logs().contains("RequestIsLoopDetection json="); }, kStepMs))
        << Said(teacher);
    ASSERT_TRUE(teacher.PressQueued(QStringLiteral("button_device_setting_")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("device_check_wizard"), kStepMs)) << logs();
    teacher.Press(QStringLiteral("dc_start_testing"));
    Step("loopback: bandwidth");
    PassBandwidth(teacher);
    if (HasFatalFailure()) {
        return;
    }
    Step("loopback: speaker");
    teacher.Press(QStringLiteral("dc_no"));
    // The engine's speed samples, which only its echo session sends: on the
    // microphone step (53), then on the camera step (54).
    Step("loopback: microphone");
    // Each carries the route trace of its path.
    EXPECT_TRUE(teacher.WaitFor(
        [&] { return TracesTheRoute(CheckTexts(backend, 53), QStringLiteral("audio_traceroute")); }, kStepMs))
        << CheckTexts(backend, 53).join('\n').toStdString();
    teacher.Press(QStringLiteral("dc_no"));
    Step("loopback: camera");
    EXPECT_TRUE(teacher.WaitFor(
        [&] { return TracesTheRoute(CheckTexts(backend, 54), QStringLiteral("video_traceroute")); }, kStepMs))
        << CheckTexts(backend, 54).join('\n').toStdString();
    // Closing from the camera step sends the loopback quality event.
    ASSERT_TRUE(teacher.WaitFor([&] { return Ready(teacher, QStringLiteral("dc_title_close")); }, kStepMs))
        << Said(teacher);
    teacher.Press(QStringLiteral("dc_title_close"));
    ASSERT_TRUE(teacher.WaitGone(QStringLiteral("device_check_wizard"), kStepMs)) << logs();
    EXPECT_TRUE(teacher.WaitFor([&] { return CheckActions(backend).contains(49); }, kStepMs)) << logs();
    EXPECT_TRUE(CheckActions(backend).contains(45));
    EXPECT_EQ(teacher.Quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, DeviceCheckLoopback, ::testing::Values("relay", "strell"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A class handed over (as the browser does, through a second start of the
// program) while the wizard holds the engine: the wizard closes, with its
// close event, before the room is made.
TEST_F(DeviceCheckRoad, AClassHandedOverWhileTheWizardIsOpenClosesItFirst)
{
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    ASSERT_TRUE(teacher.Start(backend, data.Path() + "/teacher", "teacher1",
                              backend.Password(QStringLiteral("teacher1")), {}))
        << teacher.Error().toStdString();
    const auto logs = [&] { return Said(teacher); };
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("button_device_setting_"), kStepMs)) << logs();
    ASSERT_TRUE(teacher.PressQueued(QStringLiteral("button_device_setting_")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("device_check_wizard"), kStepMs)) << logs();
    // The wizard shows before its engine has finished loading.
    ASSERT_TRUE(teacher.WaitFor([&] { return EngineMapped(teacher.Pid()); }, kStepMs)) << logs();

    Step("hand-over");
    ASSERT_TRUE(teacher.RunHelper(
        QStringLiteral("QZClient"),
        {QStringLiteral("tavlo://shellopen/data=") + roomharness::EnterClassPayload(900001, 10001, 1)},
        nullptr))
        << teacher.Error().toStdString();
    ASSERT_TRUE(teacher.WaitGone(QStringLiteral("device_check_wizard"), kStepMs)) << logs();
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("RoomDialog1V1"), kStepMs)) << logs();
    EXPECT_TRUE(teacher.Logs().contains("a class takes the media engine: the wizard closes")) << logs();
    EXPECT_TRUE(teacher.WaitFor([&] { return CheckActions(backend).contains(45); }, kStepMs)) << logs();
    EXPECT_EQ(teacher.Quit(), 0);
}
