#include "log/LogManager.h"

#include "common/AppPaths.h"
#include "common/ServerClock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t kMaxQueuedLines = 200000;

struct LogLine
{
    qint64 msecs = 0;
    qint64 tid = 0;
    QString module;
    QString function;
    QString text;
};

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
    void Send(const QByteArray& data)
    {
        if (m_fd >= 0) {
            ::sendto(m_fd, data.constData(), size_t(data.size()), MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&m_addr), sizeof(m_addr));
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

// One log file with its writer thread.
class FileLogger
{
public:
    FileLogger(LogManager::LOG_TYPE type, QString path, std::shared_ptr<UdpLink> link)
        : m_type(type), m_path(std::move(path)), m_link(std::move(link))
    {
        m_thread = std::thread([this] { Run(); });
    }

    ~FileLogger() { Stop(); }

    void Push(LogLine&& line)
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_stopping) {
                return;
            }
            if (m_queue.size() >= kMaxQueuedLines) {
                ++g_errorCount;
                return;
            }
            m_queue.push_back(std::move(line));
            ++m_pushed;
        }
        m_cv.notify_one();
    }

    void Flush()
    {
        std::unique_lock<std::mutex> g(m_mutex);
        const quint64 target = m_pushed;
        m_doneCv.wait(g, [&] { return m_written >= target || m_ended; });
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_stopping) {
                return;
            }
            LogLine end;
            end.msecs = QDateTime::currentMSecsSinceEpoch();
            end.tid = LogManager::CurrentThreadId();
            end.module = "LogManager";
            end.function = "LogManager::UninitInstance";
            end.text = "log end";
            m_queue.push_back(std::move(end));
            ++m_pushed;
            m_stopping = true;
        }
        m_cv.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    QString Path() const { return m_path; }

private:
    void Run()
    {
        const QString name = QStringLiteral("LogWriter-%1").arg(int(m_type));
        const QByteArray shortName = name.left(15).toUtf8();
        pthread_setname_np(pthread_self(), shortName.constData());
        QFile file(m_path);
        std::deque<LogLine> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(m_mutex);
                m_cv.wait(g, [&] { return m_stopping || !m_queue.empty(); });
                batch.swap(m_queue);
                if (batch.empty() && m_stopping) {
                    break;
                }
            }
            QByteArray out;
            for (const LogLine& l : batch) {
                out += FormatLine(l);
            }
            const size_t n = batch.size();
            batch.clear();
            WriteOut(file, out, n);
            if (m_link && m_link->CanSend() && m_type == LogManager::mainLogType()) {
                m_link->Send(out);
            }
            {
                std::lock_guard<std::mutex> g(m_mutex);
                m_written += n;
            }
            m_doneCv.notify_all();
        }
        file.close();
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_ended = true;
        }
        m_doneCv.notify_all();
    }

    static QByteArray FormatLine(const LogLine& l);

    void WriteOut(QFile& file, const QByteArray& data, size_t lines)
    {
        if (!file.isOpen()) {
            // The folder may have been removed meanwhile: make it again.
            AppPaths::EnsureDir(QFileInfo(m_path).absolutePath());
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                g_errorCount += lines;
                return;
            }
        }
        if (file.write(data) != data.size() || !file.flush()) {
            g_errorCount += lines;
            file.close(); // reopen on the next batch
        }
    }

    const LogManager::LOG_TYPE m_type;
    const QString m_path;
    std::shared_ptr<UdpLink> m_link;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_doneCv;
    std::deque<LogLine> m_queue;
    quint64 m_pushed = 0;
    quint64 m_written = 0;
    bool m_stopping = false;
    bool m_ended = false;
    std::thread m_thread;
};

struct Registry
{
    QMutex lock;
    std::map<int, std::shared_ptr<FileLogger>> loggers;
    std::atomic<int> mainType{LogManager::LOG_MAIN};
    QString svcDir;
    LogManager::LineEncoder encoder;
    QMutex encoderLock;
    std::shared_ptr<UdpLink> link = std::make_shared<UdpLink>();
    quint16 linkPort = 0;
};

Registry& Reg()
{
    static Registry* r = new Registry; // outlives static destructors that still log
    return *r;
}

