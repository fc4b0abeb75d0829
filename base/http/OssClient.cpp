#include "http/OssClient.h"

#include "http/CurlCommon.h"
#include "http/OssSignature.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

struct Transfer
{
    QFile* file = nullptr;
    QByteArray body;
    QByteArray requestId;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* userp)
{
    auto* t = static_cast<Transfer*>(userp);
    const qint64 n = t->file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

size_t WriteBody(char* data, size_t size, size_t count, void* userp)
{
    auto* t = static_cast<Transfer*>(userp);
    const size_t n = size * count;
    // An error document is small; anything longer is not one.
    if (t->body.size() < 65536) {
        t->body.append(data, int(n));
    }
    return n;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* userp)
{
    auto* t = static_cast<Transfer*>(userp);
    const size_t n = size * count;
    const QByteArray line(data, int(n));
    const int colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "x-oss-request-id") {
        t->requestId = line.mid(colon + 1).trimmed();
    }
    return n;
}

OssClient::Outcome Invalid(const QString& message)
{
    OssClient::Outcome o;
    o.code = QStringLiteral("ValidateError");
    o.message = message;
    return o;
}

QString HostOf(const QString& endpoint)
{
    if (endpoint.startsWith('[')) {
        return endpoint.mid(1, endpoint.indexOf(']') - 1);
    }
    const int colon = endpoint.lastIndexOf(':');
    return colon < 0 ? endpoint : endpoint.left(colon);
}

} // namespace

OssClient::OssClient(const AccConfigInfo& credentials, Limits limits)
    : m_credentials(credentials), m_limits(limits)
{
    http_detail::EnsureCurlGlobalInit();
}

bool OssClient::IsValidBucketName(const QString& bucket)
{
    static const QRegularExpression rule(QStringLiteral("^[a-z0-9][a-z0-9-]{1,61}[a-z0-9]$"));
    return rule.match(bucket).hasMatch();
}

bool OssClient::IsValidObjectKey(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    return !bytes.isEmpty() && bytes.size() <= 1023 && !bytes.startsWith('/') && !bytes.startsWith('\\');
}

QByteArray OssClient::RequestUrl(const QString& endpoint, const QString& bucket, const QString& key)
{
    const QByteArray path = QUrl::toPercentEncoding(key, "/");
    if (!QHostAddress(HostOf(endpoint)).isNull()) {
        return "https://" + endpoint.toUtf8() + '/' + bucket.toUtf8() + '/' + path;
    }
    return "https://" + bucket.toUtf8() + '.' + endpoint.toUtf8() + '/' + path;
}

OssClient::Outcome OssClient::ParseError(const QByteArray& body)
{
    Outcome o;
    QXmlStreamReader xml(body);
    bool inError = false;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("Error")) {
            inError = true;
        } else if (inError && xml.name() == QLatin1String("Code")) {
            o.code = xml.readElementText();
        } else if (inError && xml.name() == QLatin1String("Message")) {
            o.message = xml.readElementText();
        } else if (inError && xml.name() == QLatin1String("RequestId")) {
            o.requestId = xml.readElementText();
        }
    }
    return o;
}

OssClient::Outcome OssClient::PutObject(const QString& bucket, const QString& key,
                                        const QString& localFilePath)
{
    const QString endpoint = m_credentials.endpoint.trimmed();
    static const QRegularExpression endpointRule(QStringLiteral("^[A-Za-z0-9.\\-:\\[\\]]+$"));
    if (!endpointRule.match(endpoint).hasMatch()) {
        return Invalid(QStringLiteral("The endpoint is invalid."));
    }
    if (!IsValidBucketName(bucket)) {
        return Invalid(QStringLiteral("The bucket name is invalid."));
    }
    if (!IsValidObjectKey(key)) {
        return Invalid(QStringLiteral("The object key is invalid."));
    }
    QFile file(localFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return Invalid(QStringLiteral("The file could not be opened: %1").arg(file.errorString()));
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&file) || !file.seek(0)) {
        return Invalid(QStringLiteral("The file could not be read: %1").arg(file.errorString()));
    }
    const QByteArray contentMd5 = md5.result().toBase64();
    QByteArray contentType =
        QMimeDatabase().mimeTypeForFile(localFilePath, QMimeDatabase::MatchExtension).name().toUtf8();
    if (contentType.isEmpty()) {
        contentType = "application/octet-stream";
    }
    const QByteArray date =
        QLocale::c()
            .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
            .toUtf8();
    OssSignature::HeaderList ossHeaders;
    if (!m_credentials.security_token.isEmpty()) {
        ossHeaders.append({"x-oss-security-token", m_credentials.security_token.toUtf8()});
    }
    const QByteArray resource = '/' + bucket.toUtf8() + '/' + key.toUtf8();
    const QByteArray signature = OssSignature::Sign(
        m_credentials.access_key_secret.toUtf8(),
        OssSignature::StringToSign("PUT", contentMd5, contentType, date, ossHeaders, resource));

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Date: " + date).constData());
    headers = curl_slist_append(headers, ("Content-MD5: " + contentMd5).constData());
    headers = curl_slist_append(headers, ("Content-Type: " + contentType).constData());
    for (const auto& h : ossHeaders) {
        headers = curl_slist_append(headers, (h.first + ": " + h.second).constData());
    }
    headers =
        curl_slist_append(headers, ("Authorization: " + OssSignature::AuthorizationValue(
                                                            m_credentials.access_key_id.toUtf8(), signature))
                                       .constData());

    Outcome outcome;
    CURL* handle = curl_easy_init();
    if (!handle) {
        curl_slist_free_all(headers);
        outcome.code = QStringLiteral("ClientError:%1").arg(int(CURLE_FAILED_INIT));
        outcome.message = QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT));
        return outcome;
    }
    Transfer transfer;
    transfer.file = &file;
    const QByteArray url = RequestUrl(endpoint, bucket, key);
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    // The key is signed as it is; squashing "/../" would send another one.
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadBody);
    curl_easy_setopt(handle, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &WriteHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(m_limits.connectTimeoutMs));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long((m_limits.requestTimeoutMs + 999) / 1000));
    http_detail::ApplyTlsVerification(handle);

    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    curl_slist_free_all(headers);

    if (result != CURLE_OK) {
        outcome.code = QStringLiteral("ClientError:%1").arg(int(result));
        outcome.message = QString::fromUtf8(curl_easy_strerror(result));
        outcome.requestId = QString::fromUtf8(transfer.requestId);
        return outcome;
    }
    if (status >= 200 && status < 300) {
        outcome.ok = true;
        outcome.requestId = QString::fromUtf8(transfer.requestId);
        return outcome;
    }
    outcome = ParseError(transfer.body);
    if (outcome.requestId.isEmpty()) {
        outcome.requestId = QString::fromUtf8(transfer.requestId);
    }
    if (outcome.code.isEmpty()) {
        outcome.code = QStringLiteral("ServerError:%1").arg(status);
        outcome.message = QString::fromUtf8(transfer.body.left(512)).trimmed();
    }
    return outcome;
}
