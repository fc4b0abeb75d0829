#pragma once

// The setup programs' in-house HTTP library: reference-counted objects
// behind pure interfaces, made by CreateHttpObject, used inside the process
// only. Kind 0 is a request object (IHttp, IHttpCookie), kind 1 a download
// object (IDownloadFile, IHttpCookie; common/http/Download.h). Results are
// HRESULT codes (negative = failure) unless an operation says otherwise.
//
// Threads: an object belongs to one thread at a time, but references are
// taken and let go on any thread (a download's worker holds its object and
// hands its data to the caller), so the count is atomic (HttpRefCount).

#include "common/http/SocketHttp.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace setup {

enum class HttpInterface
{
    Unknown = 1,
    Http,
    Cookie,
    Data,
    DownloadFile
};

class IHttpUnknown
{
public:
    virtual HRESULT QueryInterface(HttpInterface id, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IHttpUnknown() = default;
};

// The reference count every object of this library keeps: one reference at
// creation; Drop returns what is left, and the object goes at 0.
class HttpRefCount
{
public:
    uint32_t Take() { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Drop() { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<uint32_t> m_count{1};
};

class IHttpCookie : public IHttpUnknown
{
public:
    virtual HRESULT SetCookieStore(int flag) = 0;
};

// Socket modes: 0 a connection over a non-blocking socket, 1 over a
// blocking one, any other value reuses the previous open's connection.
class IHttp : public IHttpUnknown
{
public:
    virtual HRESULT SetSocketMode(int mode) = 0;
    virtual HRESULT Reserved() = 0;
    virtual HRESULT SetTimeout(int timeoutMs) = 0;
    virtual HRESULT Open(const QString& url) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT SetHeaders(const QString& text) = 0;
    virtual HRESULT GetHeaderValue(const char* name, QString* value, int* count) = 0;
    virtual HRESULT SendGet(int utf8) = 0;
    virtual HRESULT SendPost(int utf8) = 0;
    virtual int Receive(char* buffer, int count) = 0;
    virtual int Send(const char* bytes, int count) = 0;
    virtual int IsChunked() = 0;
    // A chunked body into one buffer, zero-terminated; the data bytes.
    virtual int ReadBody(char* buffer, int size) = 0;
    virtual QString GetServerAddress(uint32_t* address) = 0;
    virtual uint32_t GetContentLength() = 0;
    virtual int GetStatusCode() = 0;
    virtual HRESULT GetLastModified(int64_t* unixSeconds) = 0;
    virtual int IsUtf8Charset() = 0;
    virtual int IsRedirect() = 0;
    virtual HRESULT GetLocation(QString* location) = 0;
    virtual int IsGzip() = 0;
};

// A byte buffer allocated two bytes longer than its size, those two zero,
// so text data is terminated for narrow and wide readers alike.
class IHttpData : public IHttpUnknown
{
public:
    virtual char* GetData() = 0;
    virtual uint32_t GetSize() = 0;
    virtual HRESULT Allocate(uint32_t size) = 0;
    virtual HRESULT SetData(const char* bytes, uint32_t count) = 0;
    // The buffer for the caller to free with free(); the object is left empty.
    virtual char* Detach() = 0;
};

constexpr int kHttpObjectRequest = 0;
constexpr int kHttpObjectDownload = 1;

HRESULT CreateHttpObject(int kind, void** out);
// A new data object with one reference.
IHttpData* CreateHttpData();

// The escaping of Open: "^|[]<>\" and blank become %XX, at most 2047
// characters (escaping stops at the first that would not fit).
QString EscapeHttpUrl(const QString& url);

// The request object's controller (shared with the download engine).
class CHttpCtrl
{
public:
    CHttpCtrl() = default;
    ~CHttpCtrl();
    CHttpCtrl(const CHttpCtrl&) = delete;
    CHttpCtrl& operator=(const CHttpCtrl&) = delete;

    HRESULT Open(const QString& url);
    HRESULT Close();
    CSocketHttp* Connection() { return m_connection.get(); }

    int mode = 0;
    int timeoutMs = 0;
    int cookies = 0;
    QString url;
    uint32_t serverAddress = 0;
    QString serverText;
    QString pendingHeaders;

private:
    std::unique_ptr<CSocketHttp> m_connection;
};

} // namespace setup
