#include "common/http/HttpObject.h"

#include "common/http/Download.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace setup {

QString EscapeHttpUrl(const QString& url)
{
    static const QString special = QStringLiteral("^|[]<>\\ ");
    constexpr int kMax = 2047;
    QString out;
    for (const QChar c : url) {
        const bool escape = special.contains(c);
        const int need = escape ? 3 : 1;
        if (out.size() + need > kMax) {
            break;
        }
        if (escape) {
            out +=
                QStringLiteral("%%1").arg(static_cast<int>(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------- controller

CHttpCtrl::~CHttpCtrl()
{
    Close();
}

HRESULT CHttpCtrl::Open(const QString& text)
{
    if (text.isNull()) {
        return com::E_FAIL;
    }
    url = text;
    const QString escaped = EscapeHttpUrl(text);
    if (mode == 0 || mode == 1) {
        Close();
        m_connection = std::make_unique<CSocketHttp>(mode == 1 ? CSocketHttp::SocketKind::Blocking
                                                               : CSocketHttp::SocketKind::NonBlocking);
    } else if (!m_connection) {
        return com::E_FAIL;
    }
    m_connection->SetTimeout(timeoutMs);
    m_connection->SetCookieStore(cookies != 0);
    const HRESULT result = m_connection->Open(escaped);
    const char* dotted = m_connection->GetServerAddress(&serverAddress);
    serverText = dotted != nullptr ? QString::fromLatin1(dotted) : QString();
    return result;
}

HRESULT CHttpCtrl::Close()
{
    if (!m_connection) {
        return 0;
    }
    const HRESULT result = m_connection->Close();
    m_connection.reset();
    return result;
}

// ---------------------------------------------------------------- data

namespace {

class CHttpDataObject final : public IHttpData
{
public:
    HRESULT QueryInterface(HttpInterface id, void** out) override
    {
        if (out == nullptr) {
            return com::E_POINTER;
        }
        if (id == HttpInterface::Unknown || id == HttpInterface::Data) {
            *out = static_cast<IHttpData*>(this);
            AddRef();
            return com::S_OK;
        }
        *out = nullptr;
        return com::E_NOINTERFACE;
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
    char* GetData() override { return m_data; }
    uint32_t GetSize() override { return m_size; }
    HRESULT Allocate(uint32_t size) override
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        if (size == 0 || size > 0xFFFFFFFDu) {
            return com::E_FAIL;
        }
        m_data = static_cast<char*>(std::calloc(static_cast<size_t>(size) + 2, 1));
        if (m_data == nullptr) {
            return com::E_FAIL;
        }
        m_size = size;
        return com::S_OK;
    }
    HRESULT SetData(const char* bytes, uint32_t count) override
    {
        if (m_data == nullptr || count > m_size || (bytes == nullptr && count > 0)) {
            return com::E_FAIL;
        }
        std::memmove(m_data, bytes, count);
        m_size = count;
        m_data[count] = '\0';
        m_data[count + 1] = '\0';
        return com::S_OK;
    }
    char* Detach() override
    {
        char* data = m_data;
        m_data = nullptr;
        m_size = 0;
        return data;
    }

private:
    ~CHttpDataObject() { std::free(m_data); }
    HttpRefCount m_refs;
    char* m_data = nullptr;
    uint32_t m_size = 0;
};

// ---------------------------------------------------------------- request

class CHttpObject final : public IHttp, public IHttpCookie
{
public:
    HRESULT QueryInterface(HttpInterface id, void** out) override
    {
        if (out == nullptr) {
            return com::E_POINTER;
        }
        if (id == HttpInterface::Unknown || id == HttpInterface::Http) {
            *out = static_cast<IHttp*>(this);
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
        m_ctrl.cookies = flag;
        return 0;
    }
    HRESULT SetSocketMode(int mode) override
    {
        m_ctrl.mode = mode;
        return 0;
    }
    HRESULT Reserved() override { return 0; }
    HRESULT SetTimeout(int timeoutMs) override
    {
        m_ctrl.timeoutMs = timeoutMs;
        return 0;
    }
    HRESULT Open(const QString& url) override { return m_ctrl.Open(url); }
    HRESULT Close() override { return m_ctrl.Close(); }
    HRESULT SetHeaders(const QString& text) override
    {
        m_ctrl.pendingHeaders += text;
        return 0;
    }
    HRESULT GetHeaderValue(const char* name, QString* value, int* count) override
    {
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr ? c->GetHeaderValue(name, value, count) : com::E_FAIL;
    }
    HRESULT SendGet(int utf8) override { return SendWith(utf8, false); }
    HRESULT SendPost(int utf8) override { return SendWith(utf8, true); }
    int Receive(char* buffer, int count) override
    {
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr && count > 0 ? c->Receive(buffer, count) : 0;
    }
    int Send(const char* bytes, int count) override
    {
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr ? c->Send(bytes, count) : 0;
    }
    int IsChunked() override
    {
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr && c->IsChunked() ? 1 : 0;
    }
    int ReadBody(char* buffer, int size) override
    {
        CSocketHttp* c = m_ctrl.Connection();
        if (c == nullptr || m_ctrl.mode == 1 || buffer == nullptr || size <= 0) {
            return 0;
        }
        int stored = 0;
        int chunk = c->ReadChunkSize();
        while (chunk > 0 && static_cast<int64_t>(stored) + chunk <= size - 1) {
            int left = chunk;
            while (left > 0) {
                const int got = c->Receive(buffer + stored, std::min(left, 4096));
                if (got <= 0) {
                    buffer[stored] = '\0';
                    return stored;
                }
                stored += got;
                left -= got;
            }
            char end[2] = {};
            if (c->Receive(end, 2) != 2) {
                break;
            }
            chunk = c->ReadChunkSize();
        }
        buffer[stored] = '\0';
        return stored;
    }
    QString GetServerAddress(uint32_t* address) override
    {
        if (address != nullptr) {
            *address = m_ctrl.serverAddress;
        }
        return m_ctrl.serverText;
    }
    uint32_t GetContentLength() override
    {
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr ? c->GetContentLength() : 0;
    }
    int GetStatusCode() override
    {
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr ? c->GetStatusCode() : 0;
    }
    HRESULT GetLastModified(int64_t* unixSeconds) override
    {
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr ? c->GetLastModified(unixSeconds) : com::E_FAIL;
    }
    int IsUtf8Charset() override
    {
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr && c->IsUtf8Charset() ? 1 : 0;
    }
    int IsRedirect() override
    {
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr && c->IsRedirect() ? 1 : 0;
    }
    HRESULT GetLocation(QString* location) override
    {
        if (location == nullptr) {
            return com::E_FAIL;
        }
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr ? c->GetLocation(location) : com::E_FAIL;
    }
    int IsGzip() override
    {
        CSocketHttp* c = m_ctrl.Connection();
        return c != nullptr && c->IsGzip() ? 1 : 0;
    }

private:
    ~CHttpObject() = default;

    HRESULT SendWith(int utf8, bool post)
    {
        CSocketHttp* c = m_ctrl.Connection();
        if (c == nullptr) {
            return com::E_FAIL;
        }
        c->SetHeaders(m_ctrl.pendingHeaders);
        m_ctrl.pendingHeaders.clear();
        return post ? c->SendPost(utf8 != 0) : c->SendGet(utf8 != 0);
    }

    HttpRefCount m_refs;
    CHttpCtrl m_ctrl;
};

} // namespace

IHttpData* CreateHttpData()
{
    return new (std::nothrow) CHttpDataObject();
}

HRESULT CreateHttpObject(int kind, void** out)
{
    if (out == nullptr) {
        return com::E_POINTER;
    }
    *out = nullptr;
    if (kind == kHttpObjectRequest) {
        auto* object = new (std::nothrow) CHttpObject();
        if (object == nullptr) {
            return com::E_OUTOFMEMORY;
        }
        *out = static_cast<IHttp*>(object);
        return com::S_OK;
    }
    if (kind == kHttpObjectDownload) {
        IDownloadFile* object = CreateDownloadFileObject();
        if (object == nullptr) {
            return com::E_OUTOFMEMORY;
        }
        *out = object;
        return com::S_OK;
    }
    return com::E_FAIL;
}

} // namespace setup
