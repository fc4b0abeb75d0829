#include "window/DesktopToasts.h"

#include "common/AppPaths.h"
#include "common/LogWriter.h"
#include "common/NoticeSalt.h"
#include "config/IniManager.h"
#include "thread_marks/MediaPipeline.h"
#include "utils/DiskQueue.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

using notices::kLogInfo;
using notices::kLogWarning;
using notices::LogText;

namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";
constexpr int kMaxButtons = 5;
constexpr int kDefaultExpireMs = 25000;
constexpr qint64 kMaxPictureBytes = 10 * 1024 * 1024;
constexpr qint64 kMaxSoundBytes = 20 * 1024 * 1024;

bool IsHttps(const QString& url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool IsHttp(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

QString Summary(const AssistantNotice& n)
{
    const QString first = n.detail.section(QLatin1Char('\n'), 0, 0).trimmed();
    return first.isEmpty() ? QStringLiteral(". ") : first;
}

} // namespace

DesktopToasts::DesktopToasts(QObject* parent) : QObject(parent) {}

// The player goes with its pipeline's frame, not as a child.
DesktopToasts::~DesktopToasts()
{
    StopSound();
}

QDBusMessage DesktopToasts::ServerCall(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface), method);
    // Never a server started for us: a name nobody holds fails at once.
    call.setAutoStartService(false);
    return call;
}

void DesktopToasts::OnReply(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done)
{
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                done(w->reply());
            });
}

// Every call waits for its answer on the event loop: a notification server
// that holds its name and never answers would otherwise hold the program
// for the call's whole time-out.
void DesktopToasts::EnsureServer(std::function<void(bool)> then)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        then(false);
        return;
    }
    QPointer<DesktopToasts> self(this);
    OnReply(bus.asyncCall(ServerCall(QStringLiteral("GetServerInformation")), m_callTimeoutMs),
            [self, then](const QDBusMessage& info) {
                if (!self || info.type() != QDBusMessage::ReplyMessage) {
                    then(false);
                    return;
                }
                OnCapabilities(self, then);
            });
}

void DesktopToasts::OnCapabilities(QPointer<DesktopToasts> self, std::function<void(bool)> then)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    self->OnReply(
        bus.asyncCall(ServerCall(QStringLiteral("GetCapabilities")), self->m_callTimeoutMs),
        [self, then](const QDBusMessage& caps) {
            if (!self) {
                then(false);
                return;
            }
            self->m_inlineReply =
                caps.type() == QDBusMessage::ReplyMessage && !caps.arguments().isEmpty() &&
                caps.arguments().first().toStringList().contains(QStringLiteral("inline-reply"));
            if (!self->m_connected) {
                QDBusConnection session = QDBusConnection::sessionBus();
                session.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                QString::fromLatin1(kInterface), QStringLiteral("NotificationReplied"),
                                self.data(), SLOT(OnReplied(uint, QString)));
                session.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                QString::fromLatin1(kInterface), QStringLiteral("ActionInvoked"), self.data(),
                                SLOT(OnActionInvoked(uint, QString)));
                session.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                QString::fromLatin1(kInterface), QStringLiteral("NotificationClosed"),
                                self.data(), SLOT(OnClosed(uint, uint)));
                self->m_connected = true;
            }
            then(true);
        });
}

QString DesktopToasts::CachePath(const QString& url, const QString& sub, const QString& defaultSuffix)
{
    const QByteArray encoded = QUrl(url).toEncoded();
    QString suffix = QFileInfo(QUrl(url).path()).suffix().toLower();
    // Only a short plain suffix may name a cached file.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    if (!plain.match(suffix).hasMatch()) {
        suffix = defaultSuffix;
    }
    const QString folder = MediaFolder() + QLatin1Char('/') + sub;
    if (!QDir().mkpath(folder)) {
        return {};
    }
    return folder + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Sha256).toHex()) +
           QLatin1Char('.') + suffix;
}

