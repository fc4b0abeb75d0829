/*
 * Checks the server-corrected clock and the conversions between epoch seconds and text. The clock
 * test feeds TimeUtils a server time made of the local clock plus a shift and expects the
 * corrected getters to follow it. TimeUtils is one instance for the process, so the fixture brings
 * its offset back to about zero after each test. The zone tests run once per TZ value through
 * ZoneGuard, which must outlive every conversion it covers.
 */
#include "utils/TimeUtils.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Switches the process's zone for one test and restores it.
class ZoneGuard
{
public:
    // Whether TZ was set is kept apart from its value, as qgetenv gives an empty array both for an
    // unset and for an empty variable.
    explicit ZoneGuard(const char* tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        // The C library keeps the zone it has read; this makes it read TZ again.
        tzset();
    }
    ~ZoneGuard()
    {
        if (m_had) {
            qputenv("TZ", m_old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

class TimeUtilsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        TimeUtils::GetInstance()->UpdateCRTTimeFromSVC(QDateTime::currentSecsSinceEpoch(), 8);
    }
};

TEST_F(TimeUtilsTest, ServerOffsetCorrectsEveryGetter)
{
    TimeUtils* t = TimeUtils::GetInstance();
    for (qint64 shift : {qint64(0), qint64(3600), qint64(-86400 * 3)}) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        t->UpdateCRTTimeFromSVC(now + shift, 8);
        // A second may turn between taking now and the reads, so the checks allow a small distance
        // instead of asking for equality.
        EXPECT_NEAR(double(t->ServerOffsetSeconds()), double(shift), 1.0);
        EXPECT_NEAR(double(t->GetCurrentCRTSecond()), double(now + shift), 2.0);
        EXPECT_NEAR(double(t->GetCurrentCRTMSecond()), double((now + shift) * 1000), 2000.0);
        EXPECT_NEAR(double(t->GetCurrentBeijingCRTSecond()), double(now + shift), 2.0);
        QDateTime dt;
        t->GetCurrentDataTime(dt);
        EXPECT_NEAR(double(dt.toSecsSinceEpoch()), double(now + shift), 2.0);
        // The minute form is the plain local clock, never corrected.
        EXPECT_NEAR(double(t->GetCurrentBeijingCRTMinute()), double(now / 60), 1.0);
    }
    QString s;
    t->GetCurrentDataTimeString(s);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$)").match(s).hasMatch())
        << s.toStdString();
}

struct BeijingCase
{
    const char* text;
    qint64 epoch;
};

// Wall-clock texts in Asia/Shanghai and their instants; the second falls in
// New York's spring-forward gap and the third in its autumn overlap.
const BeijingCase kBeijing[] = {
    {"2024-03-01 08:00:00", 1709251200},
    {"2024-03-10 02:30:00", 1710009000},
    {"2024-11-03 01:30:00", 1730568600},
    {"1999-12-31 23:59:59", 946655999},
};

class BeijingZones : public ::testing::TestWithParam<const char*>
{
};

TEST_P(BeijingZones, ShanghaiFormsDoNotDependOnTheMachineZone)
{
    ZoneGuard zone(GetParam());
    for (const BeijingCase& c : kBeijing) {
        EXPECT_EQ(TimeUtils::getBeijingTimeZoneTimestamp(c.text, "yyyy-MM-dd hh:mm:ss"), c.epoch) << c.text;
        // An empty format means the full form with milliseconds: 1709251200 gives "2024-03-01
        // 08:00:00.000".
        EXPECT_EQ(TimeUtils::getBeijingTimeByTimestamp(c.epoch, ""), QString(c.text) + ".000");
        EXPECT_EQ(TimeUtils::getBeijingTimeByTimestamp(c.epoch, "yyyy/MM/dd"),
                  QString(c.text).left(10).replace('-', '/'));
    }
    EXPECT_EQ(TimeUtils::getBeijingTimeZoneTimestamp("not a time", "yyyy-MM-dd hh:mm:ss"), -1);
    // Fits the pattern but names no real day, so it fails like unreadable text.
    EXPECT_EQ(TimeUtils::getBeijingTimeZoneTimestamp("2024-02-30 00:00:00", "yyyy-MM-dd hh:mm:ss"), -1);
}

TEST_P(BeijingZones, LocalFormsFollowTheMachineZone)
{
    ZoneGuard zone(GetParam());
    QString s;
    TimeUtils::CRTSecondToString(1709251200, s);
    QDateTime dt;
    TimeUtils::CRTSecondToDateTime(1709251200, dt);
    EXPECT_EQ(dt.toSecsSinceEpoch(), 1709251200);
    EXPECT_EQ(s, QDateTime::fromSecsSinceEpoch(1709251200).toString("yyyy-MM-dd hh:mm:ss"));
    if (QByteArray(GetParam()) == "UTC") {
        EXPECT_EQ(s, "2024-03-01 00:00:00");
    } else {
        // New York is five hours behind UTC in winter, so midnight of 1 March is 19:00 the day
        // before, the 29th in a leap year.
        EXPECT_EQ(s, "2024-02-29 19:00:00");
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, BeijingZones, ::testing::Values("UTC", "America/New_York"));

} // namespace