QByteArray FileLogger::FormatLine(const LogLine& l)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(l.msecs).toString("[yyyy-MM-dd hh:mm:ss.zzz]");
    QByteArray line = QStringLiteral("%1[%2][%3][%4] %5")
                          .arg(time, l.module, l.function, QString::number(l.tid), l.text)
                          .toUtf8();
    line += '\n';
    Registry& r = Reg();
    QMutexLocker g(&r.encoderLock);
    if (r.encoder) {
        return r.encoder(line);
    }
    return line;
}

std::shared_ptr<FileLogger> Find(int type)
{
    Registry& r = Reg();
    QMutexLocker g(&r.lock);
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
    QMutexLocker g(&r.lock);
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
    }
    if (r.linkPort != 0) {
        r.link->Open(r.linkPort);
    }
    // The writers format times through Qt; they must be stopped while Qt's
    // own statics are still alive, not at process exit.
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
        QMutexLocker g(&r.lock);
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
    Reg().mainType = int(type);
}

LogManager::LOG_TYPE LogManager::mainLogType()
{
    return LOG_TYPE(Reg().mainType.load());
}

void LogManager::SetSvcLogDirectory(const QString& dir)
{
    Registry& r = Reg();
    QMutexLocker g(&r.lock);
    r.svcDir = dir;
}

QString LogManager::LogFilePath(LOG_TYPE type)
{
    auto l = Find(int(type));
    return l ? l->Path() : QString();
}

void LogManager::WriteLog(LOG_TYPE type, const QString& module, const QString& function, const QString& text)
{
    Write(type, LogLevel::Plain, module, function, text);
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
    if (!logger) {
        return;
    }
    const QLatin1String tag = LevelTag(level);
    LogLine line;
    line.msecs = QDateTime::currentMSecsSinceEpoch();
    line.tid = CurrentThreadId();
    line.module = module;
    line.function = function;
    line.text = tag.isEmpty() ? text : QString(tag) + text;
    logger->Push(std::move(line));
}

void LogManager::WriteQZClientLog(const QString& module, const QString& function, const QString& text)
{
    WriteLog(mainLogType(), module, function, text);
}

void LogManager::WriteNetLog(const QString& module, const QString& function, const QString& text)
{
    WriteLog(LOG_NET_REQUEST, module, function, text);
}

void LogManager::WriteSvcLog(const QString& module, const QString& function, const QString& text)
{
    WriteLog(LOG_SVC, module, function, text);
}

void LogManager::WriteQZCefBrowserLog(const QString& module, const QString& function, const QString& text)
{
    WriteLog(LOG_CEF_BROWSER, module, function, text);
}

void LogManager::WriteQZCefRendererLog(const QString& module, const QString& function, const QString& text)
{
    if (Find(LOG_CEF_RENDERER)) {
        WriteLog(LOG_CEF_RENDERER, module, function, text);
    } else {
        WriteQZClientLog(module, function, text);
    }
}

void LogManager::WriteAVRTStrellLog(const QString& module, const QString& function, const QString& text)
{
    WriteLog(LOG_AVRT, module, function, text);
}

void LogManager::Flush()
{
    std::vector<std::shared_ptr<FileLogger>> all;
    {
        Registry& r = Reg();
        QMutexLocker g(&r.lock);
        for (auto& kv : r.loggers) {
            all.push_back(kv.second);
        }
    }
    for (auto& l : all) {
        l->Flush();
    }
}

quint64 LogManager::WriteErrorCount()
{
    return g_errorCount.load();
}

void LogManager::SetLineEncoder(LineEncoder encoder)
{
    Registry& r = Reg();
    QMutexLocker g(&r.encoderLock);
    r.encoder = std::move(encoder);
}

void LogManager::SetReportLinkPort(quint16 port)
{
    Registry& r = Reg();
    QMutexLocker g(&r.lock);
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

QString LogManager::FunctionName(const char* pretty)
{
    if (!pretty) {
        return QString();
    }
    // "virtual void ns::Cls::method(int) const" -> "Cls::method"
    QString s = QString::fromLatin1(pretty);
    int paren = s.indexOf('(');
    if (paren >= 0) {
        s.truncate(paren);
    }
    int space = s.lastIndexOf(' ');
    if (space >= 0) {
        s = s.mid(space + 1);
    }
    const QStringList parts = s.split("::", Qt::SkipEmptyParts);
    if (parts.size() >= 2) {
        return parts[parts.size() - 2] + "::" + parts.last();
    }
    return s;
}

qint64 LogManager::CurrentThreadId()
{
    thread_local const qint64 tid = qint64(::syscall(SYS_gettid));
    return tid;
}
