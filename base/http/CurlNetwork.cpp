#include "http/CurlNetwork.h"

#include "http/CurlCommon.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "report/RealLogModel.h"
#include "utils/TimeUtils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

namespace {

QString Now()
{
    QString now;
    TimeUtils::GetInstance()->GetCurrentDataTimeString(now);
    return now;
}

// Enough of an error page to say why, not the page.
constexpr int kReasonPageChars = 200;

// The last status line of the header bytes ("HTTP/1.1 500 Internal Server
// Error" after redirects or a 100 Continue), without its version.
QString LastStatusLine(const QByteArray& header)
{
    QString status;
    for (const QByteArray& line : header.split('\n')) {
        if (line.startsWith("HTTP/")) {
            const int space = line.indexOf(' ');
            status = QString::fromLatin1(line.mid(space + 1)).trimmed();
        }
    }
    return status;
}

} // namespace

struct CurlNetwork::Request
{
    Method method = Method::Get;
    const char* url = nullptr;
    const char* body = nullptr;
    qint64 bodyLength = 0;
    curl_slist* headers = nullptr;
    bool useHeaders = false;
    bool replyHeaders = false;
    int timeoutMs = 0;
    // Builds the multipart form on the handle (form methods only).
    std::function<curl_mime*(CURL*)> makeForm;
    QString logModule;
    QString logFunction;
    QString requestText;
};

struct CurlNetworkCallbacks
{
    static size_t OnBody(char* data, size_t size, size_t count, void* userp)
    {
        const size_t n = size * count;
        static_cast<CurlNetwork*>(userp)->m_body.append(data, int(n));
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* userp)
    {
        const size_t n = size * count;
        static_cast<CurlNetwork*>(userp)->m_header.append(data, int(n));
        return n;
    }

    static int OnDebug(CURL*, curl_infotype kind, char* data, size_t size, void* userp)
    {
        QByteArray& out = static_cast<CurlNetwork*>(userp)->m_debug;
        switch (kind) {
        case CURLINFO_TEXT:
            out += "TEXT=" + QByteArray(data, int(size));
            break;
        case CURLINFO_HEADER_IN:
            out += "HEADERIN=" + QByteArray(data, int(size));
            break;
        case CURLINFO_HEADER_OUT:
            out += "HEADEROUT=" + QByteArray(data, int(size));
            break;
        case CURLINFO_DATA_IN:
        case CURLINFO_SSL_DATA_IN:
            out += "DATAIN=NoPrintData\n";
            break;
        case CURLINFO_DATA_OUT:
            out += "DATAOUT=NoPrintData\n";
            break;
        case CURLINFO_SSL_DATA_OUT:
            out += "SSLDATAOUT=NoPrintData\n";
            break;
        default:
            out += "UnknownType\n";
            break;
        }
        return 0;
    }
};

CurlNetwork::CurlNetwork()
{
    http_detail::EnsureCurlGlobalInit();
}

CurlNetwork::~CurlNetwork() = default;

bool CurlNetwork::CheckUrlString(const char* url)
{
    if (url && strlen(url) >= 9 && (strncmp(url, "https://", 8) == 0 || strncmp(url, "http://", 7) == 0) &&
        http_detail::UrlHasHost(url)) {
        return true;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("url is not avlid, url=%1").arg(QString::fromUtf8(url)));
    return false;
}

QString CurlNetwork::RequestText(const QString& url, const QString& key, const QString& data,
                                 int timeoutMs) const
{
    return QStringLiteral("\nrequestTime=%1, \nurl=%2, \n%3=%4, \niTimeOutMs=%5,")
        .arg(Now(), url, key, data, QString::number(timeoutMs));
}

QString CurlNetwork::ResponseText() const
{
    return QStringLiteral(";\nreturnTime=") + Now() + QStringLiteral("; \ncode=") +
           QString::number(m_resultCode) + QStringLiteral("; \nreturndata=") + QString::fromUtf8(m_body) +
           QStringLiteral("\n \nheader=") + QString::fromUtf8(m_header) + QStringLiteral("\n");
}

void CurlNetwork::SendFailureReport(const QString& url) const
{
    QJsonObject report;
    report.insert(QStringLiteral("url"), RequestLogRedactor::Redact(url));
    report.insert(QStringLiteral("header"), RequestLogRedactor::Redact(QString::fromUtf8(m_header)));
    report.insert(QStringLiteral("response"), RequestLogRedactor::Redact(QString::fromUtf8(m_body)));
    RealLogModel::GetInstance()->SendTextLog(
        "net_request_error", "net_error_info",
        QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)), false);
}

