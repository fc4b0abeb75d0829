// The system monitor's pieces on the offscreen platform: the sampler on
// /proc and /sys files of our own, the socket client against the client's
// own server and a raw one, the painted ball and the window's clicks,
// drags and snapping.
#include "BallWidget.h"
#include "FloatingBall.h"
#include "LocalSocketClient.h"
#include "MemoryOptimizer.h"
#include "PerformanceMonitor.h"
#include "ipc/LocalSocketServer.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void Write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A machine of our own: eth0 up, wlan0 down, lo.
class MachineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Stat(1000, 1000);
        Write(m_root + "/proc/meminfo",
              "MemTotal:        1000000 kB\nMemFree: 1 kB\nMemAvailable:     250000 kB\n");
        Net(0, 0);
        for (const char* name : {"eth0", "wlan0", "lo"}) {
            const QString dir = m_root + "/sys/class/net/" + name;
            Write(dir + "/operstate",
                  QByteArray(name) == "eth0" ? "up\n" : (QByteArray(name) == "lo" ? "unknown\n" : "down\n"));
            Write(dir + "/type", QByteArray(name) == "lo" ? "772\n" : "1\n");
            Write(dir + "/flags", "0x1003\n");
        }
    }
    // busy and idle jiffies of the "cpu" line.
    void Stat(quint64 busy, quint64 idle)
    {
        Write(m_root + "/proc/stat",
              QStringLiteral("cpu  %1 0 0 %2 0 0 0 0 0 0\ncpu0 1 2 3 4\n").arg(busy).arg(idle).toUtf8());
    }
    // Bytes received and sent by eth0 (lo and wlan0 move a lot that must not count).
    void Net(quint64 received, quint64 sent)
    {
        const QString eth =
            QStringLiteral("  eth0: %1 10 0 0 0 0 0 0 %2 10 0 0 0 0 0 0\n").arg(received).arg(sent);
        Write(m_root + "/proc/net/dev",
              ("Inter-|   Receive |  Transmit\n face |bytes packets|bytes\n    lo: 999999999 1 0 0 0 0 0 0 "
               "999999999 1 0 0 0 0 0 0\n" +
               eth + " wlan0: 888888888 1 0 0 0 0 0 0 888888888 1 0 0 0 0 0 0\n")
                  .toUtf8());
    }
    QString m_root = testsupport::TempHome() + "/machine";
};

TEST_F(MachineFixture, SamplerReadsLoadsAndRates)
{
    PerformanceMonitor monitor(nullptr, m_root);
    double cpu = -1;
    int memory = -1;
    quint64 available = 0;
    // The first reading after the first raw sample: a rate over that span.
    Stat(1300, 1100);
    EXPECT_TRUE(monitor.sample(&cpu, &memory, &available));
    EXPECT_DOUBLE_EQ(cpu, 75.0);
    EXPECT_EQ(memory, 75);
    EXPECT_EQ(available, 244u);
    // Within a second the value is reused.
    Stat(1300, 2100);
    EXPECT_TRUE(monitor.sample(&cpu, &memory, &available));
    EXPECT_DOUBLE_EQ(cpu, 75.0);

    double up = -1;
    double down = -1;
    EXPECT_TRUE(monitor.sampleNetwork(&up, &down));
    EXPECT_EQ(up, 0);
    EXPECT_EQ(down, 0);
    Net(1024 * 1024, 2048);
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            monitor.sampleNetwork(&up, &down);
            return down > 0;
        },
        5000));
    EXPECT_GT(down, 100.0);  // 1 MiB over a little more than a second
    EXPECT_LT(down, 1100.0); // lo and wlan0 did not count
    EXPECT_LT(up, down);
    // Counters that went down (an adapter reset) give 0, not a huge rate.
    Net(10, 10);
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            monitor.sampleNetwork(&up, &down);
            return down == 0;
        },
        5000));
    EXPECT_EQ(up, 0);

    // Unreadable files: the last good values, and the failure told.
    QFile::remove(m_root + "/proc/meminfo");
    EXPECT_FALSE(monitor.sample(&cpu, &memory, &available));
    EXPECT_EQ(memory, 75);
    EXPECT_EQ(available, 244u);
}

