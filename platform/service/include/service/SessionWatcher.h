#pragma once

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

// Hears logind on the system bus (DBUS_SYSTEM_BUS_ADDRESS is honoured): a
// new session of this uid (Manager.SessionNew) or the unlock of one
// (Session.Unlock) raises sessionLogon.
class SessionWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SessionWatcher(QObject* parent = nullptr);
    // False when there is no system bus; the reason then.
    bool Start(QString* error);

signals:
    void sessionLogon();

private slots:
    void OnSessionNew(const QString& id, const QDBusObjectPath& path);
    void OnUnlock(const QDBusMessage& message);

private:
    bool IsOwnSession(const QString& path) const;
};
