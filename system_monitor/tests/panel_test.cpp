// The process list, ending processes and the clean-up panel with real
// child processes: busy children grouped under their parent, shares over
// the window, identities checked before a kill, the panel's cells and
// buttons, and "Killed 2" through the ball.
#include "CleanupPanel.h"
#include "FloatingBall.h"
#include "ProcessInspector.h"
#include "ipc/LocalSocketServer.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A parent that does nothing but wait, with busy children of its own.
class BusyFamily
{
public:
    // Starts python3, which starts the given number of "yes" children writing to the null device
    // and then blocks reading its standard input, so the parent itself uses next to no processor
    // time. The constructor returns when Children() sees them all, or after the wait runs out
    // without reporting it; a test that needs the exact number asserts it on Children().
    explicit BusyFamily(int children)
    {
        m_parent.setStandardOutputFile(QProcess::nullDevice());
        m_parent.start("python3",
                       {"-c", QStringLiteral("import subprocess,sys\n"
                                             "ps=[subprocess.Popen(['yes'],stdout=subprocess.DEVNULL) "
                                             "for _ in range(%1)]\nsys.stdin.read()\n")
                                  .arg(children)});
        m_parent.waitForStarted(testsupport::Patience(10000));
        testsupport::WaitFor([&]() { return Children().size() == children; }, 10000);
    }
    ~BusyFamily()
    {
        // The children go first because Children() finds them by their parent's pid: once the
        // parent is dead they belong to another process, would no longer be found and would run
        // on.
        for (const pid_t child : Children()) {
            ::kill(child, SIGKILL);
        }
        m_parent.kill();
        testsupport::Ended(m_parent, 5000);
    }
    pid_t Parent() const { return static_cast<pid_t>(m_parent.processId()); }
    // Reads /proc afresh on each call, so tests can poll it to see a child end. A killed child
    // stays in /proc as a zombie (state Z), since the python parent never waits for it; without
    // leaving zombies out the count would not drop after a kill.
    QVector<pid_t> Children() const
    {
        QVector<pid_t> pids;
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat("/proc/" + entry + "/stat");
            // Directories of /proc that are not processes have no such file, and a process may end
            // between the listing and the open.
            if (!stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray text = stat.readAll();
            // The name in parentheses may itself hold spaces or parentheses, so the split starts
            // two characters past the last ")". From "123 (yes) R 45 ..." it gives "R" as field 0,
            // the state, and "45" as field 1, the parent's pid.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            // Once it runs "yes" (right after the fork it is still python).
            if (fields.value(1).toLongLong() == Parent() && fields.value(0) != "Z" &&
                text.contains("(yes)")) {
                pids << entry.toInt();
            }
        }
        return pids;
    }

private:
    QProcess m_parent;
};

TEST(ProcessInspectorTest, NamesSharesAndWindows)
{
    // The first three are one name in three spellings: case, outer spaces and the .exe ending make
    // no difference.
    for (const char* listed :
         {"QZClient.exe", "qzclient", " QZCLIENT ", "bash", "xorg", "Snaplet.exe", "voxmill"}) {
        EXPECT_TRUE(ProcessInspector::isListedProcessName(listed)) << listed;
    }
    EXPECT_FALSE(ProcessInspector::isListedProcessName("firefox"));
    // The name is not a listed one, as just checked, so here it is the pid that excludes the
    // process.
    EXPECT_TRUE(ProcessInspector::isExcludedProcess(4, "firefox"));
    // 100 ms of time over a 100 ms window on 4 processors: a quarter.
    EXPECT_DOUBLE_EQ(ProcessInspector::Share(0, 1000000, 100, 4), 25.0);
    EXPECT_DOUBLE_EQ(ProcessInspector::Share(5, 5, 100, 1), 0.0);
    EXPECT_DOUBLE_EQ(ProcessInspector::Share(0, 99000000, 100, 1), 100.0);

    ProcessInspector inspector;
    bool answered = false;
    // Blank names leave nothing to look for, so the callback gets an empty list. The flag takes
    // the list's emptiness, so a call with entries in it would fail too.
    inspector.queryByNames(
        {" ", ""}, [&](const auto& list) { answered = list.isEmpty(); }, 250);
    EXPECT_TRUE(answered);                  // at once, without a timer
    inspector.queryByNames({"x"}, {}, 250); // no callback: nothing at all

    // A window of 50 ms is measured over 100.
    BusyFamily family(1);
    QElapsedTimer timer;
    timer.start();
    QVector<ProcessInspector::ProcessInfo> result;
    bool done = false;
    inspector.queryByNames(
        {"YES"}, [&](const auto& list) { result = list, done = true; }, 50);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return done; }, 5000));
    EXPECT_GE(timer.elapsed(), 100);
    // Another "yes" may be running on the machine, so neither the number of results nor the pid is
    // checked.
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(result.first().name, "yes");
}

