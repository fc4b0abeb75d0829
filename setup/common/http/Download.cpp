#include "common/http/Download.h"

#include "common/Crt.h"
#include "common/SetupLog.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace setup {
namespace {

constexpr int kHeaderBytes = 24;
constexpr int kSegmentBytes = 20;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PutU32(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

uint32_t GetU32(const QByteArray& b, int at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    }
    return v;
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// The modification time as a file time, truncated to seconds (the server's
// dates have no finer grain); 0 when missing.
int64_t ModifiedFileTime(const QString& path, int64_t* size)
{
    struct stat info = {};
    if (::stat(Native(path).constData(), &info) != 0) {
        return 0;
    }
    if (size != nullptr) {
        *size = info.st_size;
    }
    return FileTimeFromUnix(info.st_mtim.tv_sec);
}

int64_t CreatedFileTime(const QString& path)
{
    int64_t v = 0;
    if (::getxattr(Native(path).constData(), kCreatedAttribute, &v, sizeof v) != sizeof v) {
        return 0;
    }
    return v;
}

void SetModified(int fd, int64_t fileTime)
{
    if (fd < 0 || fileTime == 0) {
        return;
    }
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(UnixFromFileTime(fileTime));
    ::futimens(fd, times);
}

void SetCreated(int fd, int64_t fileTime)
{
    if (fd >= 0 && fileTime != 0) {
        ::fsetxattr(fd, kCreatedAttribute, &fileTime, sizeof fileTime, 0);
    }
}

} // namespace

bool ParseProgressFile(const QByteArray& bytes, ProgressState* state)
{
    if (bytes.size() <= kHeaderBytes || GetU32(bytes, 0) != kProgressMagic ||
        GetU32(bytes, 4) != kProgressVersion) {
        return false;
    }
    const uint32_t count = GetU32(bytes, 20);
    // 64-bit: a huge count must not wrap round to the file's length.
    if (count == 0 || static_cast<uint64_t>(kHeaderBytes) + static_cast<uint64_t>(kSegmentBytes) * count !=
                          static_cast<uint64_t>(bytes.size())) {
        return false;
    }
    ProgressState s;
    s.size = GetU32(bytes, 8);
    std::memcpy(&s.time, bytes.constData() + 12, 8);
    s.count = count;
    s.segmentStart = GetU32(bytes, kHeaderBytes + 4);
    s.segmentLength = GetU32(bytes, kHeaderBytes + 8);
    s.received = GetU32(bytes, kHeaderBytes + 12);
    s.total = GetU32(bytes, kHeaderBytes + 16);
    if (s.received > s.segmentLength || s.total != s.size) {
        return false;
    }
    *state = s;
    return true;
}

QByteArray ProgressFileBytes(const ProgressState& s)
{
    QByteArray b(kHeaderBytes + kSegmentBytes, '\0');
    PutU32(b, 0, kProgressMagic);
    PutU32(b, 4, kProgressVersion);
    PutU32(b, 8, s.size);
    std::memcpy(b.data() + 12, &s.time, 8);
    PutU32(b, 20, 1);
    PutU32(b, kHeaderBytes + 4, s.segmentStart);
    PutU32(b, kHeaderBytes + 8, s.segmentLength);
    PutU32(b, kHeaderBytes + 12, s.received);
    PutU32(b, kHeaderBytes + 16, s.total);
    return b;
}

namespace {

// The resume state of one run.
class CProgressManager
{
public:
    CProgressManager() = default;
    CProgressManager(const CProgressManager&) = delete;
    CProgressManager& operator=(const CProgressManager&) = delete;
    ~CProgressManager() { CloseProgress(); }

    // Back to the state before Setup (the outer retry starts afresh).
    void Clear()
    {
        CloseProgress();
        m_target.clear();
        m_part.clear();
        m_progress.clear();
        m_resume = false;
        m_persist = false;
        m_loaded = false;
        m_hasSegment = false;
        m_chunked = false;
        m_targetCurrent = false;
        m_state = ProgressState();
        m_serverTime = 0;
        m_targetTime = 0;
    }

