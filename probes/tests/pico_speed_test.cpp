// pico-speed: its options, the report reader, the JSON layout, the disk
// test's file, drive model and error texts, and the real program (the disk
// run shortened through TestMode.ini, a break during the processor test).
#include "CpuBench.h"
#include "DiskTest.h"
#include "PicoReport.h"
#include "common/AppPaths.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace picospeed;

namespace {

TEST(PicoOptionsTest, Words)
{
    struct Row
    {
        QStringList args;
        bool version, json, cpu, disk;
    };
    // Naming neither test runs both, and naming one leaves out the other. In the row with
    // --version the later --cpu has no effect, as disk stays true, while the earlier --json still
    // counts. The last row shows that only exact words match: the near misses change nothing.
    const Row rows[] = {
        {{}, false, false, true, true},
        {{"--json"}, false, true, true, true},
        {{"--cpu", "--json"}, false, true, true, false},
        {{"--disk"}, false, false, false, true},
        {{"--cpu", "--disk"}, false, false, true, true},
        {{"--json", "--version", "--cpu"}, true, true, true, true},
        {{"--CPU", "cpu", "-cpu", "--cpu=1"}, false, false, true, true},
    };
    for (const Row& row : rows) {
        const Options o = ParseOptions(row.args);
        const QString what = row.args.join(' ');
        EXPECT_EQ(o.version, row.version) << what.toStdString();
        EXPECT_EQ(o.json, row.json) << what.toStdString();
        EXPECT_EQ(o.cpu, row.cpu) << what.toStdString();
        EXPECT_EQ(o.disk, row.disk) << what.toStdString();
    }
}

TEST(PicoReportTest, ReadsTheBenchmarkReport)
{
    struct Row
    {
        const char* what;
        QByteArray report;
        const char* model;
        int memory;
        int score;
    };
    // The model is the first line naming a known processor make, trimmed, with a Family line
    // skipped. The memory is the number after the RAM label, so the 12 threads are not picked up.
    // The last Tot line wins (88 over 77), its digits must end the line, and a number too large
    // for an int gives 0 instead of a wrapped value.
    const Row rows[] = {
        {"a full report",
         "\nbench\n\n  Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz  \r\nRAM size:\t 15953 MB,  # threads: 12\n"
         "22: 1 2 | 3 4\nTot:          5120 \r\n",
         "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", 15953, 5120},
        {"the Family line passed over",
         "Intel64 Family 6 Model 158\n\tAMD Ryzen 7 5800X\nIntel Xeon later\nRAM size: 8 MB\n",
         "AMD Ryzen 7 5800X", 8, 0},
        {"Xeon", "Genuine Xeon(R) Gold\nTot: 77\nTot: 88\n", "Genuine Xeon(R) Gold", 0, 88},
        {"no Tot line", "AMD EPYC\nAvr: 99\n", "AMD EPYC", 0, 0},
        {"Tot without digits at the end", "Tot: 12 x\n", "", 0, 0},
        {"Tot past the int range", "Tot: 99999999999\n", "", 0, 0},
        {"nothing", "", "", 0, 0},
    };
    for (const Row& row : rows) {
        // A fresh result for each row, so that a field the report does not give shows its default
        // and not the value of the row before.
        CpuResult cpu;
        ParseCpuReport(row.report, &cpu);
        EXPECT_EQ(cpu.model, row.model) << row.what;
        EXPECT_EQ(cpu.memoryMb, row.memory) << row.what;
        EXPECT_EQ(cpu.score, row.score) << row.what;
    }
}

TEST(PicoReportTest, JsonLayout)
{
    // The quote, the backslash and the newline in the name each have to come out escaped.
    CpuResult cpu{true, "AMD \"EPYC\"\\\n", 2048, 900};
    DiskResult disk{true, "ATA Disk", 120, 53000};
    // Compared as text, because the order of the keys and the indentation are part of what is
    // checked.
    EXPECT_EQ(JsonObject(&cpu, &disk), "{\n"
                                       "  \"cpu\": {\n"
                                       "    \"model\": \"AMD \\\"EPYC\\\"\\\\\\n\",\n"
                                       "    \"memSize\": 2048,\n"
                                       "    \"score\": 900\n"
                                       "  },\n"
                                       "  \"disk\": {\n"
                                       "    \"model\": \"ATA Disk\",\n"
                                       "    \"latency\": 120,\n"
                                       "    \"score\": 53000\n"
                                       "  }\n"
                                       "}\n");
    // A score of 0 means none was found: its line is left out, and the comma after memSize goes
    // with it.
    CpuResult noScore{true, "m", 5, 0};
    EXPECT_EQ(JsonObject(&noScore, nullptr),
              "{\n  \"cpu\": {\n    \"model\": \"m\",\n    \"memSize\": 5\n  }\n}\n");
    // An empty model and a memory size of 0 are left out in the same way, so the score stands
    // alone without a comma before it.
    CpuResult onlyScore{true, "", 0, 7};
    // A default result counts as failed, and its whole section is dropped, just as for a null
    // pointer.
    DiskResult failed;
    EXPECT_EQ(JsonObject(&onlyScore, &failed), "{\n  \"cpu\": {\n    \"score\": 7\n  }\n}\n");
    CpuResult broken;
    EXPECT_EQ(JsonObject(&broken, &failed), "{\n}\n");
    EXPECT_EQ(JsonObject(nullptr, nullptr), "{\n}\n");
    for (const QByteArray& text : {JsonObject(&cpu, &disk), JsonObject(&noScore, nullptr)}) {
        // The document is null when parsing fails, so this shows that the layout is valid JSON
        // with and without the optional parts.
        EXPECT_FALSE(QJsonDocument::fromJson(text).isNull());
    }
    EXPECT_EQ(CpuText(noScore), "CPU Model: m\nMEM Size: 5 MB\n");
    EXPECT_EQ(DiskText(disk), "Disk Model: ATA Disk\nDisk Latency: 120\nDisk Score: 53000\n");
}

TEST(PicoDiskRulesTest, PathsModelsAndErrors)
{
    // Without a folder the bare name is used, which puts the file in the working directory.
    EXPECT_EQ(TestFilePath(""), "pico-speed.dat");
    EXPECT_EQ(TestFilePath("/home/u/.local/share"), "/home/u/.local/share/pico-speed.dat");
    // The joined path would have 261 + 1 + 14 = 276 characters, which is too long, so the bare
    // name is used here too.
    EXPECT_EQ(TestFilePath("/" + QString(260, 'a')), "pico-speed.dat");
    // Both parts are trimmed before they are joined with one space, and an empty part leaves no
    // stray space behind.
    EXPECT_EQ(JoinDriveModel("ATA     ", "  Samsung SSD 860  \n"), "ATA Samsung SSD 860");
    EXPECT_EQ(JoinDriveModel("", " NVMe X "), "NVMe X");
    EXPECT_EQ(JoinDriveModel("  ", ""), "");
    // The first four errno values are mapped to the numbers that the messages print; EIO shows one
    // without a mapping passing through unchanged.
    for (const auto& [error, number] : std::initializer_list<std::pair<int, unsigned long>>{
             {ENOENT, 3}, {EACCES, 5}, {EBUSY, 32}, {ENOSPC, 112}, {EIO, EIO}}) {
        EXPECT_EQ(ErrorNumber(error), number) << error;
    }
}

class PicoDiskTest : public ::testing::Test
{
protected:
    void SetUp() override { QDir().mkpath(m_dir); }
    MessageSink Sink()
    {
        // The prefix records which output form was asked for, so one comparison checks both the
        // text and the form. The sink captures the fixture and must not outlive it.
        return [this](const QByteArray& text, bool json) { messages << (json ? "json:" : "text:") + text; };
    }
    QString m_dir = testsupport::TempHome() + "/disk";
    QList<QByteArray> messages;
};

TEST_F(PicoDiskTest, PlantedLinkIsNeverWrittenThrough)
{
    // The link will point at this file, so its content shows whether anything was written through
    // the link.
    const QString target = m_dir + "/precious";
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    const QString path = m_dir + "/pico-speed.dat";
    ASSERT_TRUE(QFile::link(target, path));
    // The creation has to fail on the link itself: the target keeps its four bytes, and the link
    // is neither followed nor removed.
    EXPECT_FALSE(CreateTestFile(path, 1024 * 1024, true, Sink()));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("json:Failed to create file '" + path.toUtf8() + "' (error 5)"))
        << messages[0].constData();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep");
    EXPECT_TRUE(QFileInfo(path).isSymLink());

