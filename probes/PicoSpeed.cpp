/*
 * Runs the tests asked for, processor first, and prints text after each one or a single JSON
 * object at the end. Ctrl+C is counted in one shared atomic that is handed to the processor
 * benchmark; the handler is installed before the first test and the previous one put back on the
 * way out. A failed benchmark still lets the disk test run, while a missing report file ends the
 * run at once. Messages from the disk test go to stdout as JSON objects or to stderr as text,
 * depending on the mode.
 */
#include "PicoSpeed.h"

#include "CpuBench.h"
#include "DiskTest.h"
#include "PicoReport.h"
#include "common/AppPaths.h"
#include "redact/LogLine.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace picospeed {
namespace {

// Atomic because the signal handler changes it while the benchmark may be reading. It is not set
// back, so breaks add up over the whole process.
std::atomic<int> g_breaks{0};

void OnBreak(int signal)
{
    // The first two Ctrl+C break the benchmark off; the third ends the
    // process the usual way.
    if (g_breaks.fetch_add(1) + 1 >= 3) {
        std::signal(signal, SIG_DFL);
        // SIGINT is blocked while its handler runs, so the raised signal takes its default action
        // once the handler returns.
        std::raise(signal);
    }
}

void Out(const QByteArray& text)
{
    // Passed through "%s" so that a percent sign in a model name is not read as a format.
    logline::Print(logline::Stream::Out, "%s", text.constData());
}

void Err(const QByteArray& text)
{
    logline::Print(logline::Stream::Err, "%s", text.constData());
}

void Message(const QByteArray& text, bool json)
{
    if (json) {
        Out("{\"msg\": " + JsonString(QString::fromUtf8(text)) + "}\n");
    } else {
        Err(text + "\n");
    }
}

// An anonymous file the system removes when it is closed.
FILE* AnonymousFile()
{
    const QByteArray dir = QFile::encodeName(QDir::tempPath());
    // O_TMPFILE takes a folder, not a file name, so there is no name to clean up later. The second
    // try helps when the temporary folder is missing or its file system lacks this feature.
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        fd = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "w+");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

// False means that the whole run must stop. A benchmark that failed returns true with cpu->ran
// still false, which the caller turns into exit code 1.
bool RunCpu(const Options& options, CpuResult* cpu)
{
    FILE* report = AnonymousFile();
    if (report == nullptr) {
        if (!options.json) {
            Err("Failed to create temporary file\n");
        }
        return false;
    }
    const int code = RunCpuBenchmark(report, g_breaks);
    if (code != 0) {
        if (!options.json) {
            Err("\nCPU/Memory Benchmark failed with error code: " + QByteArray::number(code) + "\n");
        }
        std::fclose(report);
        return true; // the disk test still runs
    }
    // The benchmark was given this same stream, so reading has to go back to its beginning.
    std::rewind(report);
    QByteArray text;
    char line[1024];
    while (std::fgets(line, sizeof line, report) != nullptr) {
        text += line;
        if (!text.endsWith('\n')) {
            text += '\n'; // a longer line goes on as a line of its own
        }
    }
    std::fclose(report);
    ParseCpuReport(text, cpu);
    cpu->ran = true;
    if (!options.json) {
        Out(CpuText(*cpu));
    }
    return true;
}

DiskResult RunDisk(const Options& options)
{
    DiskResult disk;
    DiskTestConfig config;
    config.path = TestFilePath(AppPaths::AppDataDir());
    config.json_messages = options.json;
    // Shorter and smaller runs for tests only.
    const QStringList test = Tools::ReadIniValues(
        AppPaths::TestModeIniPath(),
        {QStringLiteral("PicoSpeed/DiskSeconds"), QStringLiteral("PicoSpeed/DiskMiB")}, QString());
    // Missing, unreadable or out-of-range values leave the config's own figures in place. A
    // DiskMiB of 500, the largest accepted, gives 524288000 bytes.
    const int seconds = test[0].toInt();
    const int mib = test[1].toInt();
    if (seconds > 0 && seconds <= 30) {
        config.duration_seconds = static_cast<uint32_t>(seconds);
    }
    if (mib > 0 && mib <= 500) {
        config.file_size = static_cast<uint64_t>(mib) * 1024 * 1024;
    }
    if (!CreateTestFile(config.path, config.file_size, config.json_messages, Message)) {
        return disk;
    }
    QString model;
    if (QueryDriveModel(config.path, &model)) {
        disk.model = model;
    }
    DiskTestResult result;
    const bool ran = RunDiskTest(config, &result, Message);
    // Deleted before the outcome is looked at, so that success and failure both pass through here.
    DeleteTestFile(config.path);
    if (!ran) {
        Message("Disk benchmark failed.", options.json);
        return disk;
    }
    disk.ok = true;
    // Both casts cut the fraction: 1234.56 operations a second score 12345, and 0.0857 ms becomes
    // 85 microseconds.
    disk.score = static_cast<int>(result.iops * 10.0);
    disk.latencyUs = static_cast<int>(result.average_latency_ms * 1000.0);
    return disk;
}

} // namespace

int RunPicoSpeed(const QStringList& args)
{
    const Options options = ParseOptions(args);
    if (options.version) {
        Out(QByteArray("Pico-speed version: ") + kVersion + "\nRelease date       : " + kReleaseDate + "\n");
        return 0;
    }
    struct sigaction action
    {
    };
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    struct sigaction previous
    {
    };
    if (::sigaction(SIGINT, &action, &previous) != 0) {
        Err("Cannot install the break handler\n");
        return 1;
    }
    int exitCode = 0;
    try {
        CpuResult cpu;
        DiskResult disk;
        if (options.cpu) {
            if (!RunCpu(options, &cpu)) {
                ::sigaction(SIGINT, &previous, nullptr);
                return 1;
            }
            if (!cpu.ran) {
                exitCode = 1;
            }
        }
        if (options.disk) {
            // The blank line parts the two text blocks; it is printed even if the processor test
            // failed.
            if (!options.json && options.cpu) {
                Out("\n");
            }
            disk = RunDisk(options);
            if (!disk.ok) {
                exitCode = 1;
            } else if (!options.json) {
                Out(DiskText(disk));
            }
        }
        // Printed after failures too; a failed part is simply absent and the exit code tells of
        // it.
        if (options.json) {
            Out(JsonObject(options.cpu ? &cpu : nullptr, options.disk ? &disk : nullptr));
        }
    } catch (...) {
        // An exception ends up as exit code 1 here, so the break handler below is still restored.
        exitCode = 1;
    }
    ::sigaction(SIGINT, &previous, nullptr);
    return exitCode;
}

} // namespace picospeed
