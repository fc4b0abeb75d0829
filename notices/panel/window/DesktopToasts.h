#pragma once

#include "panel/AssistantView.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class QDBusMessage;
class QDBusPendingCall;
class QNetworkAccessManager;
class QJsonObject;
class QDBusPendingCallWatcher;

// Toast notices as desktop notifications (org.freedesktop.Notifications on
// the session bus). Every event of a toast goes to the callback handed over
// with it: 1 shown, 2 button, 3 dismissed by the user, 7 body click with an
// address; kToastFailed (never reported on) when the display failed and
// kToastExpired when the server closed it on its own.
//
// Every call to the notification server is answered on the event loop,
// never waited for.
//
// Threads: the event-loop thread only.
class DesktopToasts : public QObject
{
    Q_OBJECT
public:
    static constexpr int kToastFailed = -1;
    static constexpr int kToastExpired = -2;

    explicit DesktopToasts(QObject* parent = nullptr);
    ~DesktopToasts() override;

    // Hands the notice to the notification server; the answer comes later
    // through callback.
    void show(const AssistantNotice& notice, MetricCallback callback);
    // Closes every notification this run showed that is still open.
    void clear();
    // done(1) notifications on, done(0) the server holds them back, done(-1)
    // no server or no answer within timeoutMs; on context's thread, never
    // once context is gone.
    static void ReadEnabled(QObject* context, std::function<void(int)> done, int timeoutMs = kCallTimeoutMs);
    // How long a call to the notification server may wait for its answer.
    static constexpr int kCallTimeoutMs = 5000;
    void SetCallTimeoutMs(int ms) { m_callTimeoutMs = ms; }
    // The toast sound's player while a sound plays or was last played; none
    // before the first sound and after a stop.
    class QMediaPlayer* SoundPlayer() const { return m_player; }
    // The media cache (pictures in img/, sounds in audio/).
    static QString MediaFolder();
    // Opens an address with the desktop (http and https only).
    static bool OpenWebAddress(const QString& url);
    // An action's body with its signature of the user and the time.
    static QJsonObject SignedBody(QJsonObject body, const QString& userId, const QString& userType,
                                  qint64 timestamp, const QString& salt);

private slots:
    void OnActionInvoked(uint id, const QString& key);
    void OnClosed(uint id, uint reason);
    void OnReplied(uint id, const QString& text);

private:
    struct Shown
    {
        AssistantNotice notice;
        MetricCallback callback;
    };
    static QDBusMessage ServerCall(const QString& method);
    void OnReply(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done);
    // then(true) once the server answered its information and capabilities.
    void EnsureServer(std::function<void(bool)> then);
    static void OnCapabilities(QPointer<DesktopToasts> self, std::function<void(bool)> then);
    void ShowOnServer(const AssistantNotice& notice, MetricCallback callback);
    // The cache file of a media address: SHA-256 of the address and its suffix.
    static QString CachePath(const QString& url, const QString& sub, const QString& defaultSuffix);
    static bool IsInsideCache(const QString& path, const QString& sub);
    void Fetch(const QString& url, const QString& path, qint64 cap, std::function<void(bool)> done);
    void Display(const AssistantNotice& notice, MetricCallback callback);
    void PlaySound(const QString& path, bool loop, const QString& messageId);
    void StopSound();
    // The picture's path when it lies inside the media cache, else empty.
    static QString LocalPicture(const QString& source);
    void PostAction(const AssistantButton& button, const QJsonObject& body, const AssistantNotice& notice,
                    const MetricCallback& callback);

    QHash<uint, Shown> m_shown;
    bool m_connected = false;
    bool m_inlineReply = false;
    int m_callTimeoutMs = kCallTimeoutMs;
    int m_downloadTimeoutMs = 15000;
    class QMediaPlayer* m_player = nullptr;
    class QMediaPlaylist* m_playlist = nullptr;
    QNetworkAccessManager* m_network = nullptr;
};