    // An old regular file is replaced.
    QFile::remove(path);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    messages.clear();
    // The five extra bytes make the size no multiple of 1 MiB, so the last write has to be a short
    // one.
    ASSERT_TRUE(CreateTestFile(path, 3 * 1024 * 1024 + 5, false, Sink()));
    EXPECT_EQ(QFileInfo(path).size(), 3 * 1024 * 1024 + 5);
    QFile made(path);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    // The old file began with other bytes, so this also shows that its content was replaced and
    // not just extended.
    EXPECT_EQ(made.read(4), QByteArray(4, char(0xAB)));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(DeleteTestFile(path));
}

TEST_F(PicoDiskTest, FullDiskWhileFilling)
{
    const QString path = m_dir + "/full.dat";
    int calls = 0;
    // The first two chunks really reach the file and the third fails as on a full disk. With
    // chunks of 1 MiB that is 2 * 1048576 = 2097152 bytes, the count in the message.
    const ChunkWriter writer = [&](int fd, const void* data, size_t size) -> ssize_t {
        if (++calls > 2) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
    EXPECT_FALSE(CreateTestFile(path, 8 * 1024 * 1024, true, Sink(), writer));
    EXPECT_EQ(messages,
              QList<QByteArray>{"json:Failed to write to file (error 112) after writing 2097152/8388608 "
                                "bytes: Disk is full. Need 8 MB free space."});
    // A file that could not be filled is deleted, so a failed run does not keep the space it took.
    EXPECT_FALSE(QFile::exists(path));
    messages.clear();
    // The writer counts through a reference; without the reset its first call would fail and the
    // message would report 0 bytes written.
    calls = 0;
    EXPECT_FALSE(CreateTestFile(path, 8 * 1024 * 1024, false, Sink(), writer));
    EXPECT_EQ(messages,
              QList<QByteArray>{"text:Failed to write to file (error 112) after writing 2097152/8388608 "
                                "bytes\n  Reason: Disk is full. Need 8 MB free space."});
    messages.clear();
    // Missing parent folders are not created: ENOENT comes back as error 3.
    EXPECT_FALSE(CreateTestFile(m_dir + "/no/such/dir/x.dat", 10, true, Sink()));
    EXPECT_EQ(messages,
              QList<QByteArray>{"json:Failed to create file '" + m_dir.toUtf8() +
                                "/no/such/dir/x.dat' (error 3): Path not found. Check if directory exists."});
}

// A sysfs of our own: the partition's number links into a disk folder
// whose device names vendor and model.
TEST_F(PicoDiskTest, DriveModelFromTheDiskAbove)
{
    const QString file = m_dir + "/probe";
    // The temporary QFile creates an empty file and closes it at the end of the statement; the
    // file is needed only for its device number.
    QFile(file).open(QIODevice::WriteOnly);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    const QString sys = m_dir + "/sys";
    // The partition folder sits inside the disk's folder, and vendor and model are in the device
    // folder beside it. The query must therefore go from the partition up to the disk to find
    // them.
    const QString disk = sys + "/devices/pci0/ata1/block/sda";
    QDir().mkpath(disk + "/sda1");
    QDir().mkpath(disk + "/device");
    QDir().mkpath(sys + "/dev/block");
    // A failed ASSERT in here leaves only the lambda; the test goes on, with the failure recorded.
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(disk + "/device/vendor", "ATA     \n");
    write(disk + "/device/model", " Disk Model X  \n");
    // The name of the link is the device number of the file system holding the probe file, for
    // example 8:1, so the lookup works on whatever disk runs the test.
    const QString number = QStringLiteral("%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev));
    ASSERT_TRUE(QFile::link(disk + "/sda1", sys + "/dev/block/" + number));
    QString model;
    ASSERT_TRUE(QueryDriveModel(file, &model, sys));
    EXPECT_EQ(model, "ATA Disk Model X");
    // A missing sysfs folder and an empty file name are both plain failures, with no model made
    // up.
    EXPECT_FALSE(QueryDriveModel(file, &model, m_dir + "/nosys"));
    EXPECT_FALSE(QueryDriveModel("", &model, sys));
}

TEST_F(PicoDiskTest, TimedRunCountsOperations)
{
    const QString path = m_dir + "/run.dat";
    // The timed run opens an existing file, so the file is created first, with the same size that
    // the config gives.
    ASSERT_TRUE(CreateTestFile(path, 4 * 1024 * 1024, false, Sink()));
    DiskTestConfig config;
    config.path = path;
    config.file_size = 4 * 1024 * 1024;
    config.duration_seconds = 1;
    DiskTestResult result;
    ASSERT_TRUE(RunDiskTest(config, &result, Sink()));
    EXPECT_GT(result.operations, 0u);
    EXPECT_GE(result.elapsed_seconds, 1.0);
    // The rate comes from the measured time and not from the configured second: 5000 operations in
    // 1.25 s are 4000 per second.
    EXPECT_NEAR(result.iops, result.operations / result.elapsed_seconds, 1e-6);
    EXPECT_GT(result.average_latency_ms, 0);
    EXPECT_TRUE(DeleteTestFile(path));
    config.path = m_dir + "/gone.dat";
    EXPECT_FALSE(RunDiskTest(config, &result, Sink()));
    EXPECT_EQ(messages.last(), "text:Failed to open file for testing (error 3)");
}

struct PicoRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString Program()
{
    return testsupport::BinDir() + "/QZEffect/pico-speed";
}

PicoRun Pico(const QStringList& args)
{
    QProcess process;
    // A run that falls back to the bare file name then puts its file in the temporary home.
    process.setWorkingDirectory(testsupport::TempHome());
    process.start(Program(), args);
    EXPECT_TRUE(testsupport::Ended(process, 120000));
    return PicoRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
                   process.readAllStandardOutput(), process.readAllStandardError()};
}

class PicoProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The values reach the disk when this object is destroyed at the end of SetUp, before a
        // test starts the program. They keep the disk run to 2 seconds on 8 MiB.
        QSettings test(AppPaths::TestModeIniPath(), QSettings::IniFormat);
        test.setValue("PicoSpeed/DiskSeconds", 2);
        test.setValue("PicoSpeed/DiskMiB", 8);
        // The disk test's file goes into this folder, and the failing-disk test plants its link
        // there before the program runs.
        QDir().mkpath(AppPaths::AppDataDir());
    }
};

