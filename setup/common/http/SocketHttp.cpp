#include "common/http/SocketHttp.h"

#include "ascii/AsciiCase.h"
#include "common/SetupLog.h"

#include <QByteArray>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <map>
#include <mutex>
#include <sys/utsname.h>

namespace setup {
namespace {

constexpr int kMaxHostChars = 256;
constexpr int kMaxTargetChars = 2048;
constexpr int64_t kFileTimeEpochDelta = 11644473600LL;

std::mutex g_cookieLock;
std::map<std::string, std::map<std::string, std::string>> g_cookies; // host -> name -> "name=value"

std::string Lower(const std::string& s)
{
    return ascii::ToLower(s);
}

size_t FindNoCase(const std::string& text, const std::string& what, size_t from = 0)
{
    return ascii::FindIgnoringCase(text, what, from);
}

// The text after name: blanks skipped, up to the line end, at most maxChars.
bool ValueAfter(const std::string& header, const std::string& name, size_t maxChars, std::string* value)
{
    size_t at = FindNoCase(header, name);
    if (at == std::string::npos) {
        return false;
    }
    at += name.size();
    while (at < header.size() && header[at] == ' ') {
        ++at;
    }
    size_t end = header.find_first_of("\r\n", at);
    if (end == std::string::npos) {
        end = header.size();
    }
    *value = header.substr(at, std::min(end - at, maxChars));
    return true;
}

struct ParsedUrl
{
    std::string host;
    int port = 80;
    std::string target;
};

bool ParseHttpUrl(const std::string& url, ParsedUrl* out)
{
    const size_t sep = url.find("://");
    if (sep == std::string::npos || Lower(url.substr(0, sep)) != "http") {
        return false;
    }
    const size_t start = sep + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) {
        end = url.size();
    }
    std::string authority = url.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    const size_t colon = authority.rfind(':');
    out->port = 80;
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (!port.empty()) {
            if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
                return false;
            }
            out->port = std::atoi(port.c_str());
            if (out->port <= 0 || out->port > 65535) {
                return false;
            }
        }
        authority = authority.substr(0, colon);
    }
    if (authority.empty() || authority.size() > kMaxHostChars) {
        return false;
    }
    out->host = authority;
    std::string target = url.substr(end);
    const size_t hash = target.find('#');
    if (hash != std::string::npos) {
        target.resize(hash);
    }
    if (target.empty() || target[0] != '/') {
        target = "/" + target;
    }
    if (target.size() > kMaxTargetChars) {
        return false;
    }
    out->target = target;
    return true;
}

bool NoProxyFor(const std::string& host)
{
    const char* list = std::getenv("no_proxy");
    if (list == nullptr) {
        list = std::getenv("NO_PROXY");
    }
    if (list == nullptr) {
        return false;
    }
    std::string entries = list;
    size_t from = 0;
    const std::string h = Lower(host);
    while (from <= entries.size()) {
        size_t comma = entries.find(',', from);
        if (comma == std::string::npos) {
            comma = entries.size();
        }
        std::string e = Lower(entries.substr(from, comma - from));
        e.erase(0, e.find_first_not_of(' '));
        e.erase(e.find_last_not_of(' ') + 1);
        if (!e.empty() && e[0] == '.') {
            e.erase(0, 1);
        }
        if (e == "*" || (!e.empty() && (h == e || (h.size() > e.size() &&
                                                   h.compare(h.size() - e.size(), e.size(), e) == 0 &&
                                                   h[h.size() - e.size() - 1] == '.')))) {
            return true;
        }
        from = comma + 1;
    }
    return false;
}

} // namespace

int64_t FileTimeFromUnix(int64_t seconds)
{
    return (seconds + kFileTimeEpochDelta) * 10000000LL;
}

int64_t UnixFromFileTime(int64_t fileTime)
{
    return fileTime / 10000000LL - kFileTimeEpochDelta;
}

// HTTP dates are English whatever the user's LC_TIME: a German "Mi, 01 Jan"
// is neither sent right nor read back.
namespace {
locale_t CTimeLocale()
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}
} // namespace

std::string HttpDate(int64_t unixSeconds)
{
    const time_t t = static_cast<time_t>(unixSeconds);
    struct tm utc = {};
    ::gmtime_r(&t, &utc);
    char text[64] = {};
    ::strftime_l(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc, CTimeLocale());
    return text;
}

