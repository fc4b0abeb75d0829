#pragma once

#include "signin/LoginAccountBaseTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// Account-and-password sign-in: one POST of the account and the password's
// digest, then the user record, the host list and the hand-over.
//
// Threads: GUI thread; the reply comes back through OnNetworkResponse.
class LoginAccountOldTask : public QObject, public LoginAccountBaseTask
{
    Q_OBJECT
public:
    explicit LoginAccountOldTask(QObject* parent = nullptr);

    void LoginQZAccount(const QString& user, const QString& password) override;
    void SetCurrentAreaCode(const QString& areaCode, const QString& pattern) override;

    QString AreaCode() const { return m_areaCode; }
    QStringList Hosts() const { return m_hosts; }

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnTryLogin();

private:
    bool CheckUserInfo(const QJsonObject& reply);

    QString m_tokenFilePath;
    QStringList m_hosts;
    QStringList m_hostDescriptions;
    QString m_userName;
    QString m_password;
    QString m_areaCode;
    QString m_pattern;
};
