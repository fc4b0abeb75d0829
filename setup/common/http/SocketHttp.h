#pragma once

// CSocketHttp: plain HTTP/1.1 over one TCP socket. Parses the URL (http
// only: there is no TLS here), honours the user's proxy (http_proxy, also
// in the "http=host:port;https=..." form; no_proxy names hosts to reach
// directly), writes GET and POST requests as text, reads the response
// header byte by byte (at most 10240 bytes) and receives bodies of known
// length or in chunks. Text is UTF-8 throughout, so the "ANSI" and UTF-8
// forms of a request are the same bytes.
//
// Threads: one thread uses a connection; Abort may come from another.

#include "common/http/TcpipSocket.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace setup {

constexpr int kMaxResponseHeaderBytes = 10240;
constexpr int kDefaultHttpTimeoutMs = 30000;

// Windows file time (100 ns since 1601, UTC) from and to Unix seconds; the
// download's records keep times in this form.
int64_t FileTimeFromUnix(int64_t seconds);
int64_t UnixFromFileTime(int64_t fileTime);
// RFC 1123 date text and back; 0 when it does not parse.
std::string HttpDate(int64_t unixSeconds);
int64_t ParseHttpDate(const std::string& text);

// The proxy the connection uses for host, from a proxy setting text; false
// when there is none (or no_proxy names the host).
bool ParseProxySetting(const std::string& value, std::string* host, int* port);

// The process's cookie jar (the system store of the original).
void ClearCookieJar();

class CSocketHttp
{
public:
    enum class SocketKind
    {
        NonBlocking = 1,
        Blocking
    };
    explicit CSocketHttp(SocketKind kind);
    ~CSocketHttp();
    CSocketHttp(const CSocketHttp&) = delete;
    CSocketHttp& operator=(const CSocketHttp&) = delete;

    void SetTimeout(int timeoutMs);
    HRESULT Open(const QString& url);
    HRESULT Close();
    void Abort();
    void SetHeaders(const QString& text);
    HRESULT GetHeaderValue(const char* name, QString* value, int* count) const;
    HRESULT SendGet(bool utf8);
    HRESULT SendPost(bool utf8);
    HRESULT SendRaw(const char* request, int length, bool utf8);
    int Receive(char* buffer, int length);
    int Send(const char* bytes, int length);
    const char* GetServerAddress(uint32_t* address) const;
    uint32_t GetContentLength() const { return m_contentLength; }
    int GetStatusCode() const { return m_status; }
    // The Last-Modified date as Unix seconds; E_FAIL when absent.
    HRESULT GetLastModified(int64_t* unixSeconds) const;
    bool IsUtf8Charset() const { return m_utf8; }
    bool IsChunked() const;
    // The next chunk's size (0 at the end), -1 for a malformed line (also
    // one with an extension or of 30 characters or more) or a failed read.
    int ReadChunkSize();
    bool IsRedirect() const { return m_status == 301 || m_status == 302 || m_status == 303; }
    HRESULT GetLocation(QString* location) const;
    bool IsGzip() const { return m_gzip; }
    void SetCookieStore(bool on) { m_cookies = on; }

    const std::string& ResponseHeader() const { return m_header; }
    const std::string& RequestTarget() const { return m_target; }
    bool UsesProxy() const { return m_proxy; }
    const std::string& UserAgent() const { return m_userAgent; }
    static std::string BuildUserAgent();

private:
    HRESULT ConnectToHost(const std::string& host, int port);
    HRESULT SendRequest(const std::string& request);
    HRESULT ReadResponseHeader();
    void ForgetResponse();
    // The time left of the request's one deadline (set when the request
    // starts: connect, send and the response header together), never more
    // than the time-out; 0 once it has passed.
    void StartDeadline();
    int RemainingMs() const;
    std::string CookieLine() const;

    std::unique_ptr<CTcpipSocket> m_socket;
    SocketKind m_kind;
    int m_timeoutMs = kDefaultHttpTimeoutMs;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_url;
    std::string m_host;
    int m_port = 80;
    std::string m_target;
    std::string m_pending;
    std::string m_header;
    uint32_t m_contentLength = 0;
    int m_status = 0;
    bool m_utf8 = false;
    bool m_gzip = false;
    bool m_cookies = false;
    bool m_proxy = false;
    std::string m_userAgent;
};

} // namespace setup
