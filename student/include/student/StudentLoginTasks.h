#pragma once

#include "student/LoginAccountBaseTask.h"
#include "student/QZStudentExport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

// The student client's sign-in by account and password or by mobile number
// and check code, on the student web service. A task reports only its
// failures (state 5 with a message on the bus); after a good reply it fills
// the signed-in user record, fetches the student's name and starts the
// signalling sign-in, whose outcome (7 or 6) the façade reports. Emitting a
// state is always the last thing a task does in a reply: the sign-in page
// deletes the task inside that emit.
//
// Threads: GUI thread; replies arrive queued on it.
class QZSTUDENT_API LoginAccountStudyCenterTask : public LoginAccountBaseTask
{
public:
    enum RequestId : unsigned long
    {
        kAccountLogin = 1,
        kUserInfo = 16,
        kSendCode = 508,
        kRegister = 509,
    };
    static constexpr int kTimeoutMs = 10000;

protected:
    // The common checks of every reply: false (message filled) when it
    // does not count.
    static bool CheckReply(const QByteArray& data, int res_code, const char* where, QJsonObject& reply,
                           QString& message);
    // The user information reply: true once the name is on the record.
    static bool ResponseUserInfo(const QJsonObject& reply, QString& message);
    static void RequestUserInfo(QObject* receiver);
    static void Post(const QString& path, const QMap<QString, QString>& params, unsigned long id,
                     QObject* receiver);
    static void Fail(const QString& message);
    static bool ParseUser(QJsonObject res);
};

class QZSTUDENT_API LoginAccountStudentTask : public QObject, public LoginAccountStudyCenterTask
{
    Q_OBJECT
public:
    explicit LoginAccountStudentTask(QObject* parent = nullptr);
    ~LoginAccountStudentTask() override;

    void LoginQZAccount(const QString& user, const QString& password) override;

    static LoginAccountBaseTask* CreateLoginAccountTask(QObject* parent);
    static void DeleteLoginAccountTask(LoginAccountBaseTask** task);

    QString UserName() const { return userName; }
    QString Password() const { return password; }

protected slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnTryLogin();

private:
    bool ResponseLoginInfo(const QJsonObject& reply, QString& message);

    QString userName;
    QString password;
};

class QZSTUDENT_API LoginPhoneNumberStudentTask : public QObject, public LoginAccountStudyCenterTask
{
    Q_OBJECT
public:
    explicit LoginPhoneNumberStudentTask(QObject* parent = nullptr);
    ~LoginPhoneNumberStudentTask() override;

    void LoginQZPhoneNumber(const QString& mobile, const QString& code) override;
    void LoginQZGetIdentifyingCode(const QString& mobile) override;

    static LoginAccountBaseTask* CreateLoginAccountTask(QObject* parent);
    static void DeleteLoginAccountTask(LoginAccountBaseTask** task);

protected slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
};

// The entries the main program resolves when it opens this library at run
// time: a task of the kind asked for (1 account, 2 phone) as a child of
// parent, with the QObject that owns it in *object; null for another kind.
enum StudentLoginTaskKind : int
{
    kStudentAccountTask = 1,
    kStudentPhoneTask = 2,
};
extern "C" QZSTUDENT_API LoginAccountBaseTask* CreateStudentLoginTask(int kind, QObject* parent,
                                                                      QObject** object);