void DesktopToasts::Fetch(const QString& url, const QString& path, qint64 cap, std::function<void(bool)> done)
{
    if (QFileInfo::exists(path)) {
        done(true);
        return;
    }
    if (m_network == nullptr) {
        m_network = new QNetworkAccessManager(this);
    }
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(m_downloadTimeoutMs);
    QString caBundle;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), caBundle);
    if (!caBundle.trimmed().isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(caBundle.trimmed()));
        request.setSslConfiguration(ssl);
    }
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64 total) {
        if (received > cap || total > cap) {
            LogText(kLogWarning, QStringLiteral("Native toast media larger than %1 bytes refused").arg(cap));
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, path, cap, done]() {
        reply->deleteLater();
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError || body.isEmpty() || body.size() > cap) {
            LogText(kLogWarning,
                    QStringLiteral("Native toast media download failed: http_status=%1, bytes=%2, error=%3")
                        .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                        .arg(body.size())
                        .arg(reply->errorString()));
            done(false);
            return;
        }
        // Synced on the disk writer's thread: a busy disk holds the toast,
        // not the panel's window.
        diskqueue::Replace(path, body, this, [path, done](bool saved, const QString& error) {
            if (!saved) {
                LogText(kLogWarning, QStringLiteral("Native toast media could not be saved locally: %1 (%2)")
                                         .arg(path, error));
            }
            done(saved);
        });
    });
}

void DesktopToasts::show(const AssistantNotice& notice, MetricCallback callback)
{
    QPointer<DesktopToasts> self(this);
    EnsureServer([self, notice, callback](bool ready) {
        if (!ready) {
            LogText(kLogWarning, QStringLiteral("Native toast initialization failed"));
            if (callback) {
                callback(kToastFailed, notice.messageId, notice.businessScene, {}, {}, {}, {}, {});
            }
            return;
        }
        if (self) {
            self->ShowOnServer(notice, callback);
        }
    });
}

void DesktopToasts::ShowOnServer(const AssistantNotice& notice, MetricCallback callback)
{
    if (notice.audioStatus == 0) {
        StopSound();
    }
    // The picture, then the sound, each from the media cache or downloaded
    // into it (https only); a piece that cannot be had is left out.
    QPointer<DesktopToasts> self(this);
    auto withSound = [self, callback](AssistantNotice n) {
        if (!self) {
            return;
        }
        if (n.audioStatus == 0 || !IsHttps(n.audioUrl)) {
            // A local sound only from the media cache.
            if (n.audioStatus != 0 && !n.audioUrl.isEmpty() && !IsHttps(n.audioUrl) &&
                !IsInsideCache(n.audioUrl, QStringLiteral("audio"))) {
                LogText(kLogWarning, QStringLiteral("Native toast sound must be an https address; left out"));
                n.audioStatus = 0;
            }
            self->Display(n, callback);
            return;
        }
        const QString path = CachePath(n.audioUrl, QStringLiteral("audio"), QStringLiteral("audio"));
        self->Fetch(n.audioUrl, path, kMaxSoundBytes, [self, n, path, callback](bool ok) mutable {
            if (ok) {
                n.audioUrl = path;
            } else {
                n.audioStatus = 0;
            }
            if (self) {
                self->Display(n, callback);
            }
        });
    };
    AssistantNotice copy = notice;
    if (!IsHttps(copy.imageSrc)) {
        if (IsHttp(copy.imageSrc)) {
            LogText(kLogWarning, QStringLiteral("Native toast picture must be an https address; left out"));
            copy.imageSrc.clear();
        }
        withSound(copy);
        return;
    }
    const QString path = CachePath(copy.imageSrc, QStringLiteral("img"), QStringLiteral("img"));
    Fetch(copy.imageSrc, path, kMaxPictureBytes, [copy, path, withSound](bool ok) mutable {
        copy.imageSrc = ok ? path : QString();
        withSound(copy);
    });
}

