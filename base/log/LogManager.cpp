#include "log/LogManager.h"

#include "common/AppPaths.h"
#include "common/ServerClock.h"
#include "log/CrashReport.h"
#include "log/DiskTrouble.h"
#include "log/LineRing.h"
#include "redact/LogLine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxQueuedLines = 200000;

// The shared logger's line, "[time][module][function][tid] text" on the
// local clock, as the report pipeline and the stored logs read it; a
// level's tag ("[Info] ") opens the text.
constexpr logline::LineForm kLineForm("[%1][%7][%4][%5] %2%3");

std::string_view View(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

// The line made ready for the file: masked and kept to one line, whatever
// module wrote it, so that no secret value reaches a file or the report
// link and no caller's text forges the next line.
std::string LineOf(QLatin1String tag, const QString& module, const QString& function, const QString& text)
{
    const QByteArray module8 = module.toUtf8();
    const QByteArray function8 = function.toUtf8();
    const QByteArray text8 = text.toUtf8();
    logline::LineFields fields(std::string_view(tag.data(), size_t(tag.size())), View(text8),
                               View(function8));
    fields.module = View(module8);
    std::string line = logline::FormLine(kLineForm, fields);
    logline::MakeReady(line);
    return line;
}

// Through the encoder seam, when one is set.
void EncodeLine(std::string& line);

std::atomic<quint64> g_errorCount{0};

class UdpLink
{
public:
    ~UdpLink() { Close(); }
    bool Open(quint16 port)
    {
        Close();
        if (port == 0) {
            return false;
        }
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            return false;
        }
        m_addr = {};
        m_addr.sin_family = AF_INET;
        m_addr.sin_port = htons(port);
        m_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return true;
    }
    bool CanSend() const { return m_fd >= 0; }
    void Send(std::string_view data)
    {
        if (m_fd >= 0) {
            ::sendto(m_fd, data.data(), data.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&m_addr),
                     sizeof(m_addr));
        }
    }
    void Close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    sockaddr_in m_addr{};
};

// Lines are made and encoded when they are pushed and copied into a
// byte ring (log/LineRing.h), so that a crash handler can write what the
// writer has not yet written with write(2) alone. The ring grows as lines
// wait, up to its bound; a line that finds it full at the bound waits in a
// spill queue (kept in order; only what is in the ring is saved on a crash).
constexpr size_t kRingFirstBytes = 16 * 1024;
constexpr size_t kRingBytes = 1024 * 1024;
constexpr int kMaxCrashLoggers = 16;
constexpr int kCrashWaitRounds = 100; // x 5 ms for a writer inside write(2)

std::atomic<bool> g_crashFlushing{false};

class FileLogger;
std::atomic<FileLogger*> g_crashLoggers[kMaxCrashLoggers];

// The main log's file for a crash's report, kept past the logger's end: a
// block written once, published through the pointer, never freed.
struct ReportFile
{
    char path[4096] = {};
};
std::atomic<const ReportFile*> g_reportFile{nullptr};
std::atomic<bool> g_linesEncoded{false};

void KeepReportFile(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    auto* file = new ReportFile;
    if (encoded.size() >= int(sizeof(file->path))) {
        delete file;
        return;
    }
    std::memcpy(file->path, encoded.constData(), size_t(encoded.size()));
    // An older block may still be read by a crash on another thread: kept,
    // and reachable for the leak check.
    static std::mutex lock;
    static auto* retired = new std::vector<const ReportFile*>;
    std::lock_guard<std::mutex> guard(lock);
    if (const ReportFile* old = g_reportFile.exchange(file)) {
        retired->push_back(old);
    }
}

// One log file with its writer thread.
class FileLogger
{
public:
    FileLogger(LogManager::LOG_TYPE type, QString path, std::shared_ptr<UdpLink> link)
        : m_type(type), m_path(std::move(path)), m_ring(kRingFirstBytes, kRingBytes), m_link(std::move(link))
    {
        m_file.Open(QFile::encodeName(m_path).toStdString(), 0600);
        for (auto& slot : g_crashLoggers) {
            FileLogger* empty = nullptr;
            if (slot.compare_exchange_strong(empty, this)) {
                break;
            }
        }
        m_thread = std::thread([this] { Run(); });
    }

    ~FileLogger() { Stop(); }

