#include "common/SetupLog.h"

#include "common/AppPaths.h"
#include "common/BuildInfo.h"
#include "common/SetupIni.h"
#include "redact/LogLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace setup {
namespace {

constexpr std::uint32_t kLineMessage = avrt::kMessageUser + 200;
constexpr std::uint32_t kSizeTimerMs = 2000;
constexpr std::size_t kLineChars = 5000;

const char16_t kBeginMarker[] = u"===========================LogPrintBegin============================\r\n";
const char16_t kEndMarker[] = u"===========================LogPrintEnd==============================\r\n";

avrt::CLockCS& ProcessLock()
{
    static avrt::CLockCS lock;
    return lock;
}

std::uint32_t TickKey()
{
    return static_cast<std::uint32_t>(avrt::SystemClock().NowMs());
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

QString Stamp()
{
    struct timeval now = {};
    ::gettimeofday(&now, nullptr);
    struct tm local = {};
    const time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    char text[64] = {};
    std::snprintf(text, sizeof text, "[%02d-%02d-%02d %02d:%02d:%02d.%03d]", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_usec / 1000));
    return QString::fromLatin1(text);
}

} // namespace

CLogBase& CLogBase::GetInstance()
{
    // The lock first: statics go in reverse order and the log's destruction
    // still takes it.
    ProcessLock();
    static CLogBase log;
    return log;
}

CLogBase::CLogBase()
{
    bool ok = false;
    const int level = ReadIniText(AppPaths::SettingsIniPath(), QStringLiteral("Default"),
                                  QStringLiteral("LogLevel"), QStringLiteral("3"))
                          .trimmed()
                          .toInt(&ok);
    m_threshold = ok ? level : 3;
}

CLogBase::~CLogBase()
{
    Stop();
}

long CLogBase::Start(const QString& path, int capMiB)
{
    avrt::LockGuard guard(ProcessLock());
    if (path.isEmpty()) {
        return com::E_INVALIDARG;
    }
    if (m_running.load()) {
        return 1;
    }
    if (CMessageThread::IsRunning()) {
        CMessageThread::Stop();
    }
    m_path = QFile::encodeName(path).toStdString();
    m_capBytes = static_cast<std::int64_t>(capMiB > 0 ? capMiB : kSetupLogCapMiB) * 1024 * 1024;
    SetStopTimeoutMs(3000);
    if (CMessageThread::Start("SetupLog", nullptr) != 0 || !m_opened.load()) {
        CMessageThread::Stop();
        return com::E_FAIL;
    }
    m_running.store(true);
    return 0;
}

int CLogBase::Stop()
{
    avrt::LockGuard guard(ProcessLock());
    m_running.store(false);
    if (CMessageThread::IsRunning()) {
        CMessageThread::Stop();
    }
    return 0;
}

void CLogBase::OnThreadStart(void* param)
{
    // The file first: the base's start hook releases Start, which then
    // looks at the descriptor.
    const QString file = QFile::decodeName(QByteArray::fromStdString(m_path));
    QDir().mkpath(QFileInfo(file).absolutePath());
    m_file.Open(m_path, 0600, logline::Folder::Existing);
    m_opened.store(m_file.IsOpen());
    if (m_file.IsOpen()) {
        TrimWhenFull();
        Append(kBeginMarker, avrt::kRecordLine);
        char header[1024] = {};
        const QByteArray cmd = CommandLine().left(900).toUtf8();
        std::snprintf(header, sizeof header, "PID:[%d] \r\nQZVersion:[%s] \r\nCommandLine:[%s]\r\n",
                      static_cast<int>(::getpid()), kBuildVersion, cmd.constData());
        Append(Wide(QString::fromUtf8(header)), avrt::kRecordLine);
    }
    CMessageThread::OnThreadStart(param);
    if (m_file.IsOpen()) {
        m_sizeTimer = SetThreadTimer(0, kSizeTimerMs);
    }
}

void CLogBase::OnThreadEnd(void* param)
{
    if (m_file.IsOpen()) {
        Append(kEndMarker, avrt::kRecordLine);
        m_file.Close();
    }
    m_opened.store(false);
    KillThreadTimer(m_sizeTimer);
    m_sizeTimer = 0;
    CMessageThread::OnThreadEnd(param);
}

void CLogBase::Append(const std::u16string& text, std::uint32_t)
{
    // Every record of the setup programs passes here: the file masks it,
    // this writer encodes it.
    m_file.Append(text, [this](const std::u16string& masked) {
        const std::vector<unsigned char> record =
            avrt::BuildLogRecord(avrt::kRecordLine, TickKey(), masked.data(),
                                 static_cast<std::uint32_t>(masked.size() * sizeof(char16_t)));
        return std::string(record.begin(), record.end());
    });
}

void CLogBase::TrimWhenFull()
{
    // The size, not the position: after a failed trim the position sits at
    // the start, and cutting there would lose the log.
    if (m_file.Size() >= m_capBytes) {
        m_file.RewriteInPlace([this](int fd) { return avrt::TrimLog(fd, m_tailBytes, TickKey()); });
    }
}

int CLogBase::OnMessage(std::uint32_t message, avrt::WPARAM wParam, avrt::LPARAM lParam, int* handled)
{
    if (message == avrt::kMessageTimer && wParam == m_sizeTimer && m_sizeTimer != 0) {
        TrimWhenFull();
        return 0;
    }
    if (message == kLineMessage && lParam != 0) {
        std::unique_ptr<std::u16string> line(reinterpret_cast<std::u16string*>(lParam));
        Append(*line, avrt::kRecordLine);
        return 0;
    }
    return CMessageThread::OnMessage(message, wParam, lParam, handled);
}

void CLogBase::OnDroppedMessage(std::uint32_t message, avrt::WPARAM wParam, avrt::LPARAM lParam)
{
    if (message == kLineMessage && lParam != 0) {
        delete reinterpret_cast<std::u16string*>(lParam);
        return;
    }
    CMessageThread::OnDroppedMessage(message, wParam, lParam);
}

void CLogBase::WriteText(int level, const QString& text)
{
    if (level < m_threshold || !m_running.load()) {
        return;
    }
    QString line = Stamp() + text.left(static_cast<int>(kLineChars) - 1) + QStringLiteral("\r\n");
    auto* buffer = new std::u16string(Wide(line));
    if (!PostThreadMessage(kLineMessage, 0, reinterpret_cast<avrt::LPARAM>(buffer))) {
        delete buffer;
    }
}

void CLogBase::Write(int level, const char* format, ...)
{
    if (format == nullptr || level < m_threshold || !m_running.load()) {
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
    WriteText(level, QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

QString RunLogPath(const QString& program)
{
    return AppPaths::LogsDir() + QStringLiteral("/%1_%2_%3.log")
                                     .arg(program)
                                     .arg(::getpid())
                                     .arg(static_cast<quint32>(avrt::SystemClock().NowMs()));
}

void SetupLog(const char* format, ...)
{
    CLogBase& log = CLogBase::GetInstance();
    if (format == nullptr || !log.IsRunning() || kSetupLogLevel < log.Threshold()) {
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
    log.WriteText(kSetupLogLevel, QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void SetupLogText(const QString& text)
{
    CLogBase::GetInstance().WriteText(kSetupLogLevel, text);
}

} // namespace setup