int64_t ParseHttpDate(const std::string& text)
{
    struct tm utc = {};
    const char* end = ::strptime_l(text.c_str(), "%a, %d %b %Y %H:%M:%S", &utc, CTimeLocale());
    if (end == nullptr) {
        return 0;
    }
    return static_cast<int64_t>(::timegm(&utc));
}

bool ParseProxySetting(const std::string& value, std::string* host, int* port)
{
    std::string v = value;
    const size_t http = FindNoCase(v, "http=");
    if (http != std::string::npos) {
        v = v.substr(http + 5);
    }
    v = v.substr(0, v.find(';'));
    const size_t scheme = v.find("://");
    if (scheme != std::string::npos) {
        v = v.substr(scheme + 3);
    }
    v = v.substr(0, v.find('/'));
    const size_t at = v.rfind('@');
    if (at != std::string::npos) {
        v = v.substr(at + 1);
    }
    if (v.empty()) {
        return false;
    }
    const size_t colon = v.find(':');
    *host = v.substr(0, colon);
    *port = colon == std::string::npos ? 80 : std::atoi(v.c_str() + colon + 1);
    return !host->empty() && *port > 0 && *port <= 65535;
}

void ClearCookieJar()
{
    std::lock_guard<std::mutex> guard(g_cookieLock);
    g_cookies.clear();
}

CSocketHttp::CSocketHttp(SocketKind kind) : m_kind(kind) {}

CSocketHttp::~CSocketHttp()
{
    if (m_socket) {
        m_socket->Close();
    }
}

void CSocketHttp::SetTimeout(int timeoutMs)
{
    m_timeoutMs = timeoutMs == 0 ? kDefaultHttpTimeoutMs : timeoutMs;
}

void CSocketHttp::StartDeadline()
{
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
}

int CSocketHttp::RemainingMs() const
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now())
            .count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, m_timeoutMs));
}

void CSocketHttp::ForgetResponse()
{
    m_header.clear();
    m_contentLength = 0;
    m_status = 0;
    m_utf8 = false;
    m_gzip = false;
}

std::string CSocketHttp::BuildUserAgent()
{
    struct utsname name = {};
    if (::uname(&name) != 0) {
        return "Mozilla/4.0 (compatible; MSIE 6.0; Linux)";
    }
    return std::string("Mozilla/4.0 (compatible; ") + name.sysname + " " + name.release + "; " +
           name.machine + ")";
}

HRESULT CSocketHttp::ConnectToHost(const std::string& host, int port)
{
    if (m_socket->Create() != com::S_OK) {
        return com::E_FAIL;
    }
    const int left = RemainingMs();
    return left > 0 ? m_socket->Connect(port, left, host.c_str()) : com::E_FAIL;
}

HRESULT CSocketHttp::Open(const QString& url)
{
    StartDeadline();
    ForgetResponse();
    m_pending.clear();
    m_proxy = false;
    m_url = url.toUtf8().toStdString();
    if (m_socket) {
        m_socket->Close();
    }
    if (m_kind == SocketKind::Blocking) {
        m_socket = std::make_unique<CTcpipSocketSync>();
    } else {
        m_socket = std::make_unique<CTcpipSocketAsync>();
    }
    if (m_socket->Create() != com::S_OK) {
        return com::E_FAIL;
    }
    ParsedUrl parsed;
    if (!ParseHttpUrl(m_url, &parsed)) {
        m_socket->Close();
        return com::E_FAIL;
    }
    m_host = parsed.host;
    m_port = parsed.port;
    m_target = parsed.target;
    m_userAgent = BuildUserAgent();

    const char* setting = std::getenv("http_proxy");
    if (setting == nullptr || setting[0] == '\0') {
        setting = std::getenv("HTTP_PROXY");
    }
    std::string proxyHost;
    int proxyPort = 0;
    if (setting != nullptr && ParseProxySetting(setting, &proxyHost, &proxyPort) && !NoProxyFor(m_host)) {
        m_target = m_url;
        m_proxy = true;
        const HRESULT viaProxy = ConnectToHost(proxyHost, proxyPort);
        if (viaProxy == com::S_OK) {
            return viaProxy;
        }
        // The request still names the whole URL and carries the proxy line.
        return ConnectToHost(m_host, m_port);
    }
    return ConnectToHost(m_host, m_port);
}