    void Setup(const QString& target, bool resume)
    {
        m_target = target;
        m_resume = resume;
        m_persist = resume;
        if (target.isEmpty()) {
            return;
        }
        m_part = target + QStringLiteral(".dl");
        m_progress = target + QStringLiteral(".bfdown");
        if (!QFileInfo::exists(m_part)) {
            int64_t size = 0;
            const int64_t modified = ModifiedFileTime(target, &size);
            if (modified != 0 && size > 0 && CreatedFileTime(target) == modified) {
                m_targetTime = modified;
            }
            QFile::remove(m_progress);
            return;
        }
        if (!resume) {
            return;
        }
        m_fd = CrtCreateFile(m_progress, O_RDWR | O_CREAT, ParentFolder::Make);
        if (m_fd < 0) {
            return;
        }
        QByteArray bytes;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0 && bytes.size() < 1024 * 1024) {
            bytes.append(buffer, static_cast<int>(n));
        }
        if (ParseProgressFile(bytes, &m_state)) {
            m_loaded = true;
            m_hasSegment = true;
        } else {
            SetupLog("download: progress file %s refused (length %d), starting over",
                     m_progress.toUtf8().constData(), bytes.size());
            CloseProgress();
            QFile::remove(m_progress);
        }
    }

    // 0 download, 1 already complete, 2 restart.
    int PrepareResume(int64_t serverTime, bool chunked, uint32_t size)
    {
        m_chunked = chunked;
        m_serverTime = serverTime;
        if (chunked || size < kResumableBytes) {
            StopPersisting();
        }
        if (m_target.isEmpty()) {
            Reset();
            InitSegment(size);
            return 0;
        }
        if (m_loaded) {
            if (m_state.time != serverTime || (size != 0 && size != m_state.size)) {
                Reset();
                InitSegment(size);
                return 2;
            }
            if (m_state.received != m_state.segmentLength) {
                return 0;
            }
            Reset();
            return 1;
        }
        int64_t targetSize = 0;
        const int64_t modified = ModifiedFileTime(m_target, &targetSize);
        if (modified == 0 || targetSize == 0) {
            InitSegment(size);
            return 0;
        }
        if (modified == serverTime) {
            if (targetSize == static_cast<int64_t>(size)) {
                m_targetCurrent = true;
                return 1;
            }
            InitSegment(size);
            return 0;
        }
        Reset();
        InitSegment(size);
        return 2;
    }

    void StopPersisting()
    {
        m_persist = false;
        CloseProgress();
        if (!m_progress.isEmpty()) {
            QFile::remove(m_progress);
        }
    }

    void WriteSegment()
    {
        if (!m_persist || m_fd < 0) {
            return;
        }
        const QByteArray bytes = ProgressFileBytes(m_state);
        ::pwrite(m_fd, bytes.constData() + kHeaderBytes, kSegmentBytes, kHeaderBytes);
    }

    void DeleteProgress()
    {
        CloseProgress();
        if (!m_progress.isEmpty()) {
            QFile::remove(m_progress);
        }
    }

    bool HasSegment() const { return m_hasSegment; }
    ProgressState& State() { return m_state; }
    const QString& PartPath() const { return m_part; }
    int64_t TargetTime() const { return m_targetTime; }
    int64_t ServerTime() const { return m_serverTime; }
    bool Persisting() const { return m_persist; }
    // The target itself was found current: a part file beside it is stale.
    bool TargetCurrent() const { return m_targetCurrent; }

private:
    void CloseProgress()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    void Reset()
    {
        m_loaded = false;
        m_hasSegment = false;
        m_state = ProgressState();
        DeleteProgress();
    }

    void InitSegment(uint32_t size)
    {
        if (!m_loaded) {
            m_state = ProgressState();
            m_state.size = size;
            m_state.time = m_serverTime;
            m_state.count = 1;
            m_state.segmentLength = size;
            m_state.total = size;
        }
        m_hasSegment = true;
        if (m_persist && m_resume && !m_target.isEmpty()) {
            DeleteProgress();
            m_fd = CrtCreateFile(m_progress, O_RDWR | O_CREAT | O_TRUNC, ParentFolder::Make);
            if (m_fd >= 0) {
                const QByteArray bytes = ProgressFileBytes(m_state);
                ::pwrite(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0);
            }
        }
    }