// The start polls once at once and again soon after from the event loop:
// the ball's window thread did not sleep between the two (120 ms each start).
TEST_F(MachineFixture, StartPollsAtOnceAndAgainWithoutSleeping)
{
    PerformanceMonitor monitor(nullptr, m_root);
    QSignalSpy updates(&monitor, &PerformanceMonitor::metricsUpdated);
    monitor.start(60000);
    ASSERT_EQ(updates.size(), 1) << "the start waited for its second sample";
    EXPECT_EQ(updates[0][0].toDouble(), 0); // one raw sample only: no rate yet
    EXPECT_EQ(updates[0][3].toDouble(), 0);
    monitor.start(60000); // already started: nothing
    EXPECT_EQ(updates.size(), 1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return updates.size() >= 2; }, 5000));
    EXPECT_EQ(updates.size(), 2);
    EXPECT_EQ(updates[1][4].toDouble(), 0); // the network sample is under a second old
}

TEST(MonitorSocketTest, RttTexts)
{
    struct Row
    {
        const char* content;
        int rtt;
    };
    for (const Row& row : {Row{R"({"rtt":35})", 35}, Row{R"({"rtt":"35"})", 35}, Row{R"({"rtt":""})", -1},
                           Row{R"({"rtt":"35.5"})", 0}, Row{"not json", -1}, Row{R"({"rtt":"x"})", 0}}) {
        EXPECT_EQ(LocalSocketClient::RttOf(row.content), row.rtt) << row.content;
    }
    MonitorLogRecord record;
    record.cpu = 12.5;
    record.memoryLoad = 40;
    record.availableMb = 2048;
    record.upload = 1.5;
    record.download = 3;
    const QJsonObject device = MonitorMessage("device_log", record);
    EXPECT_EQ(device.value("cmd").toString(), "device_log");
    EXPECT_EQ(
        device.value("content").toString(),
        R"({"availableMemoryMb":"2048","cpuUse":12.5,"downloadBps":3,"memoryUse":40,"uploadKBps":1.5})");
    record.names = QJsonArray{"a", "b"};
    EXPECT_EQ(MonitorMessage("clean_select_log", record).value("content").toString(),
              R"({"processList":["a","b"],"selected_process_count":2})");
    EXPECT_EQ(MonitorMessage("detail_log", record).value("content").toString(), "{}");
}

QByteArray Frame(const QByteArray& json)
{
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_13);
    out << static_cast<quint32>(json.size());
    return frame + json;
}

// A raw server writes frames cut anywhere, joined, empty and too large.
TEST(MonitorSocketTest, FramesAsTheyArrive)
{
    QLocalServer server;
    const QString path = testsupport::TempHome() + "/raw-server";
    ASSERT_TRUE(server.listen(path));
    LocalSocketClient client;
    QSignalSpy received(&client, &LocalSocketClient::recvMsg);
    QSignalSpy rtts(&client, &LocalSocketClient::setRtt);
    QSignalSpy gone(&client, &LocalSocketClient::disconnected);
    client.sendMsg(QJsonObject{{"cmd", "before"}}); // not connected: dropped
    client.connectToServer(path);
    ASSERT_TRUE(server.waitForNewConnection(testsupport::Patience(5000)));
    QLocalSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return client.isConnected(); }));
    EXPECT_EQ(peer->bytesAvailable(), 0);

    const QByteArray first = Frame(R"({"cmd":"qz_network_info","content":"{\"rtt\":\"35\"}"})");
    const QByteArray second = Frame(R"({"cmd":"other","content":"{}"})");
    peer->write(first.left(2));
    peer->flush();
    QTest::qWait(0);
    peer->write(first.mid(2, 5));
    peer->flush();
    ASSERT_TRUE(testsupport::StaysFalse([&]() { return !received.isEmpty(); }, 100));
    peer->write(first.mid(7) + Frame({}) + Frame("[1]") + second);
    peer->flush();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return received.size() == 2; }));
    EXPECT_EQ(received[0][0].toJsonObject().value("cmd").toString(), "qz_network_info");
    EXPECT_EQ(received[1][0].toJsonObject().value("cmd").toString(), "other");
    ASSERT_EQ(rtts.size(), 1);
    EXPECT_EQ(rtts[0][0].toInt(), 35);

    // A length over the limit closes the connection instead of waiting.
    QByteArray huge;
    QDataStream out(&huge, QIODevice::WriteOnly);
    out << static_cast<quint32>(LocalSocketServer::kMaxFrameBytes + 1);
    peer->write(huge);
    peer->flush();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !client.isConnected(); }));
}

