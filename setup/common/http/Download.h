#pragma once

// The download object of the setup programs' HTTP library: fetches one URL
// into a file or a data object, on the calling thread or on a worker of its
// own. It follows redirects (at most 10, http only), sends the target's
// time as If-Modified-Since, resumes an interrupted download of a file of
// 512 KiB or more from a part file ("<target>.dl") and a progress file
// ("<target>.bfdown"), reports progress per piece and retries within a time
// budget. One byte range per download, from the first missing byte to the
// end.
//
// Results: 2 done (written, already current, or 304), 1 empty body, 0 not
// finished but resumable, -1 failed, -2 invalid arguments, stopped or no
// resume state.
//
// Times are Windows file times (100 ns since 1601, UTC), as the progress
// file keeps them; a completed file carries the server's time as its
// modification time and in the attribute "user.tavlo.created".
//
// Threads: settings and synchronous downloads on the owner's thread; a
// worker download reports on the worker's thread; Stop from the owner.

#include "common/http/HttpObject.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace setup {

constexpr uint32_t kProgressMagic = 0x2E42462Eu; // ".FB."
constexpr uint32_t kProgressVersion = 2;
constexpr uint32_t kResumableBytes = 524288;
constexpr uint32_t kMaxDataTargetBytes = 64u * 1024 * 1024;
constexpr int kMaxRedirects = 10;
constexpr char kCreatedAttribute[] = "user.tavlo.created";

struct HttpResponseInfo
{
    uint32_t recordSize = 112;
    int32_t status = 0;
    int64_t lastModified = 0; // file time of the first response
    uint32_t contentLength = 0;
    uint32_t chunked = 0;
    uint32_t utf8 = 0;
    uint32_t gzip = 0;
    uint32_t serverAddress = 0;
    QString serverText;
    int32_t result = 0;
    int64_t reserved = 0;
};

struct DownloadCompletion
{
    int result = 0;
    IHttpData* data = nullptr;
    const HttpResponseInfo* info = nullptr;
};

enum class DownloadEvent
{
    Progress = 1,
    Completed
};
// Progress: (done, total); a 0 answer stops the download (-2).
// Completed: completion set; the answer is not looked at.
using DownloadCallback = std::function<int(DownloadEvent event, uint64_t done, uint64_t total,
                                           const DownloadCompletion* completion)>;

class IDownloadFile : public IHttpUnknown
{
public:
    virtual HRESULT SetDownloadMode(int mode) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetTimeout(int timeoutMs) = 0;
    virtual HRESULT SetConnectTimeout(int timeoutMs) = 0;
    virtual HRESULT SetFollowRedirects(int flag) = 0;
    virtual HRESULT SetConvertUtf8(int flag) = 0;
    virtual HRESULT SetSpareFlag(int flag) = 0;
    virtual HRESULT AddHeaders(const QString& text) = 0;
    virtual int DownloadToFile(const QString& url, const QString& path, int resume, HttpResponseInfo* info,
                               DownloadCallback callback) = 0;
    virtual int DownloadToData(const QString& url, IHttpData** data, HttpResponseInfo* info,
                               DownloadCallback callback) = 0;
    virtual void DownloadToFileAsync(const QString& url, const QString& path, int resume,
                                     DownloadCallback callback) = 0;
    virtual void DownloadToDataAsync(const QString& url, DownloadCallback callback) = 0;
    virtual HRESULT SetRetry(int flag) = 0;
};

IDownloadFile* CreateDownloadFileObject();

// The progress file's content: header (magic, version, size, time, count)
// and the first segment. Valid only when its length is exactly 24 + 20 x
// count (count at least 1), the segment's received count is at most its
// length and its total equals the size.
struct ProgressState
{
    uint32_t size = 0;
    int64_t time = 0;
    uint32_t count = 0;
    uint32_t segmentStart = 0;
    uint32_t segmentLength = 0;
    uint32_t received = 0;
    uint32_t total = 0;
};
bool ParseProgressFile(const QByteArray& bytes, ProgressState* state);
QByteArray ProgressFileBytes(const ProgressState& state);

} // namespace setup