    QString m_target;
    QString m_part;
    QString m_progress;
    bool m_resume = false;
    bool m_persist = false;
    bool m_loaded = false;
    bool m_hasSegment = false;
    bool m_chunked = false;
    bool m_targetCurrent = false;
    int m_fd = -1;
    ProgressState m_state;
    int64_t m_serverTime = 0;
    int64_t m_targetTime = 0;
};

struct Run
{
    QString url;
    QString target;
    IHttpData* data = nullptr;
    bool resume = false;
    HttpResponseInfo* info = nullptr;
    DownloadCallback callback;
    int mode = 0;

    CProgressManager progress;
    CHttpCtrl ctrl;
    int partFd = -1;
    bool extraPending = true;
    bool notModified = false;
    bool chunked = false;
    bool utf8 = false;
    bool gzip = false;
    uint32_t contentLength = 0;
    int64_t serverTime = 0;
    uint64_t receivedThisRun = 0;
    std::vector<QByteArray> pieces;

    ~Run()
    {
        if (partFd >= 0) {
            ::close(partFd);
        }
    }
};

class CDownloadFileObject final : public IDownloadFile, public IHttpCookie
{
public:
    HRESULT QueryInterface(HttpInterface id, void** out) override
    {
        if (out == nullptr) {
            return com::E_POINTER;
        }
        if (id == HttpInterface::Unknown || id == HttpInterface::DownloadFile) {
            *out = static_cast<IDownloadFile*>(this);
        } else if (id == HttpInterface::Cookie) {
            *out = static_cast<IHttpCookie*>(this);
        } else {
            *out = nullptr;
            return com::E_NOINTERFACE;
        }
        AddRef();
        return com::S_OK;
    }
    uint32_t AddRef() override { return m_refs.Take(); }
    uint32_t Release() override
    {
        const uint32_t left = m_refs.Drop();
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT SetCookieStore(int flag) override
    {
        m_cookies = flag;
        return 0;
    }

    HRESULT SetDownloadMode(int mode) override
    {
        m_mode = mode;
        m_follow = true;
        return 0;
    }
    HRESULT Stop() override
    {
        m_stop.store(true);
        JoinWorker();
        return 0;
    }
    HRESULT SetTimeout(int timeoutMs) override
    {
        m_budgetMs = timeoutMs == 0 ? 30000 : timeoutMs;
        return 0;
    }
    HRESULT SetConnectTimeout(int timeoutMs) override
    {
        m_connectTimeoutMs = timeoutMs;
        return 0;
    }
    HRESULT SetFollowRedirects(int flag) override
    {
        m_follow = flag != 0;
        return 0;
    }
    HRESULT SetConvertUtf8(int flag) override
    {
        m_convert = flag != 0;
        return 0;
    }
    HRESULT SetSpareFlag(int flag) override
    {
        m_spare = flag;
        return 0;
    }
    HRESULT AddHeaders(const QString& text) override
    {
        m_extraHeaders += text;
        return 0;
    }
    HRESULT SetRetry(int flag) override
    {
        m_retry = flag != 0;
        return 0;
    }

    int DownloadToFile(const QString& url, const QString& path, int resume, HttpResponseInfo* info,
                       DownloadCallback callback) override
    {
        HttpResponseInfo local;
        Run run;
        run.url = url;
        run.target = path;
        run.resume = resume != 0;
        run.info = info != nullptr ? info : &local;
        run.callback = std::move(callback);
        return DoDownload(run);
    }

    int DownloadToData(const QString& url, IHttpData** data, HttpResponseInfo* info,
                       DownloadCallback callback) override
    {
        if (data == nullptr) {
            return -2;
        }
        *data = nullptr;
        IHttpData* object = CreateHttpData();
        if (object == nullptr) {
            return -2;
        }
        HttpResponseInfo local;
        Run run;
        run.url = url;
        run.data = object;
        run.info = info != nullptr ? info : &local;
        run.callback = std::move(callback);
        const int result = DoDownload(run);
        if (result == 2) {
            *data = object;
            return result;
        }
        object->Release();
        return result <= 0 ? -1 : result;
    }

    void DownloadToFileAsync(const QString& url, const QString& path, int resume,
                             DownloadCallback callback) override
    {
        StartWorker(url, path, resume != 0, false, std::move(callback));
    }

    void DownloadToDataAsync(const QString& url, DownloadCallback callback) override
    {
        StartWorker(url, QString(), false, true, std::move(callback));
    }

private:
    ~CDownloadFileObject()
    {
        // The worker holds a reference while it runs, so this runs on the
        // worker itself only after its last step; else the worker is gone.
        std::lock_guard<std::mutex> guard(m_workerLock);
        if (m_worker.joinable()) {
            if (m_worker.get_id() == std::this_thread::get_id()) {
                m_worker.detach();
            } else {
                m_stop.store(true);
                m_worker.join();
            }
        }
    }

    void JoinWorker()
    {
        std::thread worker;
        {
            std::lock_guard<std::mutex> guard(m_workerLock);
            if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) {
                worker = std::move(m_worker);
            }
        }
        if (worker.joinable()) {
            worker.join();
        }
    }