    // line: made by LineOf.
    void Push(std::string line)
    {
        EncodeLine(line);
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_stopping) {
                return;
            }
            PushLocked(std::move(line));
        }
        m_cv.notify_one();
    }

    void Flush()
    {
        std::unique_lock<std::mutex> g(m_mutex);
        const uint64_t target = m_accepted;
        m_doneCv.wait(g, [&] { return m_ring.Written() >= target || m_ended; });
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_stopping) {
                return;
            }
            std::string end = LineOf(QLatin1String(""), QStringLiteral("LogManager"),
                                     QStringLiteral("LogManager::UninitInstance"), QStringLiteral("log end"));
            EncodeLine(end);
            m_queueFullAllowed = true;
            PushLocked(std::move(end));
            m_stopping = true;
        }
        m_cv.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (auto& slot : g_crashLoggers) {
            FileLogger* self = this;
            slot.compare_exchange_strong(self, nullptr);
        }
        m_file.Close();
    }

    QString Path() const { return m_path; }

    // Async-signal-safe: no lock, no allocation. Waits a little for a
    // writer that is inside write(2), then writes the rest of the ring.
    void CrashFlush()
    {
        for (int i = 0; i < kCrashWaitRounds && (m_inWrite.load() || m_ring.Growing()); ++i) {
            timespec ts{0, 5 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
        m_ring.CrashWrite([this](const char* data, size_t size) { return m_file.CrashWrite(data, size); });
    }

private:
    void PushLocked(std::string bytes)
    {
        if (!m_queueFullAllowed && m_ringLines + m_spill.size() >= kMaxQueuedLines) {
            ++g_errorCount;
            return;
        }
        m_accepted += uint64_t(bytes.size());
        if (m_spill.empty() && CopyToRingLocked(bytes)) {
            return;
        }
        m_spill.push_back(std::move(bytes));
    }

    bool CopyToRingLocked(const std::string& bytes)
    {
        if (!m_ring.Put(bytes.data(), bytes.size(), g_crashFlushing)) {
            return false;
        }
        ++m_ringLines;
        return true;
    }

    void MoveSpillLocked()
    {
        while (!m_spill.empty() && CopyToRingLocked(m_spill.front())) {
            m_spill.pop_front();
        }
    }

    void Run()
    {
        const QString name = QStringLiteral("LogWriter-%1").arg(int(m_type));
        const QByteArray shortName = name.left(15).toUtf8();
        pthread_setname_np(pthread_self(), shortName.constData());
        for (;;) {
            std::string out;
            size_t lines = 0;
            uint64_t to = 0;
            {
                std::unique_lock<std::mutex> g(m_mutex);
                uint64_t from = 0;
                for (;;) {
                    MoveSpillLocked();
                    from = m_ring.Written();
                    to = m_ring.Committed();
                    if (from != to || !m_spill.empty() || m_stopping) {
                        break;
                    }
                    m_cv.wait(g);
                }
                if (from == to && m_spill.empty()) {
                    break; // stopping, all written
                }
                if (from == to) {
                    // A line larger than the whole ring: written at once while
                    // pushers wait, then the (empty) ring moves past it.
                    out = std::move(m_spill.front());
                    m_spill.pop_front();
                    if (!WriteOut(out, 1, nullptr)) {
                        g.unlock();
                        AwaitTheCrashsEnd();
                    }
                    m_ring.SkipPast(to + uint64_t(out.size()));
                } else {
                    out = m_ring.Copy(from, to);
                    lines = m_ringLines;
                    m_ringLines = 0;
                }
            }
            if (lines > 0 && !WriteOut(out, lines, &to)) {
                AwaitTheCrashsEnd();
            }
            if (m_link && m_link->CanSend() && m_type == LogManager::mainLogType()) {
                m_link->Send(out);
            }
            {
                std::lock_guard<std::mutex> g(m_mutex); // no waiter between its check and its wait
            }
            m_doneCv.notify_all();
        }
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_ended = true;
        }
        m_doneCv.notify_all();
    }

    // The crash handler owns the file now and ends the process: the writer
    // waits for that end instead of ending before it, a thread no one
    // joins (the thread checker's end of the process reports such a one).
    [[noreturn]] static void AwaitTheCrashsEnd()
    {
        for (;;) {
            ::pause();
        }
    }

    // False when a crash handler has taken over: the writer then stays away
    // from the file for good. The ring's written end moves (to *flushedTo)
    // before the handler may look again, so no line is written twice.
    bool WriteOut(const std::string& data, size_t lines, const uint64_t* flushedTo)
    {
        m_inWrite.store(true);
        if (g_crashFlushing.load()) {
            m_inWrite.store(false);
            return false;
        }
        if (!m_file.IsOpen()) {
            // The folder may have been removed meanwhile: make it again.
            AppPaths::EnsureDir(QFileInfo(m_path).absolutePath());
        }
        // The lines were made ready (masked, one line each) by LineOf.
        if (!m_file.WriteReady(data)) {
            g_errorCount += lines;
            disktrouble::Report(disktrouble::Kind::Log, m_path, m_file.LastError());
        }
        if (flushedTo) {
            m_ring.MarkWritten(*flushedTo);
        }
        m_inWrite.store(false);
        return true;
    }

    const LogManager::LOG_TYPE m_type;
    const QString m_path;
    logline::LineFile m_file;
    logring::LineRing m_ring;
    std::atomic<bool> m_inWrite{false};
    std::shared_ptr<UdpLink> m_link;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_doneCv;
    std::deque<std::string> m_spill;
    size_t m_ringLines = 0;
    uint64_t m_accepted = 0; // end of every byte pushed, spill included
    bool m_queueFullAllowed = false;
    bool m_stopping = false;
    bool m_ended = false;
    std::thread m_thread;
};