// The client's own server gets the monitor's messages, in order.
TEST(MonitorSocketTest, ReachesTheClientsServer)
{
    LocalSocketServer server;
    ASSERT_TRUE(server.start(QStringLiteral("monitor-test-server")));
    QList<QPair<QString, QString>> messages;
    QObject::connect(&server, &LocalSocketServer::messageReceived,
                     [&](const QString& cmd, const QString& content) {
                         messages.append({cmd, content});
                     });
    LocalSocketClient client;
    QSignalSpy rtts(&client, &LocalSocketClient::setRtt);
    client.connectToServer(QStringLiteral("monitor-test-server"));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return client.isConnected() && server.clientCount() == 1; }));
    client.sendMsg(MonitorMessage("device_log", MonitorLogRecord()));
    client.sendMsg(MonitorMessage("clear_log", MonitorLogRecord{0, 0, 0, 0, 0, "3.5", {}}));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return messages.size() == 2; }));
    EXPECT_EQ(messages[0].first, "device_log");
    EXPECT_EQ(messages[1].first, "clear_log");
    EXPECT_EQ(messages[1].second, R"({"clean_type":"quick_clean","clickMemoryClean":"3.5"})");
    server.sendMsg(QJsonObject{{"cmd", "qz_network_info"}, {"content", R"({"rtt":"120"})"}});
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !rtts.isEmpty(); }));
    EXPECT_EQ(rtts[0][0].toInt(), 120);
}

// The ring's top, where the value arc starts, in the ball's colour.
TEST(BallWidgetTest, LevelColoursAndHover)
{
    struct Row
    {
        int value;
        QColor ring;
        const char* image;
    };
    const Row rows[] = {{49, QColor(43, 255, 110), ":/greenBK.png"},
                        {50, QColor(242, 168, 18), ":/orangeBK.png"},
                        {74, QColor(242, 168, 18), ":/orangeBK.png"},
                        {75, QColor(232, 70, 106), ":/redBK.png"}};
    for (const Row& row : rows) {
        BallWidget ball;
        ball.resize(142, 170);
        ball.setValue(row.value);
        EXPECT_EQ(ball.ringColor(), row.ring) << row.value;
        EXPECT_EQ(ball.backgroundImage(), row.image) << row.value;
        const QImage picture = ball.grab().toImage();
        // Ball centre (2.84 + 48, 37 + 48); ring radius 36 + 6.12.
        const QColor top = picture.pixelColor(51, 43);
        EXPECT_NEAR(top.red(), row.ring.red(), 40) << row.value;
        EXPECT_NEAR(top.green(), row.ring.green(), 40) << row.value;
        EXPECT_NEAR(top.blue(), row.ring.blue(), 40) << row.value;
        EXPECT_EQ(ball.ballRect(), QRect(3, 37, 96, 96));
    }
    EXPECT_FALSE(BallWidget::loadScaledPixmap(":/greenBK.png", QSize(96, 96), 1.5).isNull());
    EXPECT_EQ(BallWidget::loadScaledPixmap(":/greenBK.png", QSize(96, 96), 1.5).size(), QSize(144, 144));
    EXPECT_TRUE(BallWidget::loadScaledPixmap(":/missing.png", QSize(96, 96), 1).isNull());

    // The centre shows the number up to hover 0.5, the rocket past it.
    BallWidget ball;
    ball.resize(142, 170);
    ball.setValue(42);
    auto centre = [&](double hover) {
        ball.setHoverProgress(hover);
        return ball.grab().toImage().copy(QRect(31, 62, 40, 46));
    };
    const QImage rest = centre(0.2);
    EXPECT_EQ(centre(0.5), rest);
    EXPECT_NE(centre(0.51), rest);
    EXPECT_TRUE(ball.detailHitRect().width() > 20); // slid out
}