HRESULT CSocketHttp::Close()
{
    if (m_socket) {
        m_socket->Close();
    }
    m_pending.clear();
    ForgetResponse();
    return com::S_OK;
}

void CSocketHttp::Abort()
{
    if (m_socket) {
        m_socket->Abort();
    }
}

void CSocketHttp::SetHeaders(const QString& text)
{
    m_pending += text.toUtf8().toStdString();
}

std::string CSocketHttp::CookieLine() const
{
    if (!m_cookies) {
        return std::string();
    }
    std::lock_guard<std::mutex> guard(g_cookieLock);
    const auto it = g_cookies.find(Lower(m_host));
    if (it == g_cookies.end() || it->second.empty()) {
        return std::string();
    }
    std::string line = "Cookie: ";
    bool first = true;
    for (const auto& [name, pair] : it->second) {
        line += (first ? "" : "; ") + pair;
        first = false;
    }
    return line + "\r\n";
}

HRESULT CSocketHttp::SendGet(bool utf8)
{
    std::string request = "GET " + m_target + " HTTP/1.1\r\nHost: " + m_host +
                          "\r\nAccept: */*\r\nUser-Agent: " + m_userAgent + "\r\nConnection: Keep-Alive\r\n";
    if (m_proxy) {
        request += "Proxy-Connection: Keep-Alive\r\n";
    }
    request += m_pending;
    m_pending.clear();
    request += CookieLine();
    request += "\r\n";
    (void)utf8; // UTF-8 is the code page here: both forms are these bytes.
    return SendRequest(request);
}

HRESULT CSocketHttp::SendPost(bool utf8)
{
    std::string request = "POST " + m_target + " HTTP/1.1\r\nHost: " + m_host +
                          "\r\nUser-Agent: " + m_userAgent + "\r\nConnection: Keep-Alive\r\n" + CookieLine() +
                          m_pending + "\r\n";
    m_pending.clear();
    (void)utf8;
    return SendRequest(request);
}

HRESULT CSocketHttp::SendRaw(const char* request, int length, bool)
{
    if (request == nullptr || length <= 0) {
        return com::E_FAIL;
    }
    return SendRequest(std::string(request, static_cast<size_t>(length)));
}

HRESULT CSocketHttp::SendRequest(const std::string& request)
{
    ForgetResponse();
    if (!m_socket || !m_socket->IsConnected()) {
        return com::E_FAIL;
    }
    // A request sent on a connection opened a while ago gets its own time.
    StartDeadline();
    const int size = static_cast<int>(request.size());
    if (m_socket->SendAll(request.data(), size, RemainingMs()) < size) {
        return com::E_FAIL;
    }
    return ReadResponseHeader();
}

HRESULT CSocketHttp::ReadResponseHeader()
{
    if (!m_socket || !m_socket->IsConnected()) {
        return com::E_FAIL;
    }
    std::string header;
    bool lineEnded = false;
    // One deadline for the whole header: a peer trickling a byte at a time
    // cannot hold the caller longer than the time-out.
    while (static_cast<int>(header.size()) < kMaxResponseHeaderBytes) {
        char c = 0;
        const int left = RemainingMs();
        if (left <= 0) {
            SetupLog("HTTP response header of %s not complete within %d ms", m_url.c_str(), m_timeoutMs);
            break;
        }
        if (m_socket->ReceiveOnce(&c, 1, left) != 1) {
            break;
        }
        header.push_back(c);
        if (c == '\n') {
            if (lineEnded) {
                break;
            }
            lineEnded = true;
        } else if (c != '\r') {
            lineEnded = false;
        }
    }
    if (header.empty()) {
        return com::S_OK;
    }
    m_header = header;
    std::string value;
    if (ValueAfter(m_header, "Content-Length:", 32, &value)) {
        const unsigned long long n = std::strtoull(value.c_str(), nullptr, 10);
        m_contentLength = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
    }
    // Only a real status line gives a status: a peer that answers with
    // bare header lines has none.
    if (m_header.compare(0, 5, "HTTP/") == 0) {
        const size_t space = m_header.find(' ');
        if (space != std::string::npos && space < m_header.find('\n')) {
            m_status = std::atoi(m_header.c_str() + space + 1);
        }
    }
    if (ValueAfter(m_header, "Content-Encoding:", 64, &value)) {
        m_gzip = Lower(value).find("gzip") != std::string::npos;
    }
    if (ValueAfter(m_header, "Content-Type:", 64, &value)) {
        m_utf8 = Lower(value).find("charset=utf-8") != std::string::npos;
    }
    if (m_cookies && FindNoCase(m_header, "Set-Cookie:") != std::string::npos) {
        std::lock_guard<std::mutex> guard(g_cookieLock);
        size_t at = 0;
        while ((at = FindNoCase(m_header, "Set-Cookie: ", at)) != std::string::npos) {
            at += 12;
            size_t end = m_header.find("\r\n", at);
            const std::string text = m_header.substr(
                at, std::min<size_t>(end == std::string::npos ? std::string::npos : end - at, 10239));
            const std::string pair = text.substr(0, text.find(';'));
            const size_t eq = pair.find('=');
            if (eq != std::string::npos && eq > 0) {
                g_cookies[Lower(m_host)][pair.substr(0, eq)] = pair;
            }
        }
    }
    return com::S_OK;
}