TEST(ProcessInspectorTest, BusyChildrenShowOnceUnderTheirParent)
{
    BusyFamily family(2);
    ASSERT_EQ(family.Children().size(), 2);
    ProcessInspector inspector;
    QVector<ProcessInspector::ProcessInfo> top;
    bool done = false;
    inspector.queryTopProcesses([&](const auto& list) { top = list, done = true; }, 1000, 500);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return done; }, 5000));
    // hardware_concurrency() may return 0 when the number is unknown; at least 1 keeps the
    // division below valid.
    const int cpus = std::max(1u, std::thread::hardware_concurrency());
    bool found = false;
    for (const auto& info : top) {
        EXPECT_FALSE(ProcessInspector::isListedProcessName(info.name)) << info.name.toStdString();
        EXPECT_FALSE(family.Children().contains(static_cast<pid_t>(info.pid))) << "a child listed on its own";
        if (static_cast<pid_t>(info.pid) == family.Parent()) {
            found = true;
            // The process name may carry a version after "python3", so only its start is compared.
            EXPECT_TRUE(info.name.startsWith("python3")) << info.name.toStdString();
            // The two children's shares added up: counted (above the 0.1
            // floor) and at most two processors' worth.
            EXPECT_GT(info.cpuPercent, 0.1);
            // Shares are of the whole machine: with 8 processors two fully busy children make 200
            // / 8 = 25, and the 1 on top leaves room for measuring error.
            EXPECT_LE(info.cpuPercent, 200.0 / cpus + 1) << info.cpuPercent;
        }
    }
    // Without this an empty list, or one lacking the parent, would pass, as the loop would have
    // nothing to check.
    EXPECT_TRUE(found);
}

TEST(ProcessInspectorTest, OnlyTheListedProcessIsEnded)
{
    BusyFamily family(2);
    const QVector<pid_t> children = family.Children();
    ASSERT_EQ(children.size(), 2);
    ProcessInspector inspector;
    ProcessInspector::ProcessSample a;
    ProcessInspector::ProcessSample b;
    ASSERT_TRUE(inspector.readSample(children[0], &a));
    ASSERT_TRUE(inspector.readSample(children[1], &b));
    // The second row's pid now belongs to a process started at another time.
    const QVector<ProcessInspector::ProcessInfo> rows{
        {static_cast<unsigned long>(a.pid), a.name, 50, 1, a.imagePath, a.startTime},
        {static_cast<unsigned long>(b.pid), b.name, 50, 1, b.imagePath, b.startTime + 1},
        {999999999, "gone", 1, 1, {}, 1}};
    // Only the first row counts: the second has the right pid but a start time one off, and the
    // third's pid is above the highest Linux allows.
    EXPECT_EQ(TerminateProcesses(rows), 1);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return family.Children().size() == 1; }, 5000));
    // The count alone would not tell which child was ended; the survivor must be the one whose
    // start time did not match.
    EXPECT_TRUE(family.Children().contains(b.pid));
}

TEST(CleanupPanelTest, CellsAndButtons)
{
    CleanupPanel panel;
    EXPECT_EQ(panel.valueLabel(3)->text(), "--");
    struct Row
    {
        double cpu;
        int memory;
        quint64 free;
        int rtt;
        const char* texts[4];
        const char* colors[4];
    };
    // The colour follows the rounded number: 74.6 shows as 75 and is red like a memory load of 75,
    // while 49.4 shows as 49 and stays green. Free memory comes in MB and shows in GB, with one
    // decimal below 10 (2048 / 1024 = "2.0") and none from there on (10650 / 1024 = 10.4, "10"). A
    // delay of -1 means none is known.
    const Row rows[] = {
        {74.6, 49, 2048, 80, {"75", "49", "2.0", "80"}, {"#e2576b", "#3fb27f", "#000000", "#f0a93c"}},
        {49.4, 50, 10650, 199, {"49", "50", "10", "199"}, {"#3fb27f", "#f0a93c", "#000000", "#f0a93c"}},
        {10, 75, 0, 200, {"10", "75", "0.0", "200"}, {"#3fb27f", "#e2576b", "#000000", "#e2576b"}},
        {0, 0, 512, -1, {"0", "0", "0.5", "--"}, {"#3fb27f", "#3fb27f", "#000000", "#000000"}},
    };
    for (const Row& row : rows) {
        panel.setMetrics(row.cpu, row.memory, row.free, row.rtt);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(panel.valueLabel(i)->text(), row.texts[i]) << row.cpu << " " << i;
            EXPECT_TRUE(panel.valueLabel(i)->styleSheet().contains(row.colors[i])) << row.cpu << " " << i;
        }
    }
    const QVector<ProcessInspector::ProcessInfo> list{
        {11, "firefox", 30, 500, {}, 1}, {12, "qzclient", 3, 100, {}, 1}, {13, "", 2, 1, {}, 1}};
    panel.setRemovableProcesses(list);
    EXPECT_EQ(panel.removableProcesses().size(), 2); // the product's own is not offered
    EXPECT_FALSE(panel.cleanupButton()->isEnabled());
    EXPECT_EQ(panel.cleanupButton()->cursor().shape(), Qt::ForbiddenCursor);
    QWidget* first = panel.removableList()->itemWidget(panel.removableList()->item(0));
    auto* box = first->findChild<ProcessCheckBox*>();
    ASSERT_NE(box, nullptr);
    box->setChecked(true);
    EXPECT_TRUE(panel.cleanupButton()->isEnabled());
    // The empty name gets the "?" badge.
    QWidget* second = panel.removableList()->itemWidget(panel.removableList()->item(1));
    bool badge = false;
    for (QLabel* label : second->findChildren<QLabel*>()) {
        badge = badge || label->text() == "?";
    }
    EXPECT_TRUE(badge);
    panel.setRemovableProcesses(list); // a refresh clears the checks
    EXPECT_FALSE(panel.cleanupButton()->isEnabled());
    // The same list given to the other side: here only the product's own "qzclient" is kept.
    panel.setProductProcesses(list);
    EXPECT_EQ(panel.productList()->count(), 1);
    panel.setRemovableProcesses({});
    // An empty list still leaves one row, which holds a notice and no check box, so a count above
    // 0 does not mean there are processes.
    ASSERT_EQ(panel.removableList()->count(), 1);
    auto* notice = qobject_cast<QLabel*>(panel.removableList()->itemWidget(panel.removableList()->item(0)));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "No removable high-CPU apps right now.");
}

