#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <mutex>

// A desktop notification server for tests: records what it was asked to
// show, lists the capabilities it is given, answers whether it holds
// notifications back (Inhibited). May serve from a thread of its own: the
// lists are read through Snapshot and Closed.
class NotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
    Q_PROPERTY(bool Inhibited READ inhibited)
public:
    struct Shown
    {
        uint id;
        QString app;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    bool inhibited() const { return inhibit; }
    QList<Shown> Snapshot() const
    {
        std::lock_guard lock(m_lock);
        return OwnCopy(shown);
    }
    QList<uint> Closed() const
    {
        std::lock_guard lock(m_lock);
        return OwnCopy(closed);
    }
    QList<Shown> shown;
    QList<uint> closed;
    QStringList capabilities{"actions", "body"};
    bool inhibit = false;
    bool failNotify = false;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        std::lock_guard lock(m_lock);
        if (failNotify) {
            sendErrorReply(QDBusError::Failed, "refused");
            return 0;
        }
        const uint id = static_cast<uint>(shown.size() + 1);
        shown.append({id, app, summary, body, actions, hints, timeout});
        return id;
    }
    QStringList GetCapabilities() { return capabilities; }
    QString GetServerInformation(QString& vendor, QString& version, QString& spec)
    {
        vendor = "test";
        version = "1";
        spec = "1.2";
        return "test-notifications";
    }
    void CloseNotification(uint id)
    {
        std::lock_guard lock(m_lock);
        closed.append(id);
    }

private:
    // A list of its own for the reader: a copy sharing the server's block
    // would be let go of on the reader's thread, then the block moved by the
    // serving thread's next append inside Qt, ordered only by Qt's count,
    // which the thread checker does not see.
    template <typename T> static QList<T> OwnCopy(const QList<T>& list)
    {
        QList<T> copy;
        copy.reserve(list.size());
        for (const T& item : list) {
            copy.append(item);
        }
        return copy;
    }

    mutable std::mutex m_lock;
};
