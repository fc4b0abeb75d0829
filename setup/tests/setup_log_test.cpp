// The run log read back byte by byte, with a decoder of the test's own (not
// the library's), so a codec that only agrees with itself cannot pass.
#include "base/LogBase.h"
#include "base/LogRecord.h"
#include "common/AppPaths.h"
#include "common/SetupLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct Record
{
    uint32_t words[8] = {};
    QByteArray stored; // as in the file
    QString text;      // unscrambled
};

QVector<Record> ReadRecords(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = f.readAll();
    QVector<Record> out;
    int at = 0;
    while (at + 32 <= bytes.size()) {
        Record r;
        std::memcpy(r.words, bytes.constData() + at, 32);
        r.stored = bytes.mid(at + 32, static_cast<int>(r.words[7]));
        QByteArray plain = r.stored;
        // Every 4-byte word XORed with the key while more than 4 bytes remain.
        for (int i = 0; plain.size() - i > 4; i += 4) {
            uint32_t w = 0;
            std::memcpy(&w, plain.constData() + i, 4);
            w ^= r.words[3];
            std::memcpy(plain.data() + i, &w, 4);
        }
        r.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(plain.constData()), plain.size() / 2);
        out.push_back(r);
        at += 32 + static_cast<int>(r.words[7]);
    }
    EXPECT_EQ(at, bytes.size()) << "a record runs past the file's end";
    return out;
}

class SetupLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(AppPaths::UserDataDir()).removeRecursively();
        path = AppPaths::LogsDir() + QStringLiteral("/QZSetup_1_2.log");
    }
    void TearDown() override { setup::StopRunLog(); }
    QString path;
};

