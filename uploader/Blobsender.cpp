#include "Blobsender.h"

#include "config/IniManager.h"
#include "uploader/UploadToken.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <curl/curl.h>

namespace uploader {

namespace {

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<QByteArray*>(user);
    // A slot answer is small; anything far larger is no answer of ours.
    if (body->size() > 64 * 1024) {
        return 0;
    }
    body->append(data, static_cast<int>(size * count));
    return size * count;
}

size_t ReadFile(char* buffer, size_t size, size_t count, void* user)
{
    const qint64 got = static_cast<QFile*>(user)->read(buffer, static_cast<qint64>(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
}

int SentProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    static_cast<Blobsender*>(user)->OnSent(uploaded, uploadTotal);
    return 0;
}

void ApplyTls(CURL* curl, const QString& caBundle)
{
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!caBundle.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(caBundle).constData());
    }
}

// The task id the slot is asked for: the file's name when it is a number
// (the recording is named by its class), else the caller's seconds.
QString TaskId(const QString& path, const QString& seconds)
{
    const QString name = QFileInfo(path).completeBaseName();
    bool number = !name.isEmpty() && name.size() <= 20;
    for (const QChar c : name) {
        number = number && c.isDigit() && c.unicode() < 128;
    }
    return number ? name : seconds;
}

} // namespace

bool IsHttpsAddress(const QByteArray& address)
{
    const QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

Blobsender::Blobsender(FILE* in, FILE* out) : m_in(in), m_out(out) {}

void Blobsender::Line(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

int Blobsender::Fail(const QString& text)
{
    Line("Error: " + text.toUtf8());
    return 1;
}

void Blobsender::OnSent(qint64 sent, qint64 total)
{
    if (total <= 0) {
        return;
    }
    const int tenth = static_cast<int>(sent * 10 / total);
    // Tenths below 100 here; 100 is printed once the store has taken it all.
    while (m_lastTenth < tenth && m_lastTenth < 9) {
        ++m_lastTenth;
        Line("Progress: " + QByteArray::number(m_lastTenth * 10) + '%');
    }
}

bool Blobsender::ReadAddress(const QString& argument, QByteArray* address)
{
    if (argument != QLatin1String("-")) {
        *address = argument.toUtf8();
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
    *address = line.trimmed();
    return true;
}

int Blobsender::Run(const QStringList& args)
{
    if (args.size() != 4) {
        return Fail(QStringLiteral("expected 4 arguments: file, timestamp, token, service address"));
    }
    const QString& path = args[0];
    bool numeric = false;
    const qint64 seconds = args[1].toLongLong(&numeric);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!numeric || seconds < now - kTokenSkewSec || seconds > now + kTokenSkewSec) {
        return Fail(QStringLiteral("timestamp is not within %1 s of now").arg(kTokenSkewSec));
    }
    if (args[2] != UploadToken(seconds)) {
        return Fail(QStringLiteral("invalid token"));
    }
    const QFileInfo file(path);
    if (!path.endsWith(QLatin1String(".mp4")) || !file.isFile()) {
        return Fail(QStringLiteral("no .mp4 file at %1").arg(path));
    }
    QByteArray address;
    if (!ReadAddress(args[3], &address) || address.isEmpty()) {
        return Fail(QStringLiteral("no presigned-URL service address"));
    }
    if (!IsHttpsAddress(address)) {
        return Fail(QStringLiteral("the presigned-URL service address is not https"));
    }
    QString ca;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), ca);
    m_caBundle = ca.trimmed();

    curl_global_init(CURL_GLOBAL_ALL);
    Slot slot;
    QString error;
    const bool sent =
        RequestSlot(address, TaskId(path, args[1]), &slot, &error) && Upload(path, slot, &error);
    curl_global_cleanup();
    if (!sent) {
        return Fail(error);
    }
    Line("Progress: 100%");
    Line("URL: " + slot.publicUrl);
    Line("Upload complete");
    return 0;
}

bool Blobsender::RequestSlot(const QByteArray& address, const QString& taskId, Slot* slot, QString* error)
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        *error = QStringLiteral("cannot make a transfer");
        return false;
    }
    QByteArray body;
    const QByteArray form = "file_ext=.mp4&t_id=" + taskId.toLatin1();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(kServiceTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    ApplyTls(curl, m_caBundle);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        // The address carries the user's tokens: never echoed.
        *error = QStringLiteral("presigned-URL request failed: %1")
                     .arg(QString::fromUtf8(errorText[0] != '\0' ? errorText : curl_easy_strerror(code)));
        return false;
    }
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    slot->uploadUrl = data.value(QStringLiteral("upload_url")).toString().toUtf8();
    slot->publicUrl = data.value(QStringLiteral("cdn_url")).toString().toUtf8();
    slot->contentType =
        data.value(QStringLiteral("content_type")).toString(QStringLiteral("video/mp4")).toUtf8();
    if (status != 200 || reply.value(QStringLiteral("code")).toInt() != 75000) {
        *error = QStringLiteral("presigned-URL request refused (HTTP %1, code %2)")
                     .arg(status)
                     .arg(reply.value(QStringLiteral("code")).toInt());
        return false;
    }
    if (!IsHttpsAddress(slot->uploadUrl) || !IsHttpsAddress(slot->publicUrl)) {
        *error = QStringLiteral("the upload slot's addresses are not https");
        return false;
    }
    if (slot->contentType.contains('\r') || slot->contentType.contains('\n')) {
        slot->contentType = "video/mp4";
    }
    return true;
}

bool Blobsender::Upload(const QString& path, const Slot& slot, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        *error = QStringLiteral("cannot make a transfer");
        return false;
    }
    QByteArray reply;
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray contentType = "Content-Type: " + slot.contentType;
    curl_slist* headers = curl_slist_append(nullptr, contentType.constData());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, slot.uploadUrl.constData());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFile);
    curl_easy_setopt(curl, CURLOPT_READDATA, &file);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(kUploadTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, SentProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    ApplyTls(curl, m_caBundle);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        *error = QStringLiteral("upload failed: %1")
                     .arg(QString::fromUtf8(errorText[0] != '\0' ? errorText : curl_easy_strerror(code)));
        return false;
    }
    if (status < 200 || status > 299) {
        *error = QStringLiteral("upload refused with HTTP %1").arg(status);
        return false;
    }
    return true;
}

} // namespace uploader