struct Registry
{
    // Standard mutexes: the thread sanitizer does not see Qt's.
    std::mutex lock;
    std::map<int, std::shared_ptr<FileLogger>> loggers;
    std::atomic<int> mainType{LogManager::LOG_MAIN};
    QString svcDir;
    LogManager::LineEncoder encoder;
    std::mutex encoderLock;
    std::shared_ptr<UdpLink> link = std::make_shared<UdpLink>();
    quint16 linkPort = 0;
};

Registry& Reg()
{
    static Registry* r = new Registry; // outlives static destructors that still log
    return *r;
}

void EncodeLine(std::string& line)
{
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.encoderLock);
    if (r.encoder) {
        const QByteArray encoded = r.encoder(QByteArray(line.data(), int(line.size())));
        line.assign(encoded.constData(), size_t(encoded.size()));
    }
}

std::shared_ptr<FileLogger> Find(int type)
{
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.loggers.find(type);
    return it == r.loggers.end() ? nullptr : it->second;
}

} // namespace

QString LogManager::FilePrefix(LOG_TYPE type)
{
    switch (type) {
    case LOG_MAIN:
        return "QZClient";
    case LOG_SVC:
        return "QZSvc";
    case LOG_NET_REQUEST:
        return "QZNetRequest";
    case LOG_CEF_BROWSER:
        return "QZCefBrowser";
    case LOG_CEF_BROWSER_OSR:
        return "QZCefBrowser_OSR";
    case LOG_RECORD_TOOL:
        return "QZRecordTool";
    case LOG_CEF_RENDERER:
        return "QZCefRenderer";
    case LOG_REPORT:
        return "QZReport";
    case LOG_AVRT:
        return "QZAVRTStrell";
    }
    return QStringLiteral("QZLog%1").arg(int(type));
}

QString LogManager::logUniqueName()
{
    static const QString name = [] {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(ServerClock::NowMs()));
        return now.toString("yyyy-MM-dd_hh-mm-ss_zzz");
    }();
    return name;
}

void LogManager::InitInstance(const std::set<LOG_TYPE>& types)
{
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.loggers.empty()) {
        return;
    }
    const QString logs = AppPaths::LogsDir();
    for (LOG_TYPE t : types) {
        QString dir = logs;
        if (t == LOG_SVC && !r.svcDir.isEmpty()) {
            dir = r.svcDir;
        }
        AppPaths::EnsureDir(dir);
        const QString path = QStringLiteral("%1/%2_%3_%4.log")
                                 .arg(QDir::cleanPath(dir), FilePrefix(t), logUniqueName(),
                                      QString::number(QCoreApplication::applicationPid()));
        r.loggers[int(t)] = std::make_shared<FileLogger>(t, path, r.link);
        if (int(t) == r.mainType.load()) {
            KeepReportFile(path);
        }
    }
    if (r.linkPort != 0) {
        r.link->Open(r.linkPort);
    }
    // The writers make a removed folder again through Qt; they must be
    // stopped while Qt's own statics are still alive, not at process exit.
    static std::once_flag stopAtQuit;
    if (QCoreApplication::instance()) {
        std::call_once(stopAtQuit, [] { qAddPostRoutine(&LogManager::UninitInstance); });
    }
}

void LogManager::UninitInstance()
{
    Registry& r = Reg();
    std::map<int, std::shared_ptr<FileLogger>> loggers;
    {
        std::lock_guard<std::mutex> g(r.lock);
        loggers.swap(r.loggers);
    }
    for (auto& kv : loggers) {
        kv.second->Stop();
    }
    if (r.link->CanSend()) {
        r.link->Close();
    }
}

void LogManager::setMainLogType(LOG_TYPE type)
{
    Registry& r = Reg();
    r.mainType = int(type);
    std::lock_guard<std::mutex> g(r.lock);
    const auto it = r.loggers.find(int(type));
    if (it != r.loggers.end()) {
        KeepReportFile(it->second->Path());
    }
}

LogManager::LOG_TYPE LogManager::mainLogType()
{
    return LOG_TYPE(Reg().mainType.load());
}