void DesktopToasts::Display(const AssistantNotice& notice, MetricCallback callback)
{
    QStringList actions{QStringLiteral("default"), QString()};
    for (int i = 0; i < notice.buttons.size() && i < kMaxButtons; ++i) {
        actions << QStringLiteral("btn%1").arg(i) << notice.buttons.at(i).label;
    }
    if (notice.hasInput) {
        if (m_inlineReply) {
            actions << QStringLiteral("inline-reply") << notice.inputButton.label;
        } else {
            LogText(kLogWarning,
                    QStringLiteral("Native toast input box left out: the notification server has no "
                                   "inline-reply, message_id=%1")
                        .arg(notice.messageId));
        }
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tavlo-assistpanel"));
    if (notice.audioStatus == 0) {
        hints.insert(QStringLiteral("suppress-sound"), true);
    } else if (notice.audioUrl.isEmpty()) {
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("alarm-clock-elapsed"));
    } else {
        // The server is given system sounds only: the file plays here.
        PlaySound(notice.audioUrl, notice.audioLoop != 0, notice.messageId);
    }
    const QString picture = LocalPicture(notice.imageSrc);
    if (!picture.isEmpty()) {
        hints.insert(QStringLiteral("image-path"), picture);
    }
    const int expire =
        notice.autoClose != 0 && notice.closeTimeMs > 0 ? notice.closeTimeMs : kDefaultExpireMs;
    QDBusMessage notify = ServerCall(QStringLiteral("Notify"));
    notify << QStringLiteral("Orvane Notice") << uint(0) << QString() << Summary(notice) << notice.detail
           << actions << hints << expire;
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(notify, m_callTimeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice, callback](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    LogText(kLogWarning,
                            QStringLiteral("Native toast playback/display failed: message_id=%1, error=%2")
                                .arg(notice.messageId, reply.error().message()));
                    if (callback) {
                        callback(kToastFailed, notice.messageId, notice.businessScene, {}, {}, {}, {}, {});
                    }
                    return;
                }
                const uint id = reply.value();
                m_shown.insert(id, Shown{notice, callback});
                LogText(
                    kLogInfo,
                    QStringLiteral("Native toast shown: message_id=%1, id=%2").arg(notice.messageId).arg(id));
                if (callback) {
                    callback(1, notice.messageId, notice.businessScene, {}, {}, {}, {}, {});
                }
            });
}

void DesktopToasts::clear()
{
    StopSound();
    const QList<uint> ids = m_shown.keys();
    m_shown.clear();
    for (uint id : ids) {
        QDBusMessage close = ServerCall(QStringLiteral("CloseNotification"));
        close << id;
        QDBusConnection::sessionBus().asyncCall(close, m_callTimeoutMs);
    }
}

void DesktopToasts::OnActionInvoked(uint id, const QString& key)
{
    auto it = m_shown.find(id);
    if (it == m_shown.end()) {
        return;
    }
    const Shown shown = it.value();
    const AssistantNotice& n = shown.notice;
    if (key == QLatin1String("default")) {
        const QString url = n.imageUrl.trimmed();
        if (url.isEmpty()) {
            return;
        }
        if (shown.callback) {
            shown.callback(7, n.messageId, n.businessScene, {}, {}, url, QStringLiteral("redirection"), {});
        }
        OpenWebAddress(url);
        return;
    }
    if (!key.startsWith(QLatin1String("btn"))) {
        return;
    }
    bool ok = false;
    const int index = key.mid(3).toInt(&ok);
    if (!ok || index < 0 || index >= n.buttons.size() || index >= kMaxButtons) {
        return;
    }
    const AssistantButton& b = n.buttons.at(index);
    LogText(kLogInfo,
            QStringLiteral("Native toast button clicked: message_id=%1, index=%2, button_id=%3, action=%4, "
                           "url=%5")
                .arg(n.messageId)
                .arg(index)
                .arg(b.id, b.action, b.url));
    if (shown.callback) {
        shown.callback(2, n.messageId, n.businessScene, b.id, b.label, b.url, b.action, {});
    }
    if (b.action.compare(QLatin1String("redirection"), Qt::CaseInsensitive) == 0) {
        LogText(kLogInfo,
                QStringLiteral("Native toast redirection action: message_id=%1, button_id=%2, url=%3")
                    .arg(n.messageId, b.id, b.url));
        OpenWebAddress(b.url);
    } else if (b.action.trimmed().isEmpty()) {
        LogText(kLogInfo, QStringLiteral("Native toast action skipped: message_id=%1, button_id=%2, "
                                         "reason=empty_action")
                              .arg(n.messageId, b.id));
    } else {
        QJsonObject body{{"msg_id", n.messageId},
                         {"button_id", b.id},
                         {"business_scene", n.businessScene},
                         {"payload", n.payload}};
        PostAction(b, body, n, shown.callback);
    }
}

