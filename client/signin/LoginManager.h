#pragma once

#include "bus/LoginStates.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

class QTimer;
class LoginAccountBaseTask;
class LoginTokenTask;

// The process-wide object behind the sign-in page: holds the page's form
// values, refuses empty ones with a toast, drives the sign-in tasks (account,
// phone, saved token), runs the verification-code countdown, fetches the
// calling codes, follows the sign-in state on the bus and keeps the account
// history (acc.ini, area_code.ini).
//
// A sign-in runs from its start to the first bus state other than -1; its
// task is released then. The account sign-in is the main program's task
// where sign-in by region is supported, else the student library's; the
// phone sign-in is the student library's in the student client, else the
// main program's. The automatic start (token file, else a saved
// account with auto-login) happens at most once per process.
//
// Threads: GUI thread only: the page's calls, the countdown, the HTTP reply
// and the bus callback all arrive there.
class LoginManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool bAutoLogin READ bAutoLogin WRITE setBAutoLogin NOTIFY bAutoLoginChanged FINAL)
    Q_PROPERTY(QString strPassWord READ strPassWord WRITE setStrPassWord NOTIFY strPassWordChanged FINAL)
    Q_PROPERTY(QString strAreaCode READ strAreaCode WRITE setStrAreaCode NOTIFY strAreaCodeChanged FINAL)
    Q_PROPERTY(QString strAccount READ strAccount WRITE setStrAccount NOTIFY strAccountChanged FINAL)
    Q_PROPERTY(QString strVerificationCode READ strVerificationCode WRITE setStrVerificationCode NOTIFY
                   strVerificationCodeChanged FINAL)

public:
    // Sign-in kinds: how bus states are handled.
    enum SignInKind
    {
        kAccountSignIn = 0,
        kPhoneSignIn = 1,
        kTokenSignIn = 2,
    };
    static constexpr int kCountdownSeconds = 59;
    static constexpr int kCountdownTickMs = 1000;

    // The process-wide instance, made on first use; null once destroyed.
    static LoginManager* GetInstance();
    static void DestroyInstance();

    // Tests make their own; the program uses GetInstance.
    LoginManager();
    ~LoginManager() override;

    bool bAutoLogin() const { return m_bAutoLogin; }
    Q_INVOKABLE void setBAutoLogin(bool value);
    QString strPassWord() const { return m_strPassWord; }
    Q_INVOKABLE void setStrPassWord(const QString& value);
    QString strAreaCode() const { return m_strAreaCode; }
    Q_INVOKABLE void setStrAreaCode(const QString& value);
    QString strAccount() const { return m_strAccount; }
    Q_INVOKABLE void setStrAccount(const QString& value);
    QString strVerificationCode() const { return m_strVerificationCode; }
    Q_INVOKABLE void setStrVerificationCode(const QString& value);

    Q_INVOKABLE bool IsAbroad();
    Q_INVOKABLE QString getLang();
    Q_INVOKABLE bool bReverse();
    Q_INVOKABLE int getRole();
    Q_INVOKABLE void setRole(int iRole);
    Q_INVOKABLE void beforLogin();
    Q_INVOKABLE void afterLogin();
    void getPasswordByAccount(const QString& account, QString& password, bool& is_auto_close);
    Q_INVOKABLE QString getPasswordByAccount(const QString& account);
    Q_INVOKABLE void selectAccountItem(const QString& account);
    Q_INVOKABLE void updatePasswordByAccount(const QString& account);
    Q_INVOKABLE void startAccountLogin();
    Q_INVOKABLE void startPhoneLogin();
    Q_INVOKABLE void getPhoneVCode();
    Q_INVOKABLE void tryGetAreaCode();
    Q_INVOKABLE QString getFromIniAreaCode();
    Q_INVOKABLE void setIniAreaCode(const QString& code);
    Q_INVOKABLE void showUserAgreementProtectionPolicy();
    Q_INVOKABLE void showUserAgreement();
    Q_INVOKABLE bool b_click_login() { return m_signInPending; }
    Q_INVOKABLE void qmlCreateFinish();
    Q_INVOKABLE void setBAgreementStatus();
    Q_INVOKABLE void setVcodeButtonStatus(bool bEnable);
    Q_INVOKABLE bool bVerificationCode() { return m_bVerificationCode; }
    Q_INVOKABLE void setBVerificationCode(bool value) { m_bVerificationCode = value; }
    Q_INVOKABLE int getAgreeCheckBoxStatus();
    Q_INVOKABLE void setAgreeCheckBoxStatus(bool iSatus);

    // For the content host: subscribes (once) or unsubscribes the bus state.
    void connectLoginState(bool connect);
    // Ends a running sign-in without waiting for its result (page gone).
    void resetLoginState();

    // What tests and the page read back.
    int LastAccountSignInResult() const { return m_lastAccountResult; }
    int CountdownSeconds() const { return m_countdownSeconds; }
    bool AutomaticStartDone() const { return m_autoStartDone; }
    bool HasTask() const;
    QJsonObject AreaCodeData() const { return m_areaCodeData; }
    // The default calling code of a language type.
    static QString DefaultAreaCode(int langType);

signals:
    void bAutoLoginChanged();
    void strPassWordChanged();
    void strAreaCodeChanged();
    void strAccountChanged();
    void strVerificationCodeChanged();
    void sigAreaCodeData(QJsonObject obj);
    void sigUpdateAreaCodeBtnText(QString strText, bool bBtnEnable);
    void sigErrorText(QString strText);
    void sigChangeMouseShape(bool bHand);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnLoginStateChanged(QZLoginState eState, QString qs_notice);
    void OnShowNextTimer();

private:
    void Toast(const char* key);
    QString Digits(const QString& text) const;
    QString PatternOf(const QString& areaCode) const;
    void ReleaseAccountTask();
    void ReleasePhoneTask();
    void ReleaseTokenTask();
    LoginAccountBaseTask* AccountTask();
    LoginAccountBaseTask* PhoneTask();

    QString m_accIniPath;
    QString m_areaCodeIniPath;
    QJsonObject m_areaCodeData;
    bool m_bAutoLogin = false;
    QString m_strPassWord;
    QString m_strAccount;
    QString m_strAreaCode;
    QString m_strVerificationCode;
    // What the sign-in calls, and the object that owns it (deleted later).
    struct SignInTask
    {
        LoginAccountBaseTask* calls = nullptr;
        QObject* owner = nullptr;
    };
    SignInTask m_accountTask;
    SignInTask m_phoneTask;
    LoginTokenTask* m_tokenTask = nullptr;
    bool m_signInPending = false;
    int m_lastAccountResult = 0;
    bool m_bVerificationCode = false;
    QTimer* m_countdown = nullptr;
    int m_countdownSeconds = 0;
    bool m_agreementAccepted = false;
    // What the settings hold (-1: not read yet).
    int m_agreementStored = -1;
    bool m_autoStartDone = false;
    int m_signInKind = kAccountSignIn;
    bool m_subscribed = false;
};