TEST_F(PicoProgramTest, VersionAndJsonRuns)
{
    // The version wins over the other words, and --json does not change its plain text.
    const PicoRun version = Pico({"--json", "--version", "--cpu"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Pico-speed version: 1.0.1\nRelease date       : 2025.1.7\n");

    const PicoRun both = Pico({"--json"});
    ASSERT_EQ(both.exitCode, 0) << both.out.constData() << both.err.constData();
    EXPECT_TRUE(both.out.startsWith("{\n")) << both.out.constData();
    const QJsonObject result = QJsonDocument::fromJson(both.out).object();
    const QJsonObject cpu = result.value("cpu").toObject();
    EXPECT_GT(cpu.value("score").toInt(), 0);
    EXPECT_GT(cpu.value("memSize").toInt(), 0);
    // The report reader knows a model line only by these names. On another processor the key is
    // missing, which reads as an empty string.
    EXPECT_EQ(cpu.value("model").toString().toUtf8(), ProcessorName().contains("Intel") ||
                                                              ProcessorName().contains("AMD") ||
                                                              ProcessorName().contains("Xeon")
                                                          ? ProcessorName()
                                                          : QByteArray());
    const QJsonObject disk = result.value("disk").toObject();
    EXPECT_GT(disk.value("score").toInt(), 0);
    // A data folder in memory (a tmpfs home) answers in under a microsecond.
    ASSERT_TRUE(disk.value("latency").isDouble()) << both.out.constData();
    // A missing key would read as 0 as well, so it is the isDouble check above that shows the
    // latency was reported.
    EXPECT_GE(disk.value("latency").toInt(), 0);
    EXPECT_FALSE(disk.value("model").toString().isEmpty());
    EXPECT_FALSE(QFile::exists(AppPaths::AppDataDir() + "/pico-speed.dat"));
}

TEST_F(PicoProgramTest, FailingDiskInJsonAndText)
{
    const QString path = AppPaths::AppDataDir() + "/pico-speed.dat";
    const QString target = testsupport::TempHome() + "/elsewhere";
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, path));
    const PicoRun json = Pico({"--disk", "--json"});
    EXPECT_EQ(json.exitCode, 1);
    // A failure in JSON mode prints two objects in a row: the message on a line of its own, then
    // the result, empty because the only test asked for has failed.
    EXPECT_EQ(json.out, "{\"msg\": \"Failed to create file '" + path.toUtf8() +
                            "' (error 5): Access denied. Check file permissions.\"}\n{\n}\n");
    const PicoRun text = Pico({"--disk"});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(text.out.isEmpty());
    // In text mode the same failure goes to stderr, with the reason on an indented second line.
    EXPECT_EQ(text.err, "Failed to create file '" + path.toUtf8() +
                            "' (error 5)\n  Reason: Access denied. Check file permissions.\n");
    EXPECT_EQ(QFileInfo(target).size(), 0);
    // Removes the link and not its target, so that a later run can create its file under this
    // name.
    QFile::remove(path);
}