QString CurlNetwork::FailureReason() const
{
    if (m_resultCode != 0) {
        QString reason = QString::fromUtf8(curl_easy_strerror(CURLcode(m_resultCode)));
        const QString detail = QString::fromUtf8(m_errorDetail).trimmed();
        if (!detail.isEmpty() && detail != reason) {
            reason += QStringLiteral(" (") + detail + QLatin1Char(')');
        }
        return reason;
    }
    if (m_httpStatus < 400) {
        return QString();
    }
    QString status = LastStatusLine(m_header);
    if (!status.startsWith(QString::number(m_httpStatus))) {
        status = QString::number(m_httpStatus);
    }
    QString reason = QStringLiteral("HTTP ") + status;
    const QString page = QString::fromUtf8(m_body).simplified();
    if (!page.isEmpty()) {
        reason += QStringLiteral(": ") + RequestLogRedactor::Redact(page.left(kReasonPageChars));
    }
    return reason;
}

int CurlNetwork::Perform(const Request& request)
{
    m_body.clear();
    m_header.clear();
    m_errorDetail.clear();
    m_resultCode = 0;
    m_httpStatus = 0;

    CURL* handle = curl_easy_init();
    if (!handle) {
        m_resultCode = CURLE_FAILED_INIT;
    } else {
        curl_easy_setopt(handle, CURLOPT_URL, request.url);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_mime* form = nullptr;
        switch (request.method) {
        case Method::Get:
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
            break;
        case Method::Post:
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            // A null body would make libcurl read the body from stdin.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body ? request.body : "");
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             curl_off_t(request.body ? request.bodyLength : 0));
            break;
        case Method::Form:
            // The mime API replaces the deprecated CURLOPT_HTTPPOST forms;
            // the parts go out the same way.
            form = request.makeForm(handle);
            curl_easy_setopt(handle, CURLOPT_MIMEPOST, form);
            break;
        }
        if (request.useHeaders && request.headers) {
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, request.headers);
        }
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(request.timeoutMs));
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlNetworkCallbacks::OnBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlNetworkCallbacks::OnHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
        http_detail::ApplyTlsVerification(handle);

        m_debug = "\nDebugInfo:";
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &CurlNetworkCallbacks::OnDebug);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);

        m_resultCode = curl_easy_perform(handle);
        m_errorDetail = QByteArray(errorText);
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &m_httpStatus);

        if (form) {
            curl_mime_free(form);
        }
        curl_easy_cleanup(handle);
    }
    if (request.replyHeaders) {
        m_body = m_header;
    }

    const QString block = QStringLiteral("\n===start") + QString(61, '=') + request.requestText +
                          ResponseText() + QString::fromUtf8(m_debug) + QStringLiteral("===end") +
                          QString(61, '=') + QStringLiteral("\n\n\n");
    LogManager::Write(LogManager::LOG_NET_REQUEST, LogLevel::Plain, request.logModule, request.logFunction,
                      RequestLogRedactor::Redact(block));

    if (m_resultCode != 0) {
        SendFailureReport(QString::fromUtf8(request.url));
    }
    const QString reason = FailureReason();
    if (!reason.isEmpty()) {
        // The log's line road masks the address's tokens.
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("request failed: %1: %2").arg(QString::fromUtf8(request.url), reason));
    }
    return m_resultCode;
}

int CurlNetwork::Get(const char* url, curl_slist* headers, int timeoutMs)
{
    if (!CheckUrlString(url)) {
        LogManager::Write(LogManager::LOG_NET_REQUEST, LogLevel::Plain, QStringLiteral("request"),
                          QStringLiteral("CurlNetwork::Get"), QStringLiteral("url is error"));
        m_resultCode = kUrlRefused;
        return m_resultCode;
    }
    Request r;
    r.method = Method::Get;
    r.url = url;
    r.headers = headers;
    r.useHeaders = true;
    r.timeoutMs = timeoutMs;
    r.logModule = QStringLiteral("request");
    r.logFunction = QStringLiteral("CurlNetwork::Get");
    r.requestText =
        RequestText(QString::fromUtf8(url), QStringLiteral("lpData"), QStringLiteral("null"), timeoutMs);
    return Perform(r);
}

int CurlNetwork::Post(const char* url, const char* body, qint64 bodyLength, curl_slist* headers,
                      int timeoutMs)
{
    if (!CheckUrlString(url)) {
        LogManager::Write(LogManager::LOG_NET_REQUEST, LogLevel::Plain, QStringLiteral("request"),
                          QStringLiteral("CurlNetwork::Post"), QStringLiteral("url is error"));
        m_resultCode = kUrlRefused;
        return m_resultCode;
    }
    Request r;
    r.method = Method::Post;
    r.url = url;
    r.body = body;
    r.bodyLength = bodyLength < 0 ? 0 : bodyLength;
    r.headers = headers;
    r.useHeaders = true;
    r.timeoutMs = timeoutMs;
    r.logModule = QStringLiteral("request");
    r.logFunction = QStringLiteral("CurlNetwork::Post");
    const QString data =
        (body && r.bodyLength > 0) ? QString::fromUtf8(body, int(r.bodyLength)) : QStringLiteral("null");
    r.requestText = RequestText(QString::fromUtf8(url), QStringLiteral("lpData"), data, timeoutMs);
    return Perform(r);
}