    void StartWorker(const QString& url, const QString& path, bool resume, bool toData,
                     DownloadCallback callback)
    {
        AddRef();
        m_stop.store(true);
        JoinWorker();
        m_stop.store(false);
        std::lock_guard<std::mutex> guard(m_workerLock);
        m_worker = std::thread([this, url, path, resume, toData, callback = std::move(callback)]() mutable {
            HttpResponseInfo info;
            Run run;
            run.url = url;
            run.target = path;
            run.resume = resume;
            run.info = &info;
            run.callback = callback;
            if (toData) {
                run.data = CreateHttpData();
            }
            const int result = DoDownload(run);
            if (!m_stop.load() && callback) {
                DownloadCompletion done;
                done.result = result;
                done.data = result == 2 ? run.data : nullptr;
                done.info = &info;
                if (done.data != nullptr) {
                    done.data->AddRef(); // the receiver's reference
                }
                callback(DownloadEvent::Completed, 0, 0, &done);
            }
            if (run.data != nullptr) {
                run.data->Release();
            }
            Release();
        });
    }

    bool Report(Run& run, uint64_t done, uint64_t total)
    {
        if (!run.callback) {
            return true;
        }
        return run.callback(DownloadEvent::Progress, done, total, nullptr) != 0;
    }

    int DoDownload(Run& run)
    {
        if (m_stop.load()) {
            return -2;
        }
        if (run.info == nullptr || run.url.isEmpty() || (run.target.isEmpty() && run.data == nullptr)) {
            return -2;
        }
        run.mode = m_mode;
        int result = Download(run);
        if (result == -1 && !m_stop.load() && m_retry && CrtIsNetworkConnected() && run.info->status != 404) {
            if (run.mode == 0 || run.mode == 1) {
                run.mode = 0;
            }
            run.extraPending = true;
            result = Download(run);
        }
        run.info->result = result;
        return result;
    }

