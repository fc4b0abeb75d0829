// A program's log as the tests read it back by its pid: a pid handed out
// again must never bring an ended program's lines into the new one's.
#include "testsupport/ProgramLog.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::ProgramLog;

constexpr qint64 kPid = 4711;

bool Append(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(text) == text.size();
}

bool Rewrite(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

struct ProgramLogTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // A folder name with blanks and letters beyond ASCII, as a user's.
        logs = folder.path() + QStringLiteral("/Über uns logs");
        ASSERT_TRUE(QDir().mkpath(logs + QStringLiteral("/deeper one")));
    }
    QString At(const QString& name) const { return logs + QLatin1Char('/') + name; }

    QTemporaryDir folder{testsupport::TempHome() + QStringLiteral("/program-log-XXXXXX")};
    QString logs;
};

// Files named by the pid: an ended program's file with the same pid, and
// its earlier lines, are not read; the new program's file and what it
// appends to the old one are; another pid's file is not.
TEST_F(ProgramLogTest, FilesNamedByThePidHoldOnlyWhatWasWrittenSinceTheStart)
{
    const QString old = At(QStringLiteral("Tool_2026-01-01_%1.log").arg(kPid));
    ASSERT_TRUE(Append(old, "an ended program's line\n"));
    ASSERT_TRUE(Append(At(QStringLiteral("Tool_2026-01-01_%1.log").arg(kPid + 1)), "other\n"));

    ProgramLog log(logs, QStringLiteral("Tool_*_%1.log"));
    EXPECT_TRUE(log.Text().isEmpty()) << "nothing before its pid is known";
    log.SetPid(kPid);
    EXPECT_TRUE(log.Text().isEmpty()) << log.Text().toStdString();
    EXPECT_TRUE(log.Files().isEmpty());
    EXPECT_FALSE(log.Wait(QStringLiteral("an ended program's line"), 0));

    const QString fresh = At(QStringLiteral("Tool_2026-01-02_%1.log").arg(kPid));
    ASSERT_TRUE(Append(fresh, "started\n"));
    ASSERT_TRUE(Append(old, "appended\n"));
    ASSERT_TRUE(Append(At(QStringLiteral("Tool_2026-01-02_%1.log").arg(kPid + 1)), "other again\n"));
    EXPECT_EQ(log.Text(), QStringLiteral("appended\nstarted\n"));
    EXPECT_EQ(log.Files(), QStringList({old, fresh}));
    EXPECT_EQ(log.Count(QStringLiteral("started")), 1);
    EXPECT_TRUE(log.Wait(QStringLiteral("started"), 0));
}

// One file of many programs whose lines carry the pid: only the lines of
// this pid written since the start, in files of any name the pattern takes.
TEST_F(ProgramLogTest, LinesMarkedByThePidHoldOnlyThisRunsOwn)
{
    const QByteArray earlier = QStringLiteral("[t] [%1] [x] an ended program's line\n").arg(kPid).toUtf8();
    const QString shared = At(QStringLiteral("Service_1.log"));
    ASSERT_TRUE(Append(shared, earlier));

    ProgramLog log(logs, QStringLiteral("Service*.log"), QStringLiteral("] [%1] ["));
    log.SetPid(kPid);
    ASSERT_TRUE(Append(
        shared,
        QStringLiteral("[t] [%1] [x] started\n[t] [%2] [x] another's\n").arg(kPid).arg(kPid * 10).toUtf8()));
    ASSERT_TRUE(Append(At(QStringLiteral("Service_2.log")),
                       QStringLiteral("[t] [%1] [x] next second\n").arg(kPid).toUtf8()));
    EXPECT_EQ(log.Text(), QStringLiteral("[t] [%1] [x] started\n[t] [%1] [x] next second\n").arg(kPid));
}

// A file written anew since the start (shorter than it was) is this run's
// from its beginning; files in subfolders count where asked for.
TEST_F(ProgramLogTest, AFileWrittenAnewAndSubfoldersAreRead)
{
    const QString old = At(QStringLiteral("Tool_a_%1.log").arg(kPid));
    ASSERT_TRUE(Append(old, "a long line of an ended program\n"));
    const QString deep = At(QStringLiteral("deeper one/Tool_b_%1.log").arg(kPid));
    ASSERT_TRUE(Append(deep, "deep and old\n"));

    ProgramLog flat(logs, QStringLiteral("Tool_*_%1.log"));
    ProgramLog all(logs, QStringLiteral("Tool_*_%1.log"), QString(), ProgramLog::Depth::WithSubfolders);
    flat.SetPid(kPid);
    all.SetPid(kPid);
    ASSERT_TRUE(Rewrite(old, "new\n"));
    ASSERT_TRUE(Append(deep, "deep and new\n"));
    EXPECT_EQ(flat.Text(), QStringLiteral("new\n"));
    EXPECT_EQ(all.Text(), QStringLiteral("new\ndeep and new\n"));
}

// A log of binary records (its first byte a NUL) is this run's too: its
// file is listed for the test to decode.
TEST_F(ProgramLogTest, ALogOfRecordsIsListed)
{
    ProgramLog log(logs, QStringLiteral("Setup_%1_*.log"));
    log.SetPid(kPid);
    const QString records = At(QStringLiteral("Setup_%1_99.log").arg(kPid));
    ASSERT_TRUE(Append(records, QByteArray("\0\x77\xfe\xff record", 11)));
    EXPECT_EQ(log.Files(), QStringList{records});
    EXPECT_EQ(log.Text().size(), 11);
}

} // namespace