QJsonObject DesktopToasts::SignedBody(QJsonObject body, const QString& userId, const QString& userType,
                                      qint64 timestamp, const QString& salt)
{
    const QByteArray text = (userId + userType + QString::number(timestamp) + salt).toUtf8();
    body.insert("sign", QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex()));
    body.insert("timestamp", timestamp);
    bool ok = false;
    const qint64 uid = userId.toLongLong(&ok);
    body.insert("user_id", ok ? QJsonValue(uid) : QJsonValue(userId));
    const int type = userType.toInt(&ok);
    body.insert("user_type", ok ? QJsonValue(type) : QJsonValue(userType));
    return body;
}

void DesktopToasts::PostAction(const AssistantButton& button, const QJsonObject& body,
                               const AssistantNotice& n, const MetricCallback& callback)
{
    const QUrl url(button.url.trimmed());
    // Actions carry a signature of the user: never over plain http.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https")) {
        LogText(kLogWarning, QStringLiteral("Native toast action has an invalid URL: message_id=%1, url=%2")
                                 .arg(n.messageId, button.url.left(200)));
        return;
    }
    QString why;
    const QString salt = NoticeSalt::ReadOrMake(NoticeSalt::Path(), &why);
    if (salt.isEmpty()) {
        LogText(kLogWarning,
                QStringLiteral("Native toast action not sent, no signing salt: message_id=%1, %2")
                    .arg(n.messageId, why));
        return;
    }
    const QJsonObject signedBody =
        SignedBody(body, n.relId, n.requestType, QDateTime::currentSecsSinceEpoch(), salt);
    const QByteArray text = QJsonDocument(signedBody).toJson(QJsonDocument::Compact);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(15000);
    QString caBundle;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), caBundle);
    if (!caBundle.trimmed().isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(caBundle.trimmed()));
        request.setSslConfiguration(ssl);
    }
    if (m_network == nullptr) {
        m_network = new QNetworkAccessManager(this);
    }
    QNetworkReply* reply = m_network->post(request, text);
    LogText(kLogInfo,
            QStringLiteral("Native toast POST sent: url=%1, msg_id=%2").arg(url.toString(), n.messageId));
    connect(reply, &QNetworkReply::finished, this, [reply, button, n, callback]() {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString response = QString::fromUtf8(reply->readAll().left(64 * 1024));
        const int error = static_cast<int>(reply->error());
        LogText(
            error != 0 ? kLogWarning : kLogInfo,
            QStringLiteral("Native toast POST completed: url=%1, http_status=%2, network_error=%3, error=%4, "
                           "response=%5")
                .arg(reply->url().toString())
                .arg(status)
                .arg(error)
                .arg(reply->errorString(), response.left(500)));
        if (callback) {
            const QJsonObject result{
                {"http_status", status}, {"network_error", error}, {"response", response}};
            callback(4, n.messageId, n.businessScene, button.id, button.label, button.url, button.action,
                     QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
        }
    });
}

void DesktopToasts::OnClosed(uint id, uint reason)
{
    auto it = m_shown.find(id);
    if (it == m_shown.end()) {
        return;
    }
    const Shown shown = it.value();
    m_shown.erase(it);
    StopSound();
    if (!shown.callback || reason == 3) {
        return;
    }
    const int action = reason == 2 ? 3 : kToastExpired;
    shown.callback(action, shown.notice.messageId, shown.notice.businessScene, {}, {}, {}, {}, {});
}