    int Download(Run& run)
    {
        const int64_t start = NowMs();
        int failures = 0;
        bool first = true;
        uint64_t offset = 0;
        int64_t budget = m_budgetMs;
        bool resumable = false;
        int result = -1;
        run.progress.Clear();
        if (run.partFd >= 0) {
            ::close(run.partFd);
            run.partFd = -1;
        }
        run.pieces.clear();
        run.receivedThisRun = 0;
        run.notModified = false;
        run.progress.Setup(run.target, run.resume);
        run.ctrl.mode = run.mode;
        if (m_connectTimeoutMs > 0) {
            run.ctrl.timeoutMs = m_connectTimeoutMs;
        }
        run.ctrl.cookies = m_cookies;

        for (;;) {
            result = SendDownloadRequest(run, offset, 0, run.url);
            if (result == 2 && !run.notModified) {
                if (!run.chunked && run.contentLength == 0) {
                    result = 1;
                } else {
                    resumable = run.resume && !run.chunked && run.contentLength >= kResumableBytes;
                    if (!resumable) {
                        run.progress.StopPersisting();
                    }
                    if (first) {
                        first = false;
                        if (run.contentLength != 0) {
                            budget = std::max<int64_t>(
                                budget, static_cast<int64_t>(run.contentLength / 10000) * 1000);
                        }
                        const int prepared =
                            run.progress.PrepareResume(run.serverTime, run.chunked, run.contentLength);
                        if (prepared == 1) {
                            if (!m_stop.load()) {
                                Report(run, run.contentLength, run.contentLength);
                            }
                            result = 2;
                            run.ctrl.Close();
                            break;
                        }
                        if (prepared == 2) {
                            QFile::remove(run.progress.PartPath());
                            run.progress.State().received = 0;
                            run.progress.WriteSegment();
                        }
                        if (!run.progress.HasSegment()) {
                            result = -2;
                            run.ctrl.Close();
                            break;
                        }
                        if (!OpenTarget(run)) {
                            result = -1;
                            run.ctrl.Close();
                            break;
                        }
                        const ProgressState& s = run.progress.State();
                        if (resumable && static_cast<uint64_t>(s.received) + s.segmentStart != offset) {
                            offset = static_cast<uint64_t>(s.received) + s.segmentStart;
                            run.ctrl.Close();
                            continue;
                        }
                    }
                    result = ReceiveBody(run, offset, resumable);
                    if (result != 2) {
                        if (!resumable) {
                            ReopenEmptyPart(run);
                        } else if (result == 0) {
                            offset = run.progress.State().received;
                        }
                    }
                }
            }
            run.ctrl.Close();
            if (run.notModified) {
                result = 2;
                break;
            }
            if (result == -2 || result == 2 || result == 1) {
                break;
            }
            if (result == -1 && run.info->status == 404) {
                break;
            }
            if (result == -1) {
                ++failures;
                if (failures >= 2 || !CrtIsNetworkConnected()) {
                    result = -1;
                    break;
                }
            }
            if (NowMs() - start >= budget) {
                break;
            }
        }

        if (result == 2 || result == 1) {
            if (!run.target.isEmpty()) {
                run.progress.DeleteProgress();
            }
            if (result == 2 && !run.target.isEmpty() && !run.notModified) {
                const QString part = run.progress.PartPath();
                if (run.partFd >= 0) {
                    ::close(run.partFd);
                    run.partFd = -1;
                }
                if (run.progress.TargetCurrent()) {
                    QFile::remove(part); // stale: the target itself is current
                } else if (QFileInfo::exists(part)) {
                    QFile::remove(run.target);
                    if (::rename(Native(part).constData(), Native(run.target).constData()) != 0) {
                        SetupLog("download: cannot move %s into place", part.toUtf8().constData());
                        QFile::remove(part);
                    }
                }
            }
        } else if (result == -1) {
            if (resumable) {
                if (run.progress.State().received > 0) {
                    result = 0;
                }
            } else if (!run.target.isEmpty()) {
                if (run.partFd >= 0) {
                    ::close(run.partFd);
                    run.partFd = -1;
                }
                QFile::remove(run.progress.PartPath());
                run.progress.DeleteProgress();
            }
        }
        if (run.partFd >= 0) {
            ::close(run.partFd);
            run.partFd = -1;
        }
        return result;
    }

    bool OpenTarget(Run& run)
    {
        if (!run.target.isEmpty()) {
            if (run.partFd < 0) {
                run.partFd = CrtCreateFile(run.progress.PartPath(), O_RDWR | O_CREAT, ParentFolder::Make);
            }
            // A fresh segment: bytes of an earlier, abandoned run must not
            // outlast a shorter body.
            if (run.partFd >= 0 && run.progress.State().received == 0) {
                return ::ftruncate(run.partFd, 0) == 0;
            }
            return run.partFd >= 0;
        }
        if (run.contentLength > kMaxDataTargetBytes) {
            SetupLog("download: a body of %u bytes is over the data limit", run.contentLength);
            return false;
        }
        if (run.contentLength != 0 && run.data->Allocate(run.contentLength) != com::S_OK) {
            return false;
        }
        return true;
    }

