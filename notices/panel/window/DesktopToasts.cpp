#include "window/DesktopToasts.h"

#include "common/LogWriter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDesktopServices>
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

QString Summary(const AssistantNotice& n)
{
    const QString first = n.detail.section(QLatin1Char('\n'), 0, 0).trimmed();
    return first.isEmpty() ? QStringLiteral(". ") : first;
}

} // namespace

DesktopToasts::DesktopToasts(QObject* parent) : QObject(parent) {}

bool DesktopToasts::EnsureServer()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) {
        return false;
    }
    QDBusInterface server(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                          QString::fromLatin1(kInterface), bus);
    const QDBusMessage info = server.call(QStringLiteral("GetServerInformation"));
    if (info.type() != QDBusMessage::ReplyMessage) {
        return false;
    }
    if (!m_connected) {
        bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                    QString::fromLatin1(kInterface), QStringLiteral("ActionInvoked"), this,
                    SLOT(OnActionInvoked(uint, QString)));
        bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                    QString::fromLatin1(kInterface), QStringLiteral("NotificationClosed"), this,
                    SLOT(OnClosed(uint, uint)));
        m_connected = true;
    }
    return true;
}

void DesktopToasts::show(const AssistantNotice& notice, MetricCallback callback)
{
    if (!EnsureServer()) {
        LogText(kLogWarning, QStringLiteral("Native toast initialization failed"));
        if (callback) {
            callback(kToastFailed, notice.messageId, notice.businessScene, {}, {}, {}, {}, {});
        }
        return;
    }
    QStringList actions{QStringLiteral("default"), QString()};
    for (int i = 0; i < notice.buttons.size() && i < kMaxButtons; ++i) {
        actions << QStringLiteral("btn%1").arg(i) << notice.buttons.at(i).label;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tavlo-assistpanel"));
    const int expire =
        notice.autoClose != 0 && notice.closeTimeMs > 0 ? notice.closeTimeMs : kDefaultExpireMs;
    QDBusInterface server(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                          QString::fromLatin1(kInterface), QDBusConnection::sessionBus());
    const QDBusPendingCall call =
        server.asyncCall(QStringLiteral("Notify"), QStringLiteral("Orvane Notice"), uint(0), QString(),
                         Summary(notice), notice.detail, actions, hints, expire);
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
    QDBusInterface server(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                          QString::fromLatin1(kInterface), QDBusConnection::sessionBus());
    const QList<uint> ids = m_shown.keys();
    m_shown.clear();
    for (uint id : ids) {
        server.asyncCall(QStringLiteral("CloseNotification"), id);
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
    } else {
        LogText(kLogWarning, QStringLiteral("Native toast action not sent: message_id=%1, button_id=%2, "
                                            "reason=post_not_available")
                                 .arg(n.messageId, b.id));
    }
}

void DesktopToasts::OnClosed(uint id, uint reason)
{
    auto it = m_shown.find(id);
    if (it == m_shown.end()) {
        return;
    }
    const Shown shown = it.value();
    m_shown.erase(it);
    if (!shown.callback || reason == 3) {
        return;
    }
    const int action = reason == 2 ? 3 : kToastExpired;
    shown.callback(action, shown.notice.messageId, shown.notice.businessScene, {}, {}, {}, {}, {});
}

int DesktopToasts::ReadEnabled()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) {
        return -1;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("Inhibited");
    const QDBusReply<QDBusVariant> reply = bus.call(get);
    if (reply.isValid() && reply.value().variant().toBool()) {
        return 0;
    }
    return 1;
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
