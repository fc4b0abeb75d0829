#include "http/CurlDownload.h"

#include "http/CurlCommon.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<quint64> s_stopGeneration{0};
std::atomic<int> s_lowSpeedBytes{10};
std::atomic<int> s_lowSpeedSeconds{60};

const QString kFunction = QStringLiteral("CurlDownload::downloadToFile");

qint64 TickMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

size_t DiscardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

QString Redacted(const QString& url)
{
    return RequestLogRedactor::Redact(url);
}

} // namespace

struct CurlDownloadCallbacks
{
    static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow)
    {
        return CurlDownload::_curl_progress_callback(self, double(dlTotal), double(dlNow), double(ulTotal),
                                                     double(ulNow));
    }
};

CurlDownload::CurlDownload(QObject* parent) : QObject(parent)
{
    initGlobalCurl();
}

CurlDownload::~CurlDownload()
{
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
}

void CurlDownload::initGlobalCurl()
{
    http_detail::EnsureCurlGlobalInit();
}

void CurlDownload::StopAll()
{
    ++s_stopGeneration;
}

quint64 CurlDownload::CurrentStopGeneration()
{
    return s_stopGeneration.load();
}

void CurlDownload::SetLowSpeedRule(int bytesPerSecond, int seconds)
{
    s_lowSpeedBytes = bytesPerSecond;
    s_lowSpeedSeconds = seconds;
}

bool CurlDownload::StopRequested() const
{
    return s_stopGeneration.load() != m_stopGeneration;
}

bool CurlDownload::downloadToFile(unsigned long taskId, QString url, QString path, int timeoutMs,
                                  QVariant userData, bool resume, QObject* progressReceiver)
{
    m_taskId = taskId;
    m_userData = userData;
    m_stopGeneration = m_hasBoundGeneration ? m_boundGeneration : CurrentStopGeneration();
    m_hasBoundGeneration = false;
    if (progressReceiver) {
        connect(this, SIGNAL(signDownloadProgress(unsigned long, QString, QVariant)), progressReceiver,
                SLOT(OnDownloadProgress(unsigned long, QString, QVariant)), Qt::AutoConnection);
    }
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }

    const QString workPath = path + QStringLiteral(".tmp");
    if (!path.isEmpty()) {
        Tools::CreateDir(Tools::GetFileFolderPath(workPath));
    }
    m_file = new QFile(workPath);
    bool opened = false;
    if (path.isEmpty()) {
        // Nothing to name the working file after: refused like a file that
        // cannot be opened.
    } else if (resume) {
        opened = m_file->open(QIODevice::Append | QIODevice::Unbuffered);
        if (opened) {
            m_downloaded = m_file->size();
        }
    } else {
        m_downloaded = 0;
        QFile::remove(workPath);
        opened = m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    if (!opened) {
        LogManager::Write(
            LogManager::LOG_NET_REQUEST, LogLevel::Plain, QStringLiteral("downloadToFile"), kFunction,
            QStringLiteral("\n==================================================\nOpen File "
                           "failed. path=%1, err=%2 \n"
                           "============================================\n\n")
                .arg(workPath, path.isEmpty() ? QStringLiteral("empty path") : m_file->errorString()));
        delete m_file;
        m_file = nullptr;
        return false;
    }

    m_speed = 0;
    m_sampleBytes = 0;
    m_sampleTimeMs = TickMs();
    int timeouts = 0;
    int failures = 0;
    bool completed = false;
    do {
        if (m_paused || StopRequested()) {
            break;
        }
        const int result = doDwnloadToFile(url, m_downloaded, timeoutMs);
        if (m_paused || m_deleted || StopRequested()) {
            break;
        }
        if (result == CURLE_OK) {
            completed = true;
            break;
        }
        if (result == CURLE_OPERATION_TIMEDOUT) {
            if (timeouts == 0) {
                LogManager::Write(LogManager::LOG_NET_REQUEST, LogLevel::Plain,
                                  QStringLiteral("downloadToFile CURLE_OPERATION_TIMEDOUT error:"), kFunction,
                                  QStringLiteral("CURLE_OPERATION_TIMEDOUT downloadfile:") + Redacted(url));
            }
            ++timeouts;
        } else {
            if (failures == 0) {
                LogManager::Write(
                    LogManager::LOG_NET_REQUEST, LogLevel::Plain, QStringLiteral("downloadToFile error:"),
                    kFunction, QStringLiteral("curl code:%1,downloadfile:%2").arg(result).arg(Redacted(url)));
            }
            ++failures;
        }
    } while (timeouts <= 1 && failures <= 1);

    m_file->flush();
    m_file->close();
    const bool hasData = m_file->size() > 0;
    delete m_file;
    m_file = nullptr;

    if (m_deleted) {
        QFile::remove(workPath);
        QFile::remove(path);
        return true;
    }
    if (!m_paused && completed && hasData) {
        // rename(2) replaces the target in one step: the old target stays
        // whole until the new one is in place, and a refused rename keeps
        // the finished working file.
        if (::rename(QFile::encodeName(workPath).constData(), QFile::encodeName(path).constData()) != 0) {
            const QString err = QString::fromLocal8Bit(strerror(errno));
            LogManager::Write(
                LogManager::LOG_NET_REQUEST, LogLevel::Plain, QStringLiteral("downloadToFile"), kFunction,
                QStringLiteral("rename failed. from=%1, to=%2, err=%3").arg(workPath, path, err));
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("rename failed. from=%1, to=%2, err=%3").arg(workPath, path, err));
            return false;
        }
        return true;
    }
    if (m_paused) {
        LogManager::Write(LogManager::LOG_NET_REQUEST, LogLevel::Plain, QStringLiteral("downloadToFile"),
                          kFunction,
                          QStringLiteral("\n==================================================download File "
                                         "failed. path=%1 \n============================================\n\n")
                              .arg(workPath));
        return false;
    }
    QFile::remove(workPath);
    return completed;
}

