#pragma once

#include "signin/LoginAccountBaseTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

// The silent sign-in from the token file: read and decrypt it, fill the
// user record, ask the back-end whether the tokens still hold (912) and hand
// over to the signalling sign-in. Only a rejected token (20001, 20002)
// deletes the file; any other failure leaves it for the next start.
//
// Threads: GUI thread; the reply comes back through OnNetworkResponse.
class LoginTokenTask : public QObject, public LoginAccountBaseTask
{
    Q_OBJECT
public:
    explicit LoginTokenTask(QObject* parent = nullptr);

    bool ReadTokenAndVerify() override;

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    bool ReadAndDecryptTokenFile(QByteArray& out);
    bool CheckAndParseUserInfo(const QJsonObject& object);
    void VerifyTokenValidity();
    void OnVerifyTokenResponse(unsigned long requestId, int resCode, const QByteArray& data);

    QString m_tokenFilePath;
    // The file was there but damaged: the user is told why the saved
    // sign-in is not used.
    bool m_damaged = false;
    QJsonObject m_tokenJson;
    QString m_chatToken;
    QString m_ssoToken;
};
