/*
 * Asks the bandwidth test service for an iperf3 server and gives it back, over HTTP with JSON.
 * Each request is posted asynchronously with a freshly computed token in its query, and its
 * finished signal leads to the matching handler. The allocate handler turns the reply into
 * serverAllocated or errorOccurred, the release handler into serverReleased. The caller keeps the
 * id between the two calls, as nothing about the allocation is stored here.
 */
#include "perf_tests/network/ApiClient.h"

#include "config/IniManager.h"
#include "http/HttpSettings.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "utils/TimeUtils.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace {

// A configured CA bundle is added to the default authorities, not put in their place, so servers
// with publicly issued certificates are still accepted. The setting applies to this request alone,
// and a bundle without readable certificates adds nothing.
QNetworkRequest JsonRequest(const QString& url)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QString ca = HttpSettings::CaBundlePath();
    if (!ca.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> authorities = ssl.caCertificates();
        authorities << QSslCertificate::fromPath(ca);
        ssl.setCaCertificates(authorities);
        request.setSslConfiguration(ssl);
    }
    return request;
}

// A JSON number as an int; text or anything else reads as 0.
int IntOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : 0;
}

} // namespace

ApiClient::ApiClient(QObject* parent) : QObject(parent)
{
    // Lets ServerInfo travel through queued signal connections, which need the type registered by
    // name.
    qRegisterMetaType<ApiClient::ServerInfo>("ApiClient::ServerInfo");
    m_manager = new QNetworkAccessManager(this);
}

QString ApiClient::TokenPrefix()
{
    QString prefix;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/PerfTest/TokenPrefix"),
                                        QStringLiteral("TavloBwTest1"), prefix);
    return prefix;
}

// The lower-case hex MD5 of the prefix followed by the minute expressed in seconds: minute
// 28000000 adds "1680000000". All requests within one minute therefore share a token.
QString ApiClient::Token(const QString& prefix, qint64 minute)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((prefix + QString::number(minute * 60)).toUtf8(), QCryptographicHash::Md5)
            .toHex());
}

// Built anew for each request because the token goes out of date with the minute; a release sent
// later needs its own.
QString ApiClient::Query() const
{
    const qint64 seconds = TimeUtils::GetInstance()->GetCurrentBeijingCRTSecond();
    const qint64 minute = TimeUtils::GetInstance()->GetCurrentBeijingCRTMinute();
    return QStringLiteral("?appkey=qz&token=%1&ts=%2").arg(Token(TokenPrefix(), minute)).arg(seconds);
}

// The path is simply appended, so baseUrl should come without a trailing slash. The POST has an
// empty body, as all parameters are in the query.
void ApiClient::allocateIperfServer(const QString& baseUrl)
{
    const QString url = baseUrl + QStringLiteral("/api/iperf3/allocate") + Query();
    QNetworkReply* reply = m_manager->post(JsonRequest(url), QByteArray());
    connect(reply, &QNetworkReply::finished, this, &ApiClient::onAllocateFinished);
}

// The outcome is told through serverReleased alone; errorOccurred is not used for a release.
void ApiClient::releaseIperfServer(const QString& baseUrl, int iperf3Id)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("releaseIperfServer"));
    const QString url = baseUrl + QStringLiteral("/api/iperf3/release") + Query();
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("iperf3_id"), iperf3Id}}).toJson(QJsonDocument::Indented);
    QNetworkReply* reply = m_manager->post(JsonRequest(url), body);
    connect(reply, &QNetworkReply::finished, this, &ApiClient::onReleaseFinished);
}

void ApiClient::onAllocateFinished()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("onAllocateFinished"));
    // sender() is only set while a signal is calling this slot; a direct call finds null and does
    // nothing.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr) {
        return;
    }
    // Qt also reports HTTP statuses of 400 and above as errors, so the body of such a reply is not
    // looked at.
    if (reply->error() != QNetworkReply::NoError) {
        QZ_LOG_FN(QStringLiteral("ApiClient::onAllocateFinished"), LogLevel::Plain, reply->errorString());
        emit errorOccurred(QStringLiteral("Network error: %1").arg(reply->errorString()));
        reply->deleteLater();
        return;
    }
    const QByteArray body = reply->readAll();
    qDebug() << "data" << body;
    const QJsonDocument doc = jsontext::Parse(body);
    if (!doc.isObject()) {
        emit errorOccurred(QStringLiteral("Invalid JSON response"));
        reply->deleteLater();
        return;
    }
    const QJsonObject object = doc.object();
    ServerInfo info;
    // Missing or wrongly typed fields become false, empty text or 0, so an answer without
    // "success" counts as a refusal.
    info.success = object.value(QStringLiteral("success")).toBool();
    info.message = object.value(QStringLiteral("message")).toString();
    info.iperf3_id = IntOf(object, "iperf3_id");
    info.iperf3_ip = object.value(QStringLiteral("iperf3_ip")).toString();
    info.iperf3_port = IntOf(object, "iperf3_port");
    info.latency_ip = object.value(QStringLiteral("latency_ip")).toString();
    info.latency_port = IntOf(object, "latency_port");
    if (info.success) {
        emit serverAllocated(info);
    } else {
        // A refusal takes the error path with the service's own message, so serverAllocated is
        // only emitted for a granted server.
        emit errorOccurred(info.message);
    }
    // Deleted later, not at once, because the reply is still emitting the signal that called this
    // slot.
    reply->deleteLater();
}

void ApiClient::onReleaseFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr) {
        return;
    }
    const bool success = reply->error() == QNetworkReply::NoError;
    // Emitted on failure too, so a caller waiting for the release before it quits is not held up.
    // The flag reflects the request's outcome only; the reply's body is not read.
    emit serverReleased(success);
    QZ_LOG(LogLevel::Info, QStringLiteral("onReleaseFinished"));
    if (!success) {
        QZ_LOG_FN(QStringLiteral("ApiClient::onReleaseFinished"), LogLevel::Plain,
                  QStringLiteral("releaseIperfServer:%1").arg(reply->errorString()));
        qDebug() << "Release server error:" << reply->errorString();
    }
    reply->deleteLater();
}
