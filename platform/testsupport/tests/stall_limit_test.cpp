// The harness's stall limit: the plain build's 500 ms on every build, grown
// by the build's slowdown as the tests' waits are (the checkers slow the
// interface thread's own work as well), and under the thread checker by its
// first naming of frames.
#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace {

// The build's slowdown for the span of a test, given back after it.
class SlowdownOf
{
public:
    explicit SlowdownOf(int slowdown) : m_before(qgetenv("TAVLO_TEST_SLOWDOWN"))
    {
        qputenv("TAVLO_TEST_SLOWDOWN", QByteArray::number(slowdown));
    }
    ~SlowdownOf() { qputenv("TAVLO_TEST_SLOWDOWN", m_before); }
    SlowdownOf(const SlowdownOf&) = delete;
    SlowdownOf& operator=(const SlowdownOf&) = delete;

private:
    QByteArray m_before;
};

QString StallLine(int cpuMs, int blockedMs, const char* what)
{
    return QStringLiteral("[StallWatch] GUI thread stalled %1 ms (cpu %2 ms, blocked %3 ms, on threads 0 ms, "
                          "on the display 0 ms, on disk syncs 900 ms) in %4\n")
        .arg(cpuMs + blockedMs + 900)
        .arg(cpuMs)
        .arg(blockedMs)
        .arg(QLatin1String(what));
}

} // namespace

TEST(StallLimit, GrowsWithTheBuildsSlowdownAndHoldsThePlainBuildsBound)
{
    struct Case
    {
        int slowdown;
        int cpuMs;
        int blockedMs;
        const char* what;
        bool fails;
    };
    const Case cases[] = {
        // The plain build: 500 ms of own work, no more.
        {1, 400, 101, "QPushButton (QWidget)", true},
        {1, 300, 200, "QPushButton (QWidget)", false},
        {1, 300, 100, "QPushButton (QWidget)", false},
        // Over the time the thread waited for others: not its own.
        {1, 100, 100, "QPushButton (QWidget)", false},
        // Under the thread checker (six times slower): 3000 ms.
        {6, 2000, 900, "QPushButton (QWidget)", false},
        {6, 2500, 501, "QPushButton (QWidget)", true},
        // A stall still known is listed, not failed, on any build.
        {1, 900, 0, "QVideoWidget (HideToParent) of MediaPlay", false},
    };
    for (const Case& c : cases) {
        const SlowdownOf slowdown(c.slowdown);
        EXPECT_EQ(testsupport::StallLimitMs(),
                  testsupport::kStallLimitMs * c.slowdown + testsupport::kCheckersFirstNamingMs);
        EXPECT_EQ(testsupport::ResponsiveLimitMs(),
                  testsupport::kResponsiveLimitMs * c.slowdown + testsupport::kCheckersFirstNamingMs);
        // The thread checker's naming of frames rides on each case's stall.
        const int cpuMs = c.cpuMs + testsupport::kCheckersFirstNamingMs;
        const QString logs = QStringLiteral("a line before\n") + StallLine(cpuMs, c.blockedMs, c.what) +
                             QStringLiteral("a line after\n");
        EXPECT_EQ(testsupport::StallsOverTheLimit(logs).size(), c.fails ? 1 : 0)
            << c.slowdown << " " << c.cpuMs << " + " << c.blockedMs << " " << c.what;
    }
}

TEST(StallLimit, AReportedStallsOwnLengthIsItsWorkAndItsOwnCalls)
{
    // The waits for the program's other threads, the display and disk
    // syncs, and the machine's other work, are not the stall's own.
    const QJsonObject stall{{"ms", 400},        {"cpuMs", 60},     {"blockedMs", 45},
                            {"threadsMs", 200}, {"displayMs", 30}, {"diskMs", 20}};
    EXPECT_EQ(testsupport::OwnMs(stall), 105);
    EXPECT_EQ(testsupport::OwnMs(QJsonObject{{"ms", 900}, {"threadsMs", 850}}), 0);
}