TEST(FloatingBallTest, SnapTable)
{
    const QRect area(0, 0, 1000, 800);
    const QSize size(142, 170);
    struct Row
    {
        QPoint released;
        QPoint snapped;
    };
    const Row rows[] = {
        {{100, 300}, {16, 300}}, // nearer the left
        {{700, 300}, {1000 - 1 - 142 - 16, 300}},
        {{429, 300}, {1000 - 1 - 142 - 16, 300}}, // midway (|x| = |right - x - w|): right
        {{100, -50}, {16, 16}},
        {{100, 900}, {16, 800 - 1 - 170 - 16}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FloatingBall::SnapPosition(area, row.released, size), row.snapped) << row.released.x();
    }
}

class FloatingBallWindow : public MachineFixture
{
protected:
    void SetUp() override
    {
        MachineFixture::SetUp();
        FloatingBall::Parts parts;
        parts.procRoot = m_root; // no processes to trim here
        parts.serverName = testsupport::TempHome() + "/nobody-listens";
        parts.intervalMs = 60000;
        ball = std::make_unique<FloatingBall>(parts);
        ball->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ball.get()));
        ball->ball()->repaint();
    }
    std::unique_ptr<FloatingBall> ball;
};

TEST_F(FloatingBallWindow, ClicksAndDrags)
{
    QSignalSpy clicks(ball->ball(), &BallWidget::clicked);
    BallWidget* widget = ball->ball();
    const QPoint centre = widget->mapTo(ball.get(), widget->ballRect().center());
    // A move of 4 px is still a click: Boost RAM.
    QTest::mousePress(ball.get(), Qt::LeftButton, {}, centre);
    QTest::mouseMove(ball.get(), centre + QPoint(2, 2));
    QTest::mouseRelease(ball.get(), Qt::LeftButton, {}, centre + QPoint(2, 2));
    ASSERT_EQ(clicks.size(), 1);
    // The click returns before the run ends: the run is on a thread of its own.
    EXPECT_NE(ball->temporaryMessage(), "Select");
    // "Cleaned 0.0 MB", and at once "Select": no row of the panel is checked.
    ASSERT_TRUE(testsupport::WaitFor([&] { return ball->temporaryMessage() == "Select"; }, 10000));
    EXPECT_EQ(widget->label(), "Select");
    // The transparent corner is outside the ball.
    const QPoint corner = widget->mapTo(ball.get(), widget->ballRect().topLeft() + QPoint(2, 2));
    QTest::mouseClick(ball.get(), Qt::LeftButton, {}, corner);
    EXPECT_EQ(clicks.size(), 1);
    // Past 4 px it is a drag, and the window snaps to the nearer side.
    const QPoint before = ball->pos();
    QMouseEvent press(QEvent::MouseButtonPress, centre, ball->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(ball.get(), &press);
    const QPoint far = centre + QPoint(-300, 3);
    QMouseEvent move(QEvent::MouseMove, far, ball->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(ball.get(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, far, ball->mapToGlobal(far), Qt::LeftButton, Qt::NoButton,
                        {});
    QApplication::sendEvent(ball.get(), &release);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_NE(ball->pos(), before);
    const QRect area = ball->screen()->availableGeometry();
    EXPECT_TRUE(ball->x() == area.left() + 16 || ball->x() == area.right() - ball->width() - 16) << ball->x();
    // The message goes after 2.5 s.
    EXPECT_TRUE(testsupport::WaitFor([&]() { return widget->label() == "Boost RAM"; }, 5000));
}

// The window is cut to what the ball paints (without a compositing manager
// the rest of a translucent window shows black): the ball and the closed
// tab at rest, the slid-out tab while hovered, never the corners.
TEST_F(FloatingBallWindow, TheWindowIsCutToTheBallAndItsTab)
{
    BallWidget* widget = ball->ball();
    const QRect round = widget->ballRect().translated(widget->pos());
    const QPoint farTab =
        widget->mapTo(ball.get(), QPoint(widget->ballRect().right() + 30, widget->ballRect().center().y()));
    struct Row
    {
        double hover;
        QPoint point;
        bool inside;
    };
    const Row rows[] = {
        {0, round.center(), true},
        {0, round.topLeft() + QPoint(3, 3), false},
        {0, round.bottomRight() - QPoint(3, 3), false},
        {0, QPoint(ball->width() - 2, 2), false},
        {0, QPoint(ball->width() - 2, ball->height() - 2), false},
        {0, farTab, false},
        {1, round.center(), true},
        {1, farTab, true},
        {1, QPoint(ball->width() - 2, 2), false},
    };
    for (const Row& row : rows) {
        widget->setHoverProgress(row.hover);
        EXPECT_FALSE(ball->mask().isEmpty());
        EXPECT_EQ(ball->mask().contains(row.point), row.inside)
            << row.hover << " " << row.point.x() << "," << row.point.y();
    }
}

// The slid-out tab's "Details" fits between the tab's margin and its arrow,
// and the tab ends inside the window (and inside its cut).
TEST_F(FloatingBallWindow, TheDetailTabsLabelFitsTheTabAndTheTabTheWindow)
{
    BallWidget* widget = ball->ball();
    widget->setHoverProgress(1);
    const QRectF text = widget->detailTextRect();
    EXPECT_LE(QFontMetricsF(BallWidget::detailFont()).horizontalAdvance(BallWidget::detailText()),
              text.width())
        << text.width();
    EXPECT_TRUE(QRectF(widget->rect()).contains(text)) << text.right() << " > " << widget->width();
    const QPoint end = widget->mapTo(ball.get(), text.center().toPoint());
    EXPECT_TRUE(ball->mask().contains(end));
}

// The class's delay comes only while a class is open: the ball then stays
// shown but no longer above the classroom (whose side panel lies at the
// same edge), and is on top again once the class is over.
TEST_F(FloatingBallWindow, DelayFromTheClientAndTheClassroomOverTheBall)
{
    EXPECT_EQ(ball->rtt(), -1);
    EXPECT_TRUE(ball->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    emit ball->socketClient()->setRtt(88);
    EXPECT_EQ(ball->rtt(), 88);
    EXPECT_FALSE(ball->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(ball->isVisible());
    emit ball->socketClient()->setRtt(-1);
    EXPECT_TRUE(ball->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(ball->isVisible());
}

// "Boost RAM" never trims the product's own processes, the class client
// first among them, nor itself: only the user's other programs.
TEST(MemoryOptimizerTest, TheProductsOwnProcessesAreNeverTrimmed)
{
    const QString dir = QDir(testsupport::TempHome()).filePath(QStringLiteral("boost"));
    QDir().mkpath(dir);
    const QString client = dir + QStringLiteral("/QZClient");
    QFile::remove(client);
    ASSERT_TRUE(testsupport::CopyProgram(QStringLiteral("/bin/sleep"), client));
    QProcess product;
    QProcess other;
    product.start(client, {QStringLiteral("30")});
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(product.waitForStarted(testsupport::Patience(5000)));
    ASSERT_TRUE(other.waitForStarted(testsupport::Patience(5000)));
    const auto pid = [](const QProcess& p) { return static_cast<pid_t>(p.processId()); };
    ASSERT_TRUE(testsupport::WaitFor([&] { return ProcessName("/proc", pid(product)) == "qzclient"; }, 5000));
    const MemoryOptimizer optimizer(QStringLiteral("/proc"));
    EXPECT_TRUE(optimizer.productPids().contains(pid(product)));
    const QVector<pid_t> targets = optimizer.targets();
    EXPECT_FALSE(targets.contains(pid(product))) << "the class client";
    EXPECT_FALSE(targets.contains(::getpid())) << "the monitor itself";
    EXPECT_TRUE(targets.contains(pid(other))) << "another program of the user";
    product.kill();
    other.kill();
    testsupport::Ended(product, 5000);
    testsupport::Ended(other, 5000);
}

} // namespace
