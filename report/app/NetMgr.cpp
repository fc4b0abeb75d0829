#include "NetMgr.h"

#include "IniHelper.h"
#include "http/HttpSettings.h"
#include "log/LogManager.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <curl/curl.h>
#include <mutex>

namespace qzreport {

using qzpipe::kEFail;
using qzpipe::kEInvalidArg;

namespace {

std::atomic<uint64_t> g_nextRequestId{1};

size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

size_t ReadFile(char* buffer, size_t size, size_t count, void* user)
{
    QFile* file = static_cast<QFile*>(user);
    const qint64 n = file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

void AddHeader(NetRequest& rq, const char* name, const QByteArray& value)
{
    rq.headers.append(qMakePair(QByteArray(name), value));
}

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

} // namespace

NetEngine::~NetEngine()
{
    Uninit();
}

uint64_t NetEngine::CreateTask(NetRequest request)
{
    if (request.url.isEmpty()) {
        return 0;
    }
    auto task = std::make_unique<Task>();
    task->id = g_nextRequestId.fetch_add(1);
    task->request = std::move(request);
    const uint64_t id = task->id;
    std::lock_guard<std::mutex> g(m_lock);
    m_created[id] = std::move(task);
    return id;
}

HResult NetEngine::StartTask(uint64_t id)
{
    std::lock_guard<std::mutex> g(m_lock);
    ReapFinished();
    auto it = m_created.find(id);
    if (it == m_created.end() || m_abort.load()) {
        return kEInvalidArg;
    }
    Task* task = it->second.get();
    m_started.push_back(std::move(it->second));
    m_created.erase(it);
    task->thread = std::thread([this, task] { Run(task); });
    return 0;
}

void NetEngine::ReapFinished()
{
    for (auto it = m_started.begin(); it != m_started.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = m_started.erase(it);
        } else {
            ++it;
        }
    }
}

void NetEngine::Uninit()
{
    m_abort.store(true);
    std::list<std::unique_ptr<Task>> started;
    {
        std::lock_guard<std::mutex> g(m_lock);
        started.swap(m_started);
        m_created.clear();
    }
    for (auto& task : started) {
        if (task->thread.get_id() == std::this_thread::get_id()) {
            task->thread.detach();
            task.release(); // the detached thread still reads it
        } else if (task->thread.joinable()) {
            task->thread.join();
        }
    }
}

void NetEngine::Run(Task* task)
{
    GlobalInit();
    const NetRequest& rq = task->request;
    CURL* curl = curl_easy_init();
    QFile file(rq.filePath);
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    bool ready = curl != nullptr;
    if (ready && rq.kind != RequestKind::Get && !file.open(QIODevice::ReadOnly)) {
        ready = false;
        std::snprintf(errorText, sizeof(errorText), "cannot open the file");
    }
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    if (ready) {
        const QByteArray url = rq.url.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_abort);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        const QString ca = HttpSettings::CaBundlePath();
        if (!ca.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(ca).constData());
        }
        headers = curl_slist_append(headers, "Expect:");
        for (const auto& h : rq.headers) {
            headers = curl_slist_append(headers, (h.first + ": " + h.second).constData());
        }
        switch (rq.kind) {
        case RequestKind::Get:
            break;
        case RequestKind::Form: {
            mime = curl_mime_init(curl);
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, rq.partName.constData());
            curl_mime_filedata(part, QFile::encodeName(rq.filePath).constData());
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
            break;
        }
        case RequestKind::Put:
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFile);
            curl_easy_setopt(curl, CURLOPT_READDATA, &file);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
            break;
        case RequestKind::Echo:
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFile);
            curl_easy_setopt(curl, CURLOPT_READDATA, &file);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(file.size()));
            break;
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }
    if (mime != nullptr) {
        curl_mime_free(mime);
    }
    curl_slist_free_all(headers);
    if (curl != nullptr) {
        curl_easy_cleanup(curl);
    }
    if (rq.callback != nullptr) {
        if (code == CURLE_OK && status >= 200 && status < 300) {
            rq.callback->OnComplete(task->id, int32_t(status), 0);
        } else {
            QString message = QString::fromUtf8(errorText);
            if (message.isEmpty()) {
                message = code == CURLE_OK ? QStringLiteral("HTTP %1").arg(status)
                                           : QString::fromUtf8(curl_easy_strerror(code));
            }
            rq.callback->OnError(task->id, int32_t(code), int32_t(status), message);
        }
    }
    task->done.store(true);
}