    void ReopenEmptyPart(Run& run)
    {
        run.progress.State().received = 0;
        if (!run.target.isEmpty()) {
            if (run.partFd >= 0) {
                ::close(run.partFd);
            }
            QFile::remove(run.progress.PartPath());
            run.partFd = CrtCreateFile(run.progress.PartPath(), O_RDWR | O_CREAT, ParentFolder::Make);
        }
        run.progress.WriteSegment();
    }

    int SendDownloadRequest(Run& run, uint64_t offset, int redirects, const QString& url)
    {
        if (m_stop.load()) {
            return -2;
        }
        if (run.ctrl.Open(url) < 0) {
            run.ctrl.Close();
            return -1;
        }
        run.info->serverAddress = run.ctrl.serverAddress;
        run.info->serverText = run.ctrl.serverText;
        QString headers;
        if (run.extraPending) {
            headers += m_extraHeaders;
            run.extraPending = false;
        }
        if (run.progress.TargetTime() != 0 && offset == 0) {
            headers +=
                QStringLiteral("If-Modified-Since: %1\r\n")
                    .arg(QString::fromStdString(HttpDate(UnixFromFileTime(run.progress.TargetTime()))));
        }
        if (offset != 0) {
            headers += QStringLiteral("Range:bytes=%1-\r\n").arg(offset);
        }
        CSocketHttp* c = run.ctrl.Connection();
        c->SetHeaders(headers);
        if (c->SendGet(true) != com::S_OK) {
            return -1;
        }
        const int status = c->GetStatusCode();
        run.info->status = status;
        if (status == 200 || status == 206) {
            run.chunked = c->IsChunked();
            run.gzip = c->IsGzip();
            run.utf8 = c->IsUtf8Charset();
            run.info->chunked = run.chunked ? 1 : 0;
            run.info->gzip = run.gzip ? 1 : 0;
            run.info->utf8 = run.utf8 ? 1 : 0;
            int64_t modified = 0;
            const int64_t fileTime =
                c->GetLastModified(&modified) == com::S_OK ? FileTimeFromUnix(modified) : 0;
            if (offset != 0) {
                // A server that ignores the range would put its whole body
                // at the offset.
                if (run.chunked || status != 206 || fileTime != run.serverTime) {
                    return -1;
                }
            } else {
                run.contentLength = c->GetContentLength();
                run.serverTime = fileTime;
                run.info->contentLength = run.contentLength;
                run.info->lastModified = fileTime;
            }
            return 2;
        }
        if (c->IsRedirect() && m_follow) {
            QString location;
            if (c->GetLocation(&location) != com::S_OK || redirects >= kMaxRedirects) {
                SetupLog("download: redirect refused after %d steps", redirects);
                return -1;
            }
            run.ctrl.Close();
            run.extraPending = true;
            return SendDownloadRequest(run, offset, redirects + 1, location);
        }
        if (status == 304) {
            run.notModified = true;
            return 2;
        }
        return -1;
    }

    static int NextReadSize(uint64_t bytes, int64_t elapsedMs)
    {
        const uint64_t rate = bytes * 1000 / static_cast<uint64_t>(elapsedMs + 1);
        if (rate < 8192) {
            return 2048;
        }
        if (rate < 16384) {
            return 4096;
        }
        if (rate < 32768) {
            return 8192;
        }
        if (rate < 65536) {
            return 16384;
        }
        if (rate < 98304) {
            return 32768;
        }
        if (rate < 131072) {
            return 49152;
        }
        return 65536;
    }