int CurlDownload::doDwnloadToFile(const QString& url, qint64 startOffset, int)
{
    if (!http_detail::UrlHasHost(url.toUtf8().constData())) {
        QZ_LOG(LogLevel::Error, QStringLiteral("download refused: the address names no host"));
        return CURLE_URL_MALFORMAT;
    }
    CURL* handle = curl_easy_init();
    if (!handle) {
        return 2004;
    }
    m_lastPercent = 0;
    QString target = url;
    target.replace(' ', QStringLiteral("%20"));

    curl_easy_setopt(handle, CURLOPT_URL, target.toUtf8().constData());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, long(s_lowSpeedBytes.load()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(s_lowSpeedSeconds.load()));
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlDownload::writeData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 1048576L);
    curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, curl_off_t(startOffset));
    // The transfer-info callback replaces the deprecated progress callback
    // with the same meaning.
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlDownloadCallbacks::OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    http_detail::ApplyTlsVerification(handle);

    const CURLcode result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    return int(result);
}

size_t CurlDownload::writeData(char* ptr, size_t size, size_t count, void* userp)
{
    auto* self = static_cast<CurlDownload*>(userp);
    if (!self || !self->m_file || !self->m_file->isOpen()) {
        return 0;
    }
    const qint64 length = qint64(size * count);
    const qint64 written = self->m_file->write(ptr, length);
    if (written > 0) {
        self->m_downloaded += written;
    }
    if (written != length) {
        self->m_speed = 0;
        return 0;
    }

    const qint64 now = TickMs();
    if (now - self->m_sampleTimeMs >= 1024) {
        self->m_speed = int((self->m_downloaded - self->m_sampleBytes) / (now - self->m_sampleTimeMs));
        self->m_sampleTimeMs = now;
        self->m_sampleBytes = self->m_downloaded;
    }
    if (self->m_paused || self->m_deleted || self->StopRequested()) {
        return 0;
    }
    return size_t(length);
}

int CurlDownload::_curl_progress_callback(void* userp, double dlTotal, double dlNow, double ulTotal,
                                          double ulNow)
{
    auto* self = static_cast<CurlDownload*>(userp);
    if (!self) {
        return 0;
    }
    double percent = 0;
    if (dlTotal > 0) {
        percent = 100.0 * dlNow / dlTotal;
    } else if (ulTotal > 0) {
        percent = 100.0 * ulNow / ulTotal;
    }
    const int whole = int(std::floor(percent));
    if (whole - self->m_lastPercent > 1) {
        self->m_lastPercent = whole;
        emit self->signDownloadProgress(self->m_taskId, QStringLiteral("%1%").arg(whole), self->m_userData);
    }
    return 0;
}

unsigned int CurlDownload::GetTotalFileLenth(QString url)
{
    curl_off_t length = -1;
    CURL* handle = curl_easy_init();
    if (!handle) {
        return static_cast<unsigned int>(-1);
    }
    curl_easy_setopt(handle, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADER, 1L);
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DiscardBody);
    // A dead server must not hold the caller for ever.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 10000L);
    http_detail::ApplyTlsVerification(handle);
    if (curl_easy_perform(handle) == CURLE_OK) {
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    }
    curl_easy_cleanup(handle);
    return static_cast<unsigned int>(static_cast<qint64>(length));
}