TEST_F(SetupLogTest, WritesMarkersHeaderAndScrambledLines)
{
    ASSERT_FALSE(QDir(AppPaths::LogsDir()).exists()); // a first install: the folder is made
    ASSERT_EQ(setup::StartRunLog(path, 10), 0);
    EXPECT_EQ(setup::StartRunLog(path, 10), 1);
    setup::SetupLog("even %s", "12");  // "[..]even 12\r\n": 25 + 7 + 2 characters
    setup::SetupLog("odd %s", "1234"); // one more
    setup::StopRunLog();
    setup::SetupLog("after the stop");
    const QVector<Record> records = ReadRecords(path);
    ASSERT_EQ(records.size(), 5);
    for (const Record& r : records) {
        EXPECT_EQ(r.words[0], 0xFFFE7700u);
        EXPECT_EQ(r.words[1], 0u);
        EXPECT_EQ(r.words[2], 0u);
        EXPECT_EQ(r.words[4] | r.words[5] | r.words[6], 0u);
        EXPECT_EQ(r.words[7], static_cast<uint32_t>(r.text.size() * 2));
        EXPECT_TRUE(r.text.endsWith("\r\n"));
    }
    EXPECT_EQ(records[0].text, "===========================LogPrintBegin============================\r\n");
    EXPECT_TRUE(records[1].text.startsWith(QStringLiteral("PID:[%1] \r\nQZVersion:[%2] \r\nCommandLine:[")
                                               .arg(QCoreApplication::applicationPid())
                                               .arg(TAVLO_SETUP_VERSION)));
    EXPECT_TRUE(records[2].text.contains(
        QRegularExpression(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]even 12\r\n$)")))
        << records[2].text.toStdString();
    EXPECT_TRUE(records[3].text.endsWith("]odd 1234\r\n"));
    EXPECT_EQ(records[4].text, "===========================LogPrintEnd==============================\r\n");

    // The tail left as it is: an even count of characters keeps CR LF (4
    // bytes), an odd count only the LF (2 bytes); before it every word is
    // scrambled (the key is never 0 here, so scrambled bytes differ).
    const Record& even = records[2];
    const Record& odd = records[3];
    ASSERT_EQ(even.text.size() % 2, 0);
    ASSERT_EQ(odd.text.size() % 2, 1);
    EXPECT_EQ(even.stored.right(4), QByteArray("\r\0\n\0", 4));
    EXPECT_EQ(odd.stored.right(2), QByteArray("\n\0", 2));
    const QByteArray plain(reinterpret_cast<const char*>(odd.text.utf16()), odd.text.size() * 2);
    EXPECT_EQ(odd.stored.right(2), plain.right(2));
    for (int i = 0; i + 4 <= plain.size() - 2; i += 4) {
        EXPECT_NE(odd.stored.mid(i, 4), plain.mid(i, 4)) << "word at " << i;
    }
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// One writer class, two writers: the run log and the runtime's log of the
// same process each get their own lines and records only.
TEST_F(SetupLogTest, RunsBesideTheRuntimesLogAndWritesOnlyIntoItsOwn)
{
    const QString runtimePath = AppPaths::LogsDir() + QStringLiteral("/AVRTStrell8_1_2.log");
    avrt::CLogBase& runtime = avrt::CLogBase::GetInstance();
    ASSERT_EQ(runtime.Start(runtimePath.toStdU16String().c_str()), com::S_OK);
    ASSERT_EQ(setup::StartRunLog(path, 10), 0);
    setup::SetupLog("a setup step");
    avrt::WriteAVRTLogA("%s", "a runtime line");
    setup::StopRunLog();
    runtime.Stop();

    const QVector<Record> own = ReadRecords(path);
    ASSERT_EQ(own.size(), 4);
    EXPECT_TRUE(own[2].text.endsWith("]a setup step\r\n")) << own[2].text.toStdString();
    EXPECT_TRUE(own[3].text.contains("LogPrintEnd"));
    QStringList runtimeLines;
    for (const Record& r : ReadRecords(runtimePath)) {
        runtimeLines << r.text;
    }
    EXPECT_EQ(runtimeLines.filter("a runtime line").size(), 1) << runtimeLines.join("").toStdString();
    EXPECT_TRUE(runtimeLines.filter("setup step").isEmpty());
    EXPECT_TRUE(runtimeLines.filter("LogPrint").isEmpty());
}

TEST_F(SetupLogTest, ThresholdAboveThreeLeavesOnlyMarkersAndHeader)
{
    QSettings(AppPaths::SettingsIniPath(), QSettings::IniFormat).setValue("Default/LogLevel", 4);
    ASSERT_EQ(setup::StartRunLog(path, 10), 0);
    EXPECT_EQ(setup::RunLogThreshold(), 4);
    setup::SetupLog("an install step");
    setup::StopRunLog();
    QFile::remove(AppPaths::SettingsIniPath());
    const QVector<Record> records = ReadRecords(path);
    ASSERT_EQ(records.size(), 3);
    EXPECT_TRUE(records[0].text.contains("LogPrintBegin"));
    EXPECT_TRUE(records[1].text.startsWith("PID:["));
    EXPECT_TRUE(records[2].text.contains("LogPrintEnd"));
}

TEST_F(SetupLogTest, FullLogKeepsItsFirstFortyRecordsAndTheNewestTail)
{
    // A log over the cap from an earlier run of the same name: 300 numbered
    // records of 10 KiB each.
    QDir().mkpath(AppPaths::LogsDir());
    int recordBytes = 0;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 300; ++i) {
            const std::u16string text = QStringLiteral("record %1 ")
                                            .arg(i, 3, 10, QLatin1Char('0'))
                                            .append(QString(5110, QLatin1Char('x')))
                                            .append("\r\n")
                                            .toStdU16String();
            const auto bytes =
                avrt::BuildLogRecord(0, 0x1234u + i, text.data(), static_cast<uint32_t>(text.size() * 2));
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
            recordBytes = static_cast<int>(bytes.size());
        }
    }
    ASSERT_EQ(setup::StartRunLog(path, 1, 20 * recordBytes), 0); // keep the newest 20 of them
    setup::StopRunLog();
    const QVector<Record> records = ReadRecords(path);
    ASSERT_EQ(records.size(), 40 + 1 + 20 + 3);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(records[i].text.startsWith(QStringLiteral("record %1").arg(i, 3, 10, QLatin1Char('0'))));
    }
    EXPECT_EQ(records[40].words[2], 3u);
    EXPECT_EQ(records[40].text, "~~~~~~~~~~~~[1]ResetLogSize~~~~~~~~~~~~~~~\r\n");
    EXPECT_TRUE(records[41].text.startsWith("record 280"));
    EXPECT_TRUE(records[60].text.startsWith("record 299"));
    EXPECT_TRUE(records[61].text.contains("LogPrintBegin"));
    EXPECT_TRUE(records[63].text.contains("LogPrintEnd"));
}

TEST_F(SetupLogTest, UnopenableFileDropsTheRunQuietly)
{
    QDir().mkpath(path); // a folder where the file should be
    EXPECT_LT(setup::StartRunLog(path, 10), 0);
    EXPECT_FALSE(setup::RunLogRunning());
    setup::SetupLog("dropped");
    EXPECT_LT(setup::StartRunLog(QString(), 10), 0);
}

} // namespace
