#include "Blobsender.h"

#include "config/IniManager.h"
#include "jsontext/JsonText.h"
#include "uploader/UploadToken.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <sys/stat.h>

namespace uploader {
namespace {

constexpr qint64 kSlotGranted = 75000;
constexpr int kMaxErrorBody = 64 * 1024;

struct Body
{
    QByteArray bytes;
    qint64 limit = 0;
    bool tooLarge = false;
    CURL* curl = nullptr;
    bool okStatusOnly = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    if (body->okStatusOnly) {
        long status = 0;
        curl_easy_getinfo(body->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            return n; // not read: the status says it all
        }
    }
    if (body->bytes.size() + static_cast<qint64>(n) > body->limit) {
        body->tooLarge = true;
        return 0;
    }
    body->bytes.append(data, static_cast<int>(n));
    return n;
}

size_t ReadBody(char* buffer, size_t size, size_t count, void* user)
{
    const qint64 got = static_cast<ProgressReader*>(user)->Read(buffer, static_cast<qint64>(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
}

QString CurlError(CURLcode code, const char* buffer)
{
    return QString::fromUtf8(buffer[0] != '\0' ? buffer : curl_easy_strerror(code)).trimmed();
}

// Only http and https, also after a redirect: a reply naming file:// could
// otherwise write a local file.
QString SchemeProblem(const QString& url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return QString();
    }
    return QStringLiteral("unsupported protocol scheme \"%1\"").arg(scheme);
}

void ApplyTransfer(CURL* curl, const QString& caBundle, const QByteArray& ca, long timeoutMs)
{
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.isEmpty()) {
        // The configured authority beside the system's store.
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
        curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
}

// Members are matched the way the service's own reader does: exact name
// first, else any letter case.
QJsonValue Member(const QJsonObject& object, const QString& name)
{
    if (object.contains(name)) {
        return object.value(name);
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            return it.value();
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

bool ReadText(const QJsonObject& object, const QString& name, QString* out, QString* error)
{
    const QJsonValue value = Member(object, name);
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    if (!value.isString()) {
        *error = QStringLiteral("json: cannot read \"%1\": not a string").arg(name);
        return false;
    }
    *out = value.toString();
    return true;
}

bool IsToken(const QString& method)
{
    for (const QChar c : method) {
        const ushort u = c.unicode();
        if (u <= 0x20 || u >= 0x7f || QByteArrayLiteral("()<>@,;:\\\"/[]?={}").contains(char(u))) {
            return false;
        }
    }
    return true;
}

// The reply as it is printed: re-written with the upload URL's query (its
// signature) left out; a reply that is no JSON object as it came.
QString ShownResponse(const QByteArray& body)
{
    QJsonParseError error{};
    QJsonDocument document = jsontext::Parse(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return QString::fromUtf8(body);
    }
    QJsonObject reply = document.object();
    for (auto it = reply.begin(); it != reply.end(); ++it) {
        if (it.key().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0 || !it.value().isObject()) {
            continue;
        }
        QJsonObject data = it.value().toObject();
        for (auto field = data.begin(); field != data.end(); ++field) {
            if (field.key().compare(QLatin1String("upload_url"), Qt::CaseInsensitive) == 0 &&
                field.value().isString()) {
                field.value() = withoutQuery(field.value().toString());
            }
        }
        it.value() = data;
    }
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

} // namespace

ProgressReader::ProgressReader(FILE* file, qint64 total, Printer printer)
    : m_file(file), m_total(total), m_printer(std::move(printer))
{
}

qint64 ProgressReader::Read(char* buffer, qint64 size)
{
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), m_file);
    if (got == 0 && std::ferror(m_file)) {
        return -1;
    }
    Account(static_cast<qint64>(got));
    return static_cast<qint64>(got);
}

void ProgressReader::Account(qint64 bytes)
{
    m_uploaded += bytes;
    if (m_total <= 0) {
        return;
    }
    const int percent =
        static_cast<int>(static_cast<double>(m_uploaded) / static_cast<double>(m_total) * 100);
    if (percent >= m_lastPrint + 10 && percent < 100) {
        m_printer("Progress: " + QByteArray::number(percent) + '%');
        m_lastPrint = percent;
    } else if (percent == 100 && m_lastPrint < 100) {
        m_printer("Progress: 100%");
        m_lastPrint = 100;
    }
}

QString calculateToken(qint64 timestamp)
{
    const QByteArray text =
        QByteArray(kUploadTokenPrefix) + QByteArray::number(timestamp) + '_' + QByteArray(kUploadTokenSalt);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.constData(), static_cast<size_t>(text.size()), digest, &size, EVP_md5(), nullptr) !=
        1) {
        return QString();
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(size)).toHex());
}

