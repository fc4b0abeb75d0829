#include "student/StudentLoginTasks.h"

#include "bus/BroadcastSignalManager.h"
#include "bus/LoginStates.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "svc/SVCManager.h"
#include "urls/StudentUrlManager.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QJsonDocument>

namespace {

const int kSuccessCode = 10000;

QString Translated(const char* key)
{
    return QCoreApplication::translate("QObject", key);
}

const char kAccountWhere[] = "LoginAccountStudentTask::OnNetworkResponse";
const char kPhoneWhere[] = "LoginPhoneNumberStudentTask::OnNetworkResponse";

} // namespace

// --- shared steps ---

void LoginAccountStudyCenterTask::Post(const QString& path, const QMap<QString, QString>& params,
                                       unsigned long id, QObject* receiver)
{
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString url;
    urls->MakeSignUrl(urls->GetBaseUrl() + path, params, url);
    NetworkManager::GetInstance()->Post(url, QByteArray(), id, receiver, nullptr, kTimeoutMs, QVariant());
}

void LoginAccountStudyCenterTask::RequestUserInfo(QObject* receiver)
{
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString body;
    QString url;
    urls->MakeSignParamUrl({}, body, urls->GetBaseUrl() + QStringLiteral("/User/getUserInfo"), url);
    NetworkManager::GetInstance()->Post(url, body.toUtf8(), kUserInfo, receiver, nullptr, kTimeoutMs,
                                        QVariant());
}

void LoginAccountStudyCenterTask::Fail(const QString& message)
{
    emit BroadcastSignalManager::GetInstance()->signal_IServiceLoginCallback_OnLoginStateChanged(
        QZ_LOGIN_WEB_FAILED, message);
}

bool LoginAccountStudyCenterTask::CheckReply(const QByteArray& data, int res_code, const char* where,
                                             QJsonObject& reply, QString& message)
{
    message.clear();
    if (data.isEmpty()) {
        message = Translated("#NETWORK_ERROR_REQUEST_IS_EMPTY");
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                  QStringLiteral("NETWORK_ERROR_REQUEST_IS_EMPTY, res_code = %1").arg(res_code));
        return false;
    }
    if (res_code != 0) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                  QStringLiteral("GetIdentifyingCode res_code = %1").arg(res_code));
        message = Translated("qz_login_load_tips_error_wifi");
        return false;
    }
    // Sign-in replies carry the chat token: logged masked.
    const QString logged = RequestLogRedactor::Redact(QString::fromUtf8(data));
    if (!JsonHelper::ParseJson(data, reply) || reply.isEmpty()) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                  QStringLiteral("GetIdentifyingCode ReadJson json = %1").arg(logged));
        message = Translated("Sorry,data error.");
        return false;
    }
    JsonHelper::GetValue(reply, QStringLiteral("msg"), message);
    int code = 0;
    JsonHelper::GetValue(reply, QStringLiteral("code"), code);
    if (code != kSuccessCode) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("code != 10000, json=%1").arg(logged));
        if (message.isEmpty()) {
            message = Translated("Sorry,data error.");
        }
        return false;
    }
    return true;
}

bool LoginAccountStudyCenterTask::ParseUser(QJsonObject res)
{
    IQZUser* record = SVCManager::GetInstance()->GetEditableQZUser();
    return record != nullptr && record->ParseUserInfo(res);
}

bool LoginAccountStudyCenterTask::ResponseUserInfo(const QJsonObject& reply, QString& message)
{
    if (!JsonHelper::GetValue(reply, QStringLiteral("msg"), message) || message.isEmpty()) {
        message = Translated("#STUDENT_FIRST_PAGE_NETWORK_FAIL");
    }
    const QJsonObject res = reply.value(QStringLiteral("res")).toObject();
    if (res.isEmpty()) {
        return false;
    }
    QString name;
    if (!JsonHelper::GetValue(res, QStringLiteral("name"), name)) {
        return false;
    }
    if (IQZUser* record = SVCManager::GetInstance()->GetEditableQZUser()) {
        record->SetNickName(name);
    }
    return true;
}

// --- account and password ---

LoginAccountStudentTask::LoginAccountStudentTask(QObject* parent) : QObject(parent) {}

LoginAccountStudentTask::~LoginAccountStudentTask() = default;

LoginAccountBaseTask* LoginAccountStudentTask::CreateLoginAccountTask(QObject* parent)
{
    return new (std::nothrow) LoginAccountStudentTask(parent);
}

void LoginAccountStudentTask::DeleteLoginAccountTask(LoginAccountBaseTask** task)
{
    if (task == nullptr || *task == nullptr) {
        return;
    }
    delete *task;
    *task = nullptr;
}