    int ReceiveBody(Run& run, uint64_t offset, bool resumable)
    {
        CSocketHttp* c = run.ctrl.Connection();
        if (run.partFd >= 0) {
            ::lseek(run.partFd, static_cast<off_t>(offset), SEEK_SET);
        }
        if (offset > 0 && !m_stop.load() && !run.chunked && !Report(run, offset, run.contentLength)) {
            return -2;
        }
        if (run.chunked) {
            return run.mode == 0 ? ReceiveChunkedBody(run) : -1;
        }
        ProgressState& s = run.progress.State();
        const uint64_t remaining = s.segmentLength - s.received;
        std::vector<char> buffer(65536);
        uint64_t got = 0;
        int next = 8192;
        const int64_t begin = NowMs();
        while (got < remaining) {
            if (m_stop.load()) {
                return -2;
            }
            const int want =
                static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(next), remaining - got));
            const int n = c->Receive(buffer.data(), want);
            if (n <= 0) {
                break;
            }
            if (run.partFd >= 0) {
                if (::write(run.partFd, buffer.data(), static_cast<size_t>(n)) != n) {
                    return -1;
                }
                SetModified(run.partFd, run.serverTime);
            } else if (run.data != nullptr) {
                if (offset + got + static_cast<uint64_t>(n) > run.data->GetSize()) {
                    return -1;
                }
                std::memcpy(run.data->GetData() + offset + got, buffer.data(), static_cast<size_t>(n));
            }
            got += static_cast<uint64_t>(n);
            s.received += static_cast<uint32_t>(n);
            run.receivedThisRun += static_cast<uint64_t>(n);
            run.progress.WriteSegment();
            if (!m_stop.load() && !Report(run, offset + got, s.total)) {
                return -2;
            }
            next = NextReadSize(got, NowMs() - begin);
        }
        if (got == remaining) {
            SetCreated(run.partFd, run.serverTime);
            return 2;
        }
        return resumable && got > 0 ? 0 : -1;
    }

    int ReceiveChunkedBody(Run& run)
    {
        CSocketHttp* c = run.ctrl.Connection();
        ProgressState& s = run.progress.State();
        uint64_t total = 0;
        std::vector<char> buffer(4096);
        for (;;) {
            if (!Report(run, 0, 100)) {
                return -2;
            }
            const int size = c->ReadChunkSize();
            if (size == 0) {
                if (run.data != nullptr) {
                    if (total > kMaxDataTargetBytes ||
                        (total > 0 && run.data->Allocate(static_cast<uint32_t>(total)) != com::S_OK)) {
                        return -1;
                    }
                    uint64_t at = 0;
                    for (const QByteArray& piece : run.pieces) {
                        std::memcpy(run.data->GetData() + at, piece.constData(),
                                    static_cast<size_t>(piece.size()));
                        at += static_cast<uint64_t>(piece.size());
                    }
                    run.pieces.clear();
                }
                if (!m_stop.load()) {
                    Report(run, total, total);
                }
                return 2;
            }
            if (size < 0) {
                return -1;
            }
            if (run.data != nullptr && total + static_cast<uint64_t>(size) > kMaxDataTargetBytes) {
                SetupLog("download: a chunked body over the data limit");
                return -1;
            }
            int left = size;
            while (left > 0) {
                const int n = c->Receive(buffer.data(), std::min(left, 4096));
                if (n <= 0) {
                    return -1;
                }
                if (run.partFd >= 0) {
                    if (::write(run.partFd, buffer.data(), static_cast<size_t>(n)) != n) {
                        return -1;
                    }
                } else if (run.data != nullptr) {
                    run.pieces.emplace_back(buffer.data(), n);
                }
                left -= n;
                total += static_cast<uint64_t>(n);
                s.received += static_cast<uint32_t>(n);
                s.segmentLength += static_cast<uint32_t>(n);
            }
            char end[2] = {};
            if (c->Receive(end, 2) <= 0) {
                return -1;
            }
            if (m_stop.load()) {
                return -2;
            }
        }
    }

    HttpRefCount m_refs;
    int m_mode = 0;
    int m_connectTimeoutMs = 0;
    int64_t m_budgetMs = 30000;
    bool m_follow = true;
    bool m_convert = true;
    int m_cookies = 0;
    int m_spare = 0;
    QString m_extraHeaders;
    bool m_retry = true;
    std::atomic<bool> m_stop{false};
    std::mutex m_workerLock;
    std::thread m_worker;
};

} // namespace

IDownloadFile* CreateDownloadFileObject()
{
    return new (std::nothrow) CDownloadFileObject();
}

} // namespace setup