bool validateToken(const QString& timestamp, const QString& token, qint64 nowSeconds)
{
    int i = 0;
    if (!timestamp.isEmpty() && (timestamp[0] == '+' || timestamp[0] == '-')) {
        i = 1;
    }
    if (i >= timestamp.size()) {
        return false;
    }
    for (int j = i; j < timestamp.size(); ++j) {
        if (timestamp[j] < '0' || timestamp[j] > '9') {
            return false;
        }
    }
    bool ok = false;
    const qint64 seconds = timestamp.toLongLong(&ok);
    if (!ok) {
        return false;
    }
    const long double difference = static_cast<long double>(nowSeconds) - static_cast<long double>(seconds);
    if (std::fabs(difference) > kTokenSkewSec) {
        return false;
    }
    const QString expected = calculateToken(seconds);
    return !expected.isEmpty() && token == expected;
}

QString fileExtension(const QString& path)
{
    const int slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const int dot = path.lastIndexOf('.');
    return dot > slash ? path.mid(dot) : QString();
}

QString withoutQuery(const QString& url)
{
    const int query = url.indexOf('?');
    return query < 0 ? url : url.left(query);
}

QByteArray oneLine(const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out;
}

QString durationText(double seconds)
{
    const qint64 total = static_cast<qint64>(std::llround(seconds < 0 ? 0 : seconds));
    const qint64 h = total / 3600;
    const qint64 m = total / 60 % 60;
    const qint64 s = total % 60;
    if (h > 0) {
        return QStringLiteral("%1h%2m%3s").arg(h).arg(m).arg(s);
    }
    if (m > 0) {
        return QStringLiteral("%1m%2s").arg(m).arg(s);
    }
    return QStringLiteral("%1s").arg(s);
}

bool parseResponse(const QByteArray& body, PresignedURLResponse* response, QString* error)
{
    QJsonParseError parse{};
    const QJsonDocument document = jsontext::Parse(body, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = parse.errorString();
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("json: the reply is not an object");
        return false;
    }
    const QJsonObject reply = document.object();
    const QJsonValue code = Member(reply, QStringLiteral("code"));
    if (!code.isUndefined() && !code.isNull()) {
        const double number = code.toDouble();
        if (!code.isDouble() || std::floor(number) != number || std::fabs(number) > 9e15) {
            *error = QStringLiteral("json: cannot read \"code\": not an integer");
            return false;
        }
        response->code = static_cast<qint64>(number);
    }
    if (!ReadText(reply, QStringLiteral("msg"), &response->msg, error)) {
        return false;
    }
    const QJsonValue data = Member(reply, QStringLiteral("data"));
    if (data.isUndefined() || data.isNull()) {
        return true;
    }
    if (!data.isObject()) {
        *error = QStringLiteral("json: cannot read \"data\": not an object");
        return false;
    }
    const QJsonObject slot = data.toObject();
    return ReadText(slot, QStringLiteral("method"), &response->method, error) &&
           ReadText(slot, QStringLiteral("cdn_url"), &response->cdnUrl, error) &&
           ReadText(slot, QStringLiteral("upload_url"), &response->uploadUrl, error) &&
           ReadText(slot, QStringLiteral("content_type"), &response->contentType, error);
}