void DesktopToasts::PlaySound(const QString& path, bool loop, const QString& messageId)
{
    if (path.isEmpty()) {
        return;
    }
    if (!IsInsideCache(path, QStringLiteral("audio"))) {
        LogText(kLogWarning, QStringLiteral("Native toast sound outside the media cache refused"));
        return;
    }
    StopSound();
    thread_checker::InThePipeline([&] {
        m_player = new QMediaPlayer(this);
        connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
                [](QMediaPlayer::Error e) {
                    LogText(kLogWarning,
                            QStringLiteral("Native toast Qt audio playback failed: error=%1").arg(int(e)));
                });
        m_playlist = new QMediaPlaylist(m_player);
        m_playlist->addMedia(QUrl::fromLocalFile(path));
        m_playlist->setPlaybackMode(loop ? QMediaPlaylist::Loop : QMediaPlaylist::CurrentItemOnce);
        m_player->setPlaylist(m_playlist);
        m_player->play();
    });
    LogText(kLogInfo,
            QStringLiteral("Native toast Qt audio playback requested: message_id=%1, path=%2, loop=%3")
                .arg(messageId, path)
                .arg(loop ? 1 : 0));
}

void DesktopToasts::StopSound()
{
    if (m_player == nullptr) {
        return;
    }
    if (m_player->state() != QMediaPlayer::StoppedState) {
        thread_checker::InThePipeline([&] { m_player->stop(); });
        LogText(kLogInfo, QStringLiteral("Native toast Qt audio playback stopped"));
    }
    // Never called from the player's own signals; what it says as it goes
    // reaches nobody.
    m_player->disconnect();
    thread_checker::InThePipeline([&] { delete m_player; });
    m_player = nullptr;
    m_playlist = nullptr;
}

bool DesktopToasts::IsInsideCache(const QString& path, const QString& sub)
{
    const QString cache = QDir(MediaFolder() + QLatin1Char('/') + sub).canonicalPath();
    const QString real = QFileInfo(path).canonicalFilePath();
    return !cache.isEmpty() && !real.isEmpty() && real.startsWith(cache + QLatin1Char('/'));
}

QString DesktopToasts::MediaFolder()
{
    return AppPaths::UserDataDir() + QStringLiteral("/assistant");
}

QString DesktopToasts::LocalPicture(const QString& source)
{
    if (source.isEmpty()) {
        return {};
    }
    // A notice may only point at pictures of the media cache.
    const QString cache = QDir(MediaFolder() + QStringLiteral("/img")).canonicalPath();
    const QString path =
        QFileInfo(QUrl(source).isLocalFile() ? QUrl(source).toLocalFile() : source).canonicalFilePath();
    if (cache.isEmpty() || path.isEmpty() || !path.startsWith(cache + QLatin1Char('/'))) {
        LogText(
            kLogWarning,
            QStringLiteral("Native toast picture outside the media cache refused: %1").arg(source.left(200)));
        return {};
    }
    return path;
}

void DesktopToasts::OnReplied(uint id, const QString& text)
{
    auto it = m_shown.find(id);
    if (it == m_shown.end()) {
        return;
    }
    const Shown shown = it.value();
    const AssistantNotice& n = shown.notice;
    const AssistantButton& b = n.inputButton;
    if (b.url.trimmed().isEmpty()) {
        return;
    }
    if (shown.callback) {
        shown.callback(2, n.messageId, n.businessScene, b.id, b.label, b.url, b.action, {});
    }
    QJsonObject payload = n.payload;
    payload.insert("input_content", text);
    const QJsonObject body{{"msg_id", n.messageId},
                           {"button_id", b.id},
                           {"business_scene", n.businessScene},
                           {"payload", payload}};
    PostAction(b, body, n, shown.callback);
}

void DesktopToasts::ReadEnabled(QObject* context, std::function<void(int)> done, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(-1);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setAutoStartService(false);
    get << QString::fromLatin1(kInterface) << QStringLiteral("Inhibited");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusPendingReply<QDBusVariant> reply = *w;
                         if (reply.isError()) {
                             // No holder of the name, or one that never answered.
                             done(-1);
                             return;
                         }
                         done(reply.value().variant().toBool() ? 0 : 1);
                     });
}

bool DesktopToasts::OpenWebAddress(const QString& url)
{
    const QUrl address = QUrl::fromUserInput(url.trimmed());
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        LogText(kLogWarning, QStringLiteral("Refusing to open a non-web address: %1").arg(url));
        return false;
    }
    return QDesktopServices::openUrl(address);
}