// Two checked busy children: "Killed 2", the messages in order, and the
// drop in load with the next metrics update.
TEST(CleanupPanelTest, EndingTwoCheckedProcessesThroughTheBall)
{
    LocalSocketServer server;
    ASSERT_TRUE(server.start(QStringLiteral("panel-test-server")));
    QStringList commands;
    QObject::connect(&server, &LocalSocketServer::messageReceived,
                     [&](const QString& cmd, const QString&) { commands << cmd; });
    FloatingBall::Parts parts;
    parts.serverName = QStringLiteral("panel-test-server");
    parts.intervalMs = 500;
    FloatingBall ball(parts);
    ball.show();
    // The client drops messages sent while it is not connected, so the click must wait for the
    // connection.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return server.clientCount() == 1; }));
    // The panel is open (and has its first lists) before the rows are chosen.
    emit ball.ball()->detailClicked();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return ball.panel()->removableList()->count() > 0; }, 5000));
    BusyFamily family(2);
    const QVector<pid_t> children = family.Children();
    ASSERT_EQ(children.size(), 2);
    ProcessInspector inspector;
    QVector<ProcessInspector::ProcessInfo> rows;
    for (const pid_t pid : children) {
        ProcessInspector::ProcessSample s;
        ASSERT_TRUE(inspector.readSample(pid, &s));
        // The two loads are made up, but the start time must be the real one, or
        // TerminateProcesses would pass the row over.
        rows << ProcessInspector::ProcessInfo{
            static_cast<unsigned long>(pid), s.name, 50, 1, s.imagePath, s.startTime};
    }
    CleanupPanel* panel = ball.panel();
    // From here to the click nothing waits: a refresh of the list in between would clear the
    // checks.
    panel->setRemovableProcesses(rows);
    for (int i = 0; i < panel->removableList()->count(); ++i) {
        panel->removableList()
            ->itemWidget(panel->removableList()->item(i))
            ->findChild<ProcessCheckBox*>()
            ->setChecked(true);
    }
    // Positions below count from just before the click, without the messages of the start and the
    // opened panel.
    commands.clear();
    QTest::mouseClick(panel->cleanupButton(), Qt::LeftButton);
    // Read with no wait, so the click itself must end the processes and set the message before it
    // returns.
    EXPECT_EQ(ball.temporaryMessage(), "Killed 2");
    EXPECT_TRUE(testsupport::WaitFor([&]() { return family.Children().isEmpty(); }, 5000));
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return commands.contains("cpu_clean_num"); }, 10000))
        << commands.join(' ').toStdString();
    const int select = commands.indexOf("clean_select_log");
    // Stops here if the message is missing: with -1 the next line would look at the first message
    // instead. An order that passes is device_log, clean_select_log, refresh_log, cpu_clean_num,
    // at 0 to 3.
    ASSERT_GE(select, 0);
    EXPECT_EQ(commands.value(select + 1), "refresh_log");
    EXPECT_LT(commands.indexOf("device_log"), select);
    EXPECT_GT(commands.indexOf("cpu_clean_num"), select);
}

} // namespace