Blobsender::Blobsender(FILE* in, FILE* out) : m_in(in), m_out(out) {}

void Blobsender::Line(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

int Blobsender::Fail(const QByteArray& text)
{
    Line("Error: " + text);
    return 1;
}

bool Blobsender::ReadApiUrl(const QString& argument, QString* url)
{
    if (argument != QLatin1String("-")) {
        *url = argument;
        return true;
    }
    QByteArray line;
    int c = 0;
    while ((c = std::fgetc(m_in)) != EOF && c != '\n') {
        if (line.size() >= kMaxAddressBytes) {
            return false;
        }
        line.append(static_cast<char>(c));
    }
    *url = QString::fromUtf8(line.trimmed());
    return true;
}

int Blobsender::Run(const QStringList& args)
{
    if (args.size() == 1 && args[0] == QLatin1String("version")) {
        Line("1.1");
        return 0;
    }
    if (args.size() == 1 && args[0] == QLatin1String("arch")) {
        Line(QByteArray::number(static_cast<int>(sizeof(void*) * 8)) + "-bit");
        return 0;
    }
    if (args.size() != 4) {
        return 1;
    }
    const QString& path = args[0];
    if (!validateToken(args[1], args[2], QDateTime::currentSecsSinceEpoch())) {
        return Fail("Invalid");
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::stat(native.constData(), &info) != 0 && errno == ENOENT) {
        return Fail("File does not exist: " + oneLine(path));
    }
    if (fileExtension(path) != QLatin1String(".mp4")) {
        return Fail("Invalid file extension. Only .mp4 files are supported");
    }
    if (::stat(native.constData(), &info) != 0) {
        return Fail("Failed to get file info: " + QByteArray(std::strerror(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        return Fail("Failed to get file info: not a regular file");
    }
    Line("File: " + oneLine(path));
    Line(QString::asprintf("Size: %.2f MB", static_cast<double>(info.st_size) / 1048576.0).toUtf8());

    QString apiUrl;
    if (!ReadApiUrl(args[3], &apiUrl)) {
        return Fail("Failed to get presigned URL: failed to create request: the API URL is too long");
    }
    QString ca;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), ca);
    m_caBundle = ca.trimmed();

    // The recording is named by its class: that number is the task, so a
    // retry lands on the same object; else the time in milliseconds.
    const QString name = QFileInfo(path).completeBaseName();
    bool numeric = !name.isEmpty() && name.size() <= 20;
    for (const QChar c : name) {
        numeric = numeric && c >= '0' && c <= '9';
    }
    const QString taskId = numeric ? name : QString::number(QDateTime::currentMSecsSinceEpoch());

    PresignedURLResponse slot;
    QString error;
    if (!GetPresignedURL(apiUrl, taskId, &slot, &error)) {
        return Fail("Failed to get presigned URL: " + oneLine(error));
    }
    if (slot.code != kSlotGranted) {
        return Fail("Presigned URL request failed, code=" + QByteArray::number(slot.code) +
                    ", msg=" + oneLine(slot.msg));
    }
    QElapsedTimer timer;
    timer.start();
    if (!UploadFile(slot, path, &error)) {
        Line("Error: " + oneLine(error));
        Line("Upload failed");
        return 1;
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    Line("Time: " + durationText(seconds).toUtf8());
    Line(QString::asprintf("Speed: %.2f MB/s",
                           static_cast<double>(info.st_size) / std::max(seconds, 1e-9) / 1048576.0)
             .toUtf8());
    Line("URL: " + oneLine(slot.cdnUrl));
    Line("Upload complete");
    return 0;
}

bool Blobsender::GetPresignedURL(const QString& apiUrl, const QString& taskId, PresignedURLResponse* reply,
                                 QString* error)
{
    Line("api_url: " + oneLine(withoutQuery(apiUrl)));
    const QByteArray form = "file_ext=" + QUrl::toPercentEncoding(QStringLiteral(".mp4")) +
                            "&t_id=" + QUrl::toPercentEncoding(taskId);
    Line("api_form_data: " + form);
    const QString scheme = SchemeProblem(apiUrl);
    if (!scheme.isEmpty()) {
        *error = QStringLiteral("failed to send request: %1").arg(scheme);
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        *error = QStringLiteral("failed to create request: no transfer handle");
        return false;
    }
    const QByteArray url = apiUrl.toUtf8();
    const QByteArray ca = QFile::encodeName(m_caBundle);
    Body body;
    body.limit = kMaxReplyBytes;
    body.curl = curl;
    body.okStatusOnly = true;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    ApplyTransfer(curl, m_caBundle, ca, kApiTimeoutMs);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (body.tooLarge) {
        *error = QStringLiteral("failed to read response body: the reply is larger than %1 bytes")
                     .arg(kMaxReplyBytes);
        return false;
    }
    if (code != CURLE_OK) {
        // The error texts name no URL, so the tokens stay out of the output.
        *error = QStringLiteral("failed to send request: %1").arg(CurlError(code, errorText));
        return false;
    }
    if (status != 200) {
        *error = QStringLiteral("API returned status %1").arg(status);
        return false;
    }
    Line("api_response: " + oneLine(ShownResponse(body.bytes)));
    QString parseError;
    if (!parseResponse(body.bytes, reply, &parseError)) {
        *error = QStringLiteral("failed to parse response: %1").arg(parseError);
        return false;
    }
    Line("upload_url: " + oneLine(withoutQuery(reply->uploadUrl)));
    Line("upload_method: " + oneLine(reply->method));
    Line("upload_result_url: " + oneLine(reply->cdnUrl));
    return true;
}

bool Blobsender::UploadFile(const PresignedURLResponse& slot, const QString& path, QString* error)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (file == nullptr) {
        *error = QStringLiteral("failed to open file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(fileno(file), &info) != 0) {
        *error =
            QStringLiteral("failed to get file info: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        std::fclose(file);
        return false;
    }
    const QString method = slot.method.isEmpty() ? QStringLiteral("GET") : slot.method;
    const bool headerSafe = !slot.contentType.contains('\r') && !slot.contentType.contains('\n') &&
                            !slot.contentType.contains(QChar(0));
    if (!IsToken(method) || !headerSafe) {
        *error =
            QStringLiteral("failed to create upload request: %1")
                .arg(headerSafe ? QStringLiteral("invalid method") : QStringLiteral("invalid content type"));
        std::fclose(file);
        return false;
    }
    const QString scheme = SchemeProblem(slot.uploadUrl);
    if (!scheme.isEmpty()) {
        *error = QStringLiteral("failed to upload file: %1").arg(scheme);
        std::fclose(file);
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        *error = QStringLiteral("failed to create upload request: no transfer handle");
        std::fclose(file);
        return false;
    }
    ProgressReader reader(file, static_cast<qint64>(info.st_size),
                          [this](const QByteArray& line) { Line(line); });
    const QByteArray url = slot.uploadUrl.toUtf8();
    const QByteArray ca = QFile::encodeName(m_caBundle);
    const QByteArray methodText = method.toLatin1();
    const QByteArray contentType = "Content-Type: " + slot.contentType.toUtf8();
    Body reply;
    reply.limit = kMaxErrorBody;
    reply.curl = curl;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, contentType.constData());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    if (methodText != "PUT") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, methodText.constData());
    }
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    ApplyTransfer(curl, m_caBundle, ca, kUploadTimeoutMs);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    std::fclose(file);
    if (code != CURLE_OK && !(reply.tooLarge && status != 0)) {
        *error = QStringLiteral("failed to upload file: %1").arg(CurlError(code, errorText));
        return false;
    }
    if (status != 200 && status != 201 && status != 204) {
        *error = QStringLiteral("upload failed, status=%1, body=%2")
                     .arg(status)
                     .arg(QString::fromUtf8(reply.bytes));
        return false;
    }
    return true;
}

} // namespace uploader