// Ctrl+C during the processor test breaks it off; the disk test still runs.
TEST_F(PicoProgramTest, BreakDuringTheProcessorTest)
{
    QProcess process;
    process.setWorkingDirectory(testsupport::TempHome());
    process.start(Program(), QStringList());
    ASSERT_TRUE(process.waitForStarted(testsupport::Patience(10000)));
    // Once the handler is in place (SIGINT among the caught signals).
    const QString status = QStringLiteral("/proc/%1/status").arg(process.processId());
    // Before the handler is installed, SIGINT would end the process by its default action and no
    // disk test would follow.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            QFile file(status);
            if (!file.open(QIODevice::ReadOnly)) {
                return false;
            }
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (line.startsWith("SigCgt:")) {
                    // The mask is hexadecimal, with bit n - 1 standing for signal n: SIGINT is 2,
                    // so the test is against 0x2. The 7 skips the label with its colon.
                    return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
                }
            }
            return false;
        },
        10000));
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(testsupport::Ended(process, 120000));
    // The break makes the whole run count as failed, although the disk test after it completes.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardError(), "\nCPU/Memory Benchmark failed with error code: -2147467260\n");
    const QByteArray out = process.readAllStandardOutput();
    // The output opens with the disk part, so nothing of the broken processor test was printed to
    // stdout.
    EXPECT_TRUE(out.startsWith("\nDisk Model: ")) << out.constData();
    EXPECT_TRUE(out.contains("\nDisk Score: "));
}

} // namespace