void LoginAccountStudentTask::LoginQZAccount(const QString& user, const QString& pass)
{
    Post(QStringLiteral("/Login/usernameLogin"),
         {{QStringLiteral("username"), user}, {QStringLiteral("password"), pass}}, kAccountLogin, this);
    userName = user;
    password = pass;
}

void LoginAccountStudentTask::OnTryLogin()
{
    LoginQZAccount(userName, password);
}

bool LoginAccountStudentTask::ResponseLoginInfo(const QJsonObject& reply, QString& message)
{
    QString logId;
    JsonHelper::GetValue(reply, QStringLiteral("logId"), logId);
    RealLogModel::GetInstance()->SetLogId(logId);
    QJsonObject res = reply.value(QStringLiteral("res")).toObject();
    if (res.isEmpty()) {
        if (message.isEmpty()) {
            message = Translated("Sorry,data error, res is empty.");
        }
        return false;
    }
    res.insert(QStringLiteral("loginName"), userName);
    res.insert(QStringLiteral("pwdToken"), password);
    if (ParseUser(res)) {
        return true;
    }
    if (message.isEmpty()) {
        message = Translated("Sorry,data error.res is empty.");
    }
    return false;
}

void LoginAccountStudentTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                                QVariant /*var_task_data*/)
{
    QJsonObject reply;
    QString message;
    if (!CheckReply(data, res_code, kAccountWhere, reply, message)) {
        Fail(message);
        return;
    }
    if (ul_task_id == kAccountLogin) {
        if (!ResponseLoginInfo(reply, message)) {
            Fail(message);
            return;
        }
        RequestUserInfo(this);
        return;
    }
    if (ul_task_id == kUserInfo) {
        if (!ResponseUserInfo(reply, message)) {
            Fail(message);
            return;
        }
        SVCManager::GetInstance()->LoginQZServer(false);
    }
}

// --- mobile number and check code ---

LoginPhoneNumberStudentTask::LoginPhoneNumberStudentTask(QObject* parent) : QObject(parent) {}

LoginPhoneNumberStudentTask::~LoginPhoneNumberStudentTask() = default;

LoginAccountBaseTask* LoginPhoneNumberStudentTask::CreateLoginAccountTask(QObject* parent)
{
    return new (std::nothrow) LoginPhoneNumberStudentTask(parent);
}

void LoginPhoneNumberStudentTask::DeleteLoginAccountTask(LoginAccountBaseTask** task)
{
    LoginAccountStudentTask::DeleteLoginAccountTask(task);
}

void LoginPhoneNumberStudentTask::LoginQZGetIdentifyingCode(const QString& mobile)
{
    Post(QStringLiteral("/Login/sendCode"), {{QStringLiteral("mobile"), mobile}}, kSendCode, this);
}

void LoginPhoneNumberStudentTask::LoginQZPhoneNumber(const QString& mobile, const QString& code)
{
    Post(QStringLiteral("/Login/register"),
         {{QStringLiteral("mobile"), mobile}, {QStringLiteral("checkCode"), code}}, kRegister, this);
}

void LoginPhoneNumberStudentTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                                    QVariant /*var_task_data*/)
{
    QJsonObject reply;
    QString message;
    if (!CheckReply(data, res_code, kPhoneWhere, reply, message)) {
        Fail(message);
        return;
    }
    if (ul_task_id == kUserInfo) {
        if (!ResponseUserInfo(reply, message)) {
            Fail(message);
            return;
        }
        SVCManager::GetInstance()->LoginQZServer(false);
        return;
    }
    if (ul_task_id != kSendCode && ul_task_id != kRegister) {
        return;
    }
    if (ul_task_id == kRegister) {
        QString logId;
        JsonHelper::GetValue(reply, QStringLiteral("logId"), logId);
        RealLogModel::GetInstance()->SetLogId(logId);
    }
    const QJsonObject res = reply.value(QStringLiteral("res")).toObject();
    if (res.isEmpty()) {
        Fail(Translated("Sorry,data error,res is empty."));
        return;
    }
    if (ul_task_id == kSendCode) {
        return;
    }
    if (!ParseUser(res)) {
        Fail(Translated("Sorry,data error.res is empty."));
        return;
    }
    RequestUserInfo(this);
}

LoginAccountBaseTask* CreateStudentLoginTask(int kind, QObject* parent, QObject** object)
{
    LoginAccountBaseTask* task = nullptr;
    QObject* owner = nullptr;
    if (kind == kStudentAccountTask) {
        auto* account = new (std::nothrow) LoginAccountStudentTask(parent);
        task = account;
        owner = account;
    } else if (kind == kStudentPhoneTask) {
        auto* phone = new (std::nothrow) LoginPhoneNumberStudentTask(parent);
        task = phone;
        owner = phone;
    }
    if (object != nullptr) {
        *object = owner;
    }
    return task;
}