void sOssRequest::SetMethod(int code)
{
    if (code == 0 || code == 1) {
        methodCode = code;
        method = code == 0 ? QStringLiteral("PUT") : QStringLiteral("POST");
    }
}

void sOssRequest::SetScheme(int code)
{
    if (code == 0 || code == 1) {
        schemeCode = code;
        scheme = code == 0 ? QStringLiteral("https") : QStringLiteral("http");
    }
}

sOssSource::sOssSource(const QString& filePath) : path(filePath), fileName(QFileInfo(filePath).fileName()) {}

CNetMgr::CNetMgr(ReportSettings settings) : m_settings(std::move(settings))
{
    IniHelper& testMode = IniHelper::GetTestModeIni();
    if (QFileInfo::exists(testMode.Path())) {
        m_mainHostOverride =
            testMode.ReadString(QStringLiteral("TestMode"), QStringLiteral("MainHostName"), {}).left(119);
    }
}

CNetMgr::~CNetMgr()
{
    ReleaseUploadEngine();
    std::unique_ptr<NetEngine> requests;
    {
        std::lock_guard<std::mutex> g(m_engineLock);
        requests.swap(m_requestEngine);
    }
    requests.reset();
    std::lock_guard<std::recursive_mutex> g(m_mapLock);
    m_requests.clear();
}

void CNetMgr::SetOssEndpoint(const QString& endpoint)
{
    std::lock_guard<std::mutex> g(m_endpointLock);
    m_settings.ossEndpoint = endpoint;
}

QString CNetMgr::OssEndpoint()
{
    std::lock_guard<std::mutex> g(m_endpointLock);
    return m_settings.ossEndpoint;
}

QString CNetMgr::TracePartName(const QString& traceKey, const QDateTime& t)
{
    return traceKey + QString::asprintf("%02d%02d%04d%02d", t.date().month(), t.date().day(), t.date().year(),
                                        t.time().hour());
}

QString CNetMgr::ApplyHostOverride(const QString& url) const
{
    QString copy = url;
    if (!m_mainHostOverride.isEmpty() && !m_settings.webHost.isEmpty()) {
        copy.replace(m_settings.webHost, m_mainHostOverride, Qt::CaseSensitive);
    }
    return copy;
}

void CNetMgr::AddRequest(uint64_t id, void* context)
{
    std::lock_guard<std::recursive_mutex> g(m_mapLock);
    m_requests.emplace_back(id, context);
}

void CNetMgr::RemoveRequest(uint64_t id)
{
    std::lock_guard<std::recursive_mutex> g(m_mapLock);
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
        if (it->first == id) {
            m_requests.erase(it);
            return;
        }
    }
}

void* CNetMgr::FindRequest(uint64_t id)
{
    std::lock_guard<std::recursive_mutex> g(m_mapLock);
    for (const auto& entry : m_requests) {
        if (entry.first == id) {
            return entry.second;
        }
    }
    return nullptr;
}

size_t CNetMgr::RequestCount()
{
    std::lock_guard<std::recursive_mutex> g(m_mapLock);
    return m_requests.size();
}

void CNetMgr::ReleaseUploadEngine()
{
    std::unique_ptr<NetEngine> engine;
    {
        std::lock_guard<std::mutex> g(m_engineLock);
        engine.swap(m_uploadEngine);
    }
    // Outside the lock: the aborted transfers' callbacks may start uploads.
    if (engine) {
        engine->Uninit();
    }
}

HResult CNetMgr::Finish(NetRequest request, void* context)
{
    request.callback = this;
    std::lock_guard<std::mutex> g(m_engineLock);
    if (!m_uploadEngine) {
        m_uploadEngine = std::make_unique<NetEngine>();
    }
    const uint64_t id = m_uploadEngine->CreateTask(std::move(request));
    if (id == 0) {
        return kEFail;
    }
    AddRequest(id, context);
    const HResult result = m_uploadEngine->StartTask(id);
    if (result < 0) {
        RemoveRequest(id);
    }
    return result;
}