void LogManager::SetSvcLogDirectory(const QString& dir)
{
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.svcDir = dir;
}

QString LogManager::LogFilePath(LOG_TYPE type)
{
    auto l = Find(int(type));
    return l ? l->Path() : QString();
}

QLatin1String LogManager::LevelTag(LogLevel level)
{
    switch (level) {
    case LogLevel::Plain:
        break;
    case LogLevel::Info:
        return QLatin1String("[Info] ");
    case LogLevel::Warning:
        return QLatin1String("[Warning] ");
    case LogLevel::Error:
        return QLatin1String("[Error] ");
    }
    return QLatin1String("");
}

void LogManager::Write(LOG_TYPE type, LogLevel level, const QString& module, const QString& function,
                       const QString& text)
{
    auto logger = Find(int(type));
    // The browser layer and the bridge's render end run in several programs:
    // the recording tool keeps its browser's lines in the off-screen log, and
    // a program with no render log keeps the render end's in its main log.
    if (!logger && type == LOG_CEF_BROWSER) {
        logger = Find(int(LOG_CEF_BROWSER_OSR));
    } else if (!logger && type == LOG_CEF_RENDERER) {
        logger = Find(int(mainLogType()));
    }
    if (!logger) {
        return;
    }
    logger->Push(LineOf(LevelTag(level), module, function, text));
}

void LogManager::Flush()
{
    std::vector<std::shared_ptr<FileLogger>> all;
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> g(r.lock);
        for (auto& kv : r.loggers) {
            all.push_back(kv.second);
        }
    }
    for (auto& l : all) {
        l->Flush();
    }
}

void LogManager::CrashFlush()
{
    g_crashFlushing.store(true);
    for (auto& slot : g_crashLoggers) {
        if (FileLogger* logger = slot.load()) {
            logger->CrashFlush();
        }
    }
}

void logcrash::AppendReport(const char* text, std::size_t size)
{
    const ReportFile* file = g_reportFile.load();
    if (file == nullptr || g_linesEncoded.load() || text == nullptr || size == 0) {
        return;
    }
    logline::CrashAppend(file->path, text, size);
}

quint64 LogManager::WriteErrorCount()
{
    return g_errorCount.load();
}

void LogManager::SetLineEncoder(LineEncoder encoder)
{
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.encoderLock);
    g_linesEncoded.store(bool(encoder));
    r.encoder = std::move(encoder);
}

void LogManager::SetReportLinkPort(quint16 port)
{
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.linkPort = port;
    if (port == 0) {
        r.link->Close();
    } else if (!r.loggers.empty()) {
        r.link->Open(port);
    }
}

namespace {
void QtMessageToLog(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    LogLevel level = LogLevel::Info;
    switch (type) {
    case QtWarningMsg:
        level = LogLevel::Warning;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        level = LogLevel::Error;
        break;
    default:
        break;
    }
    const QString fn = ctx.function ? LogManager::FunctionName(ctx.function) : QString();
    LogManager::Write(LogManager::mainLogType(), level, QStringLiteral("Qt"), fn, msg);
    if (type == QtFatalMsg) {
        LogManager::Flush();
        abort();
    }
}
} // namespace

void LogManager::InstallQtMessageHandler()
{
    qInstallMessageHandler(QtMessageToLog);
}

namespace {
// "virtual void ns::Cls::method(int) const" -> {"ns", "Cls", "method"}: the
// scopes of the name before its parameter list, the return type left out.
QStringList FunctionScopes(const char* pretty)
{
    QString s = QString::fromLatin1(pretty);
    int depth = 0;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (c == '(' && depth == 0) {
            s.truncate(i);
            break;
        }
    }
    depth = 0;
    for (int i = s.size() - 1; i >= 0; --i) {
        const QChar c = s.at(i);
        if (c == '>') {
            ++depth;
        } else if (c == '<') {
            --depth;
        } else if (c == ' ' && depth == 0) {
            s = s.mid(i + 1);
            break;
        }
    }
    return s.split(QStringLiteral("::"), Qt::SkipEmptyParts);
}
} // namespace

QString LogManager::FunctionName(const char* pretty)
{
    if (!pretty) {
        return QString();
    }
    const QStringList parts = FunctionScopes(pretty);
    return parts.mid(qMax(0, int(parts.size()) - 2)).join(QStringLiteral("::"));
}

QString LogManager::QualifiedFunctionName(const char* pretty)
{
    return pretty ? FunctionScopes(pretty).join(QStringLiteral("::")) : QString();
}

qint64 LogManager::CurrentThreadId()
{
    thread_local const qint64 tid = qint64(::syscall(SYS_gettid));
    return tid;
}