int CurlNetwork::PostForm(const char* url, const PostFormParts& parts, curl_slist* headers, bool replyHeaders,
                          int timeoutMs)
{
    Request r;
    r.method = Method::Form;
    r.url = url;
    r.headers = headers;
    r.useHeaders = true;
    r.timeoutMs = timeoutMs;
    r.logModule = QStringLiteral("post request");
    r.logFunction = QStringLiteral("CurlNetwork::PostForm");
    r.makeForm = [&parts](CURL* handle) {
        curl_mime* form = curl_mime_init(handle);
        for (const auto& info : parts) {
            if (!info) {
                continue;
            }
            const QByteArray name = info->name.toUtf8();
            switch (info->type) {
            case POST_FORM_INFO::kCopyContents: {
                curl_mimepart* part = curl_mime_addpart(form);
                curl_mime_name(part, name.constData());
                curl_mime_data(part, info->value.constData(), CURL_ZERO_TERMINATED);
                break;
            }
            case POST_FORM_INFO::kFile: {
                curl_mimepart* part = curl_mime_addpart(form);
                curl_mime_name(part, name.constData());
                curl_mime_filedata(part, info->value.constData());
                break;
            }
            case POST_FORM_INFO::kStream: {
                curl_mimepart* part = curl_mime_addpart(form);
                curl_mime_name(part, name.constData());
                curl_mime_data(part, info->value.constData(), size_t(info->value.size()));
                break;
            }
            default:
                break;
            }
        }
        return form;
    };
    QString param;
    if (parts.isEmpty()) {
        param = QStringLiteral("null");
    } else {
        for (const auto& info : parts) {
            if (!info) {
                continue;
            }
            const QString value = RequestLogRedactor::IsSecretKey(info->name)
                                      ? RequestLogRedactor::Mask()
                                      : QString::fromUtf8(info->value);
            param += QStringLiteral("key=") + info->name + QStringLiteral(", value=") + value +
                     QStringLiteral(",type=") + QString::number(info->type) + QStringLiteral("\n");
        }
    }
    r.requestText = RequestText(QString::fromUtf8(url), QStringLiteral("param"), param, timeoutMs);
    if (!url) {
        r.url = "";
    }
    r.replyHeaders = replyHeaders;
    return Perform(r);
}

int CurlNetwork::PostFile(const char* url, const char* filePath, int timeoutMs)
{
    const QByteArray path = filePath ? QByteArray(filePath) : QByteArray();
    Request r;
    r.method = Method::Form;
    r.url = url ? url : "";
    r.timeoutMs = timeoutMs;
    r.logModule = QStringLiteral("post request");
    r.logFunction = QStringLiteral("CurlNetwork::PostFile");
    r.makeForm = [&path](CURL* handle) {
        curl_mime* form = curl_mime_init(handle);
        curl_mimepart* part = curl_mime_addpart(form);
        curl_mime_name(part, "reqformat");
        curl_mime_data(part, "plain", CURL_ZERO_TERMINATED);
        part = curl_mime_addpart(form);
        curl_mime_name(part, "file");
        curl_mime_filedata(part, path.constData());
        return form;
    };
    r.requestText =
        RequestText(QString::fromUtf8(r.url), QStringLiteral("lpData"), QString::fromUtf8(path), timeoutMs);
    return Perform(r);
}

int CurlNetwork::PostFileAndData(const char* url, const char* zipFilePath, const char* sessionId,
                                 const char* req, int timeoutMs)
{
    const QByteArray zip = zipFilePath ? QByteArray(zipFilePath) : QByteArray();
    const QByteArray session = sessionId ? QByteArray(sessionId) : QByteArray();
    const QByteArray reqText = req ? QByteArray(req) : QByteArray();
    Request r;
    r.method = Method::Form;
    r.url = url ? url : "";
    r.timeoutMs = timeoutMs;
    r.logModule = QStringLiteral("post request");
    r.logFunction = QStringLiteral("CurlNetwork::PostFileAndData");
    r.makeForm = [&](CURL* handle) {
        curl_mime* form = curl_mime_init(handle);
        curl_mimepart* part = curl_mime_addpart(form);
        curl_mime_name(part, "reqformat");
        curl_mime_data(part, "plain", CURL_ZERO_TERMINATED);
        part = curl_mime_addpart(form);
        curl_mime_name(part, "zip_file");
        curl_mime_filedata(part, zip.constData());
        part = curl_mime_addpart(form);
        curl_mime_name(part, "session_id");
        curl_mime_data(part, session.constData(), CURL_ZERO_TERMINATED);
        part = curl_mime_addpart(form);
        curl_mime_name(part, "req");
        curl_mime_data(part, reqText.constData(), CURL_ZERO_TERMINATED);
        return form;
    };
    r.requestText =
        RequestText(QString::fromUtf8(r.url), QStringLiteral("lpData"), QString::fromUtf8(zip), timeoutMs);
    return Perform(r);
}