HResult CNetMgr::UploadFile(const QString& url, const QString& path, void* context)
{
    if (url.isEmpty() || path.isEmpty() || !QFileInfo(path).isFile()) {
        return kEInvalidArg;
    }
    const QString target = ApplyHostOverride(url);
    QZ_LOG(LogLevel::Plain, QStringLiteral("UploadFile([%1],[%2])").arg(path, target));
    NetRequest rq;
    rq.url = target;
    rq.filePath = path;
    if (!m_settings.traceUrl.isEmpty() && target == m_settings.traceUrl) {
        if (m_settings.traceKey.isEmpty()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("UploadFile trace upload is off"));
            return kEFail;
        }
        const QDateTime now = QDateTime::currentDateTime();
        rq.kind = RequestKind::Form;
        rq.partName = TracePartName(m_settings.traceKey, now).toUtf8();
        QZ_LOG(LogLevel::Plain, QStringLiteral("UploaTracedFile name=%1  filename=%2")
                                    .arg(TracePartName(QStringLiteral("********"), now), path));
    } else {
        if (m_settings.uploadAuth.isEmpty()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("UploadFile authorised upload is off"));
            return kEFail;
        }
        rq.kind = RequestKind::Put;
        AddHeader(rq, "Authorization", "Basic " + m_settings.uploadAuth.toUtf8());
        AddHeader(rq, "mkdir", "true");
        rq.partName = "filename";
    }
    return Finish(std::move(rq), context);
}

HResult CNetMgr::UploadPCMFile(const QString& url, const QString& path, void* context)
{
    if (url.isEmpty() || path.isEmpty() || !QFileInfo(path).isFile()) {
        return kEInvalidArg;
    }
    const QString target = ApplyHostOverride(url);
    QZ_LOG(LogLevel::Plain, QStringLiteral("UploadPCMFile([%1],[%2])").arg(path, target));
    const QFileInfo info(path);
    NetRequest rq;
    rq.kind = RequestKind::Echo;
    rq.url = target;
    rq.filePath = path;
    rq.partName = "filename";
    AddHeader(rq, "Content-Type", "application/octet-stream");
    AddHeader(rq, "Content-Disposition", "filename=" + info.fileName().toUtf8());
    AddHeader(rq, "Content-Length", QByteArray::number(info.size()));
    QZ_LOG(LogLevel::Plain, QStringLiteral("UploadPCMFile filename=%1").arg(path));
    return Finish(std::move(rq), context);
}

HResult CNetMgr::SendOssObject(const sOssSource& source, const sOssRequest& request, void* context)
{
    if (source.kind != sOssSource::kFile) {
        return kEInvalidArg;
    }
    if (request.bucket.isEmpty() || request.endpoint.isEmpty() || request.accessKeyId.isEmpty() ||
        request.accessKeySecret.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("SendOssObject object-storage upload is off"));
        return kEFail;
    }
    const QString date = QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                               QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    const QString key = request.objectKey.isEmpty() ? source.fileName : request.objectKey;
    const QString url =
        QStringLiteral("%1://%2.%3/%4").arg(request.scheme, request.bucket, request.endpoint, key);
    QZ_LOG(LogLevel::Plain, QStringLiteral("SendOssObject([%1],[%2])").arg(source.path, url));
    const QString resource = QStringLiteral("/%1/%2").arg(request.bucket, key);
    const QString toSign =
        QStringLiteral("%1\n%2\n%3\n%4\n%5%6").arg(request.method, {}, {}, date, {}, resource);
    const QByteArray signature =
        QMessageAuthenticationCode::hash(toSign.toUtf8(), request.accessKeySecret, QCryptographicHash::Sha1)
            .toBase64();
    NetRequest rq;
    rq.kind = RequestKind::Put;
    rq.url = url;
    rq.filePath = source.path;
    rq.partName = "filename";
    AddHeader(rq, "Authorization", "OSS " + request.accessKeyId.toUtf8() + ':' + signature);
    AddHeader(rq, "Date", date.toUtf8());
    AddHeader(rq, "Host", (request.bucket + QLatin1Char('.') + request.endpoint).toUtf8());
    return Finish(std::move(rq), context);
}

HResult CNetMgr::SendRecordLog(const QString& url)
{
    if (url.isEmpty()) {
        return kEInvalidArg;
    }
    std::lock_guard<std::mutex> g(m_engineLock);
    if (!m_requestEngine) {
        m_requestEngine = std::make_unique<NetEngine>();
    }
    NetRequest rq;
    rq.kind = RequestKind::Get;
    rq.url = url;
    const uint64_t id = m_requestEngine->CreateTask(std::move(rq));
    if (id == 0) {
        return kEFail;
    }
    return m_requestEngine->StartTask(id);
}

void CNetMgr::OnError(uint64_t requestId, int32_t, int32_t, const QString&)
{
    RemoveRequest(requestId);
}

void CNetMgr::OnComplete(uint64_t requestId, int32_t, int32_t)
{
    RemoveRequest(requestId);
}

} // namespace qzreport
