#pragma once

#include "signin/LoginAccountBaseTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// Phone-number sign-in and the verification-code request. Both start with
// an access ticket (503 for a code, 505 for a sign-in); a code request then
// asks for the message (504), a sign-in goes through register-and-login
// (506) and stLogin (502), stores the tokens in the token file, remembers
// the area code and hands over to the signalling sign-in.
//
// Threads: GUI thread; replies come back through OnNetworkResponse.
class LoginPhoneNumberTask : public QObject, public LoginAccountBaseTask
{
    Q_OBJECT
public:
    explicit LoginPhoneNumberTask(QObject* parent = nullptr);

    void LoginQZPhoneNumber(const QString& mobile, const QString& code) override;
    void LoginQZGetIdentifyingCode(const QString& mobile) override;
    void SetCurrentAreaCode(const QString& areaCode, const QString& pattern) override;

    QString AreaCode() const { return m_areaCode; }

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    void RequestTicket(unsigned long requestId);
    void PostSplit(const QString& url, unsigned long requestId);
    void SendStLogin();
    void onGetTikNetworkResponse(unsigned long requestId, int resCode, const QByteArray& data);
    void onGetMessageNetworkResponse(int resCode, const QByteArray& data);
    void onGetRegAndLoginNetworkResponse(int resCode, const QByteArray& data);
    void OnLogin(int resCode, const QByteArray& data);
    bool CheckUserInfo(const QJsonObject& reply);
    QVector<QString> Headers() const;

    QString m_tokenFilePath;
    QStringList m_hosts;
    QStringList m_hostDescriptions;
    QString m_mobile;
    QString m_ticket;
    QString m_code;
    QString m_sid;
    QString m_uid;
    QString m_group;
    QString m_ug;
    QString m_st;
    QString m_sign;
    QString m_expiresTime;
    QString m_refreshToken;
    QString m_counter;
    QString m_areaCode;
    QString m_referer;
};