HRESULT CSocketHttp::GetHeaderValue(const char* name, QString* value, int* count) const
{
    if (name == nullptr || value == nullptr || count == nullptr || !m_socket || !m_socket->IsConnected() ||
        m_header.empty()) {
        return com::E_FAIL;
    }
    std::string text;
    if (!ValueAfter(m_header, name, 100, &text)) {
        return com::E_NOTIMPL;
    }
    *value = QString::fromUtf8(text.data(), static_cast<int>(text.size())).left(std::max(*count, 0));
    *count = value->size();
    return com::S_OK;
}

int CSocketHttp::Receive(char* buffer, int length)
{
    if (buffer == nullptr || length <= 0 || !m_socket || !m_socket->IsConnected()) {
        return 0;
    }
    return m_socket->ReceiveAll(buffer, length, m_timeoutMs);
}

int CSocketHttp::Send(const char* bytes, int length)
{
    if (bytes == nullptr || !m_socket || !m_socket->IsConnected()) {
        return com::E_FAIL;
    }
    return m_socket->SendAll(bytes, length, m_timeoutMs);
}

const char* CSocketHttp::GetServerAddress(uint32_t* address) const
{
    if (!m_socket) {
        if (address != nullptr) {
            *address = 0;
        }
        return nullptr;
    }
    return m_socket->GetAddress(address);
}

HRESULT CSocketHttp::GetLastModified(int64_t* unixSeconds) const
{
    std::string value;
    if (unixSeconds == nullptr || !ValueAfter(m_header, "Last-Modified:", 100, &value)) {
        return com::E_FAIL;
    }
    const int64_t t = ParseHttpDate(value);
    if (t == 0) {
        return com::E_FAIL;
    }
    *unixSeconds = t;
    return com::S_OK;
}

bool CSocketHttp::IsChunked() const
{
    return m_socket && m_socket->IsConnected() &&
           FindNoCase(m_header, "Transfer-Encoding: chunked") != std::string::npos &&
           FindNoCase(m_header, "Content-Length:") == std::string::npos;
}

int CSocketHttp::ReadChunkSize()
{
    if (!m_socket) {
        return -1;
    }
    std::string line;
    for (;;) {
        char c = 0;
        if (m_socket->ReceiveOnce(&c, 1, m_timeoutMs) != 1) {
            return -1;
        }
        if (c == '\n') {
            break;
        }
        if (c != '\r') {
            line.push_back(c);
        }
        if (line.size() >= 30) {
            return -1;
        }
    }
    // More than 8 digits would not fit the size; an extension is refused.
    if (line.size() > 8 || line.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return -1;
    }
    if (line.empty()) {
        return 0;
    }
    const unsigned long size = std::strtoul(line.c_str(), nullptr, 16);
    return size > 0x7FFFFFFFul ? -1 : static_cast<int>(size);
}

HRESULT CSocketHttp::GetLocation(QString* location) const
{
    std::string value;
    if (location == nullptr || !m_socket || !ValueAfter(m_header, "Location:", 2048, &value)) {
        return com::E_FAIL;
    }
    if (!value.empty() && value[0] == '/') {
        // The port too: a host on another port than 80 is another server.
        const std::string port = m_port == 80 ? std::string() : ":" + std::to_string(m_port);
        value = "http://" + m_host + port + value;
    }
    *location = QString::fromUtf8(value.data(), static_cast<int>(value.size()));
    return com::S_OK;
}

} // namespace setup
