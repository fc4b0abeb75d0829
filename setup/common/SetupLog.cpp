#include "common/SetupLog.h"

#include "base/LogBase.h"
#include "common/AppPaths.h"
#include "common/BuildInfo.h"
#include "common/SetupIni.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

namespace setup {
namespace {

constexpr std::size_t kLineChars = 5000;
// How long a stop waits for the writer: a run that ends at once writes its
// last line through a stop, and must end even on a disk that does not
// answer.
constexpr std::uint32_t kStopMs = 3000;

const char kBeginMarker[] = "===========================LogPrintBegin============================";
const char kEndMarker[] = "===========================LogPrintEnd==============================";

std::atomic<int> g_threshold{kSetupLogLevel};

// The setup programs' own writer: the runtime's log of the process, if one
// ever ran, would take every thread's start line.
avrt::CLogBase& Writer()
{
    static avrt::CLogBase writer;
    return writer;
}

std::u16string Wide(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

QString CommandLine()
{
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QByteArray bytes = f.readAll();
    while (bytes.endsWith('\0')) {
        bytes.chop(1);
    }
    bytes.replace('\0', ' ');
    return QString::fromUtf8(bytes);
}

std::string Header()
{
    char header[1024] = {};
    const QByteArray cmd = CommandLine().left(900).toUtf8();
    std::snprintf(header, sizeof header, "PID:[%d] \r\nQZVersion:[%s] \r\nCommandLine:[%s]",
                  static_cast<int>(::getpid()), kBuildVersion, cmd.constData());
    return header;
}

int ReadThreshold()
{
    bool ok = false;
    const int level = ReadIniText(AppPaths::SettingsIniPath(), QStringLiteral("Default"),
                                  QStringLiteral("LogLevel"), QString::number(kSetupLogLevel))
                          .trimmed()
                          .toInt(&ok);
    return ok ? level : kSetupLogLevel;
}

} // namespace

long StartRunLog(const QString& path, int capMiB, int tailBytes)
{
    if (path.isEmpty()) {
        return com::E_INVALIDARG;
    }
    if (!Writer().IsEnabled()) {
        g_threshold.store(ReadThreshold());
        Writer().SetStopTimeoutMs(kStopMs);
    }
    avrt::RecordLogOptions options;
    options.fileMode = 0600;
    options.trimAtBytes = static_cast<std::int64_t>(capMiB > 0 ? capMiB : kSetupLogCapMiB) * 1024 * 1024;
    options.tailBytes = tailBytes;
    options.heartbeatMs = 0;
    options.untrimmed = avrt::UntrimmedFile::WriteOn;
    options.opening = {kBeginMarker, Header()};
    options.closing = kEndMarker;
    options.threadName = "SetupLog";
    const std::u16string wide = Wide(path);
    return Writer().Start(wide.c_str(), std::move(options));
}

void StopRunLog()
{
    Writer().Stop();
}

bool RunLogRunning()
{
    return Writer().IsEnabled();
}

int RunLogThreshold()
{
    return g_threshold.load();
}

QString RunLogPath(const QString& program)
{
    return AppPaths::LogsDir() + QStringLiteral("/%1_%2_%3.log")
                                     .arg(program)
                                     .arg(::getpid())
                                     .arg(static_cast<quint32>(avrt::SystemClock().NowMs()));
}

void SetupLogText(const QString& text)
{
    if (kSetupLogLevel < g_threshold.load() || !Writer().IsEnabled()) {
        return;
    }
    Writer().PostLine(text.left(static_cast<int>(kLineChars) - 1).toStdString());
}

void EndRunLog(const QString& text)
{
    SetupLogText(text);
    // The stop comes behind the line in the writer's queue.
    StopRunLog();
}

void SetupLog(const char* format, ...)
{
    if (format == nullptr || kSetupLogLevel < g_threshold.load() || !Writer().IsEnabled()) {
        return;
    }
    std::string text(kLineChars, '\0');
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(length), kLineChars - 1));
    SetupLogText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

} // namespace setup
