/*
 * Fetches the data behind the student's first page and turns each reply into a signal. A request
 * goes out with a task id, and OnNetworkResponse uses that id to choose the parser or, on a
 * transport error, the failure signal. The JSON parsers share ReadReply, which checks the common
 * envelope before the records are built. User info and class list are linked through the
 * provider's user record: the purchase state stored from the first decides how an empty list is
 * reported by the second.
 */
#include "student/StudentFirstPageTask.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "urls/StudentUrlManager.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QJsonArray>

namespace {

const int kSuccessCode = 10000;
const QString kWhere = QStringLiteral("StudentFirstPageTask::OnNetworkResponse");

void Log(const QString& text)
{
    QZ_LOG_FN(kWhere, LogLevel::Info, text);
}

// The key holds the user's id, so accounts sharing one ini file keep separate marks: for id 42 it
// is /ReceiveCard/42.
QString ReceiveCardKey(const IQZUser* user)
{
    return QStringLiteral("/ReceiveCard/%1").arg(user->GetUID());
}

} // namespace

StudentFirstPageTask::StudentFirstPageTask(QObject* parent) : QObject(parent)
{
    studentrecords::RegisterMetaTypes();
}

// The signing helper fills both the body and the final address, so neither may be used before that
// call. The task id and taskData come back unchanged in OnNetworkResponse, which has no other way
// to tell which request a reply belongs to.
void StudentFirstPageTask::Post(const QString& path, const QMap<QString, QString>& params,
                                unsigned long taskId, const QVariant& taskData)
{
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString body;
    QString url;
    urls->MakeSignParamUrl(params, body, urls->GetBaseUrl() + path, url);
    NetworkManager::GetInstance()->Post(url, body.toUtf8(), taskId, this, nullptr, kTimeoutMs, taskData);
}

void StudentFirstPageTask::RequestGlobalConf()
{
    Post(QStringLiteral("/Conf/getGlobalConf"), {}, kGlobalConf, QVariant());
}

void StudentFirstPageTask::RequestUserInfo()
{
    Post(QStringLiteral("/User/getUserInfo"), {}, kUserInfo, QVariant());
}

void StudentFirstPageTask::RequestClassList(int page)
{
    // The page number travels twice: as a parameter for the server and as task data for the reply.
    // The parser and the failure path take it from the task data, so both report the page that was
    // asked for.
    Post(QStringLiteral("/Lesson/lessonList"),
         {{QStringLiteral("page"), QString::number(page)},
          {QStringLiteral("size"), QString::number(kPageSize)}},
         kClassList, QVariant(page));
}

void StudentFirstPageTask::RequestStudentTaskConf()
{
    Post(QStringLiteral("/AfterClass/afterClassEntrance"), {}, kTaskConf, QVariant());
}

void StudentFirstPageTask::RequestStudentPicture(const QString& url)
{
    NetworkManager::GetInstance()->Get(url, kPicture, this, nullptr, kPictureTimeoutMs, QVariant());
}

void StudentFirstPageTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                             QVariant var_task_data)
{
    // A picture is raw image data, so it leaves before the result code and JSON checks. If the
    // bytes are empty or can't be decoded the pixmap stays null and is still emitted; a receiver
    // has to test for that.
    if (ul_task_id == kPicture) {
        QPixmap picture;
        picture.loadFromData(data);
        emit FinishedGetSudentPictureSignal(picture);
        return;
    }
    // Replies with a foreign id are dropped here. This is what lets the default branches below and
    // in Fail stand for the class list; a new request id must be added to this test and to both
    // switches.
    if (ul_task_id != kGlobalConf && ul_task_id != kUserInfo && ul_task_id != kClassList &&
        ul_task_id != kTaskConf) {
        return;
    }
    if (data.isEmpty() || res_code != 0) {
        const QString message =
            ul_task_id == kGlobalConf
                ? tr("#NETWORK_ERROR_REQUEST_IS_EMPTY")
                : QCoreApplication::translate("QObject", "#NETWORK_ERROR_REQUEST_IS_EMPTY");
        Log(data.isEmpty() ? QStringLiteral("NETWORK_ERROR_REQUEST_IS_EMPTY, res_code = %1").arg(res_code)
                           : QStringLiteral("res_code != 0, res_code = %1").arg(res_code));
        Fail(ul_task_id, message, var_task_data);
        return;
    }
    switch (ul_task_id) {
    case kGlobalConf:
        ParseGlobalConf(data);
        break;
    case kUserInfo:
        ParseUserInfo(data);
        break;
    case kTaskConf:
        ParseTaskUrlConf(data);
        break;
    default:
        ParseClassList(data, var_task_data.toInt());
        break;
    }
}

// Reports a failed request through the same signal as a successful one, with false and a null
// record or empty list, so a listener waiting for the answer is released either way.
void StudentFirstPageTask::Fail(unsigned long taskId, const QString& message, const QVariant& taskData)
{
    switch (taskId) {
    case kGlobalConf:
        emit FinishedGetGlobalConfSignal(false, message, {});
        break;
    case kUserInfo:
        emit FinishedGetUserInfoSignal(false, message, {});
        break;
    case kTaskConf:
        emit FinsisedGetStudentTaskInfoSignal(false, message, {});
        break;
    default:
        emit FinishedGetClassInfoSignal(false, message, {}, taskData.toInt());
        break;
    }
}

// Checks the envelope in order: a non-empty JSON object, code 10000, then a non-empty res object.
// The fallback text covers a body that can't be parsed, and msg is read before the code is judged
// so that a refusal can carry the server's own words. A reply with code 10000 and an empty res, or
// a res that is an array, still counts as failed.
bool StudentFirstPageTask::ReadReply(const QByteArray& data, QString& message, QJsonObject& res) const
{
    message = tr("#STUDENT_FIRST_PAGE_NETWORK_FAIL");
    QJsonObject reply;
    if (!JsonHelper::ParseJson(data, reply) || reply.isEmpty()) {
        Log(QStringLiteral("reply is no JSON object"));
        return false;
    }
    JsonHelper::GetValue(reply, QStringLiteral("msg"), message);
    int code = 0;
    if (!JsonHelper::GetValue(reply, QStringLiteral("code"), code) || code != kSuccessCode) {
        Log(QStringLiteral("code != 10000, code = %1").arg(code));
        return false;
    }
    res = reply.value(QStringLiteral("res")).toObject();
    if (res.isEmpty()) {
        Log(QStringLiteral("res node is empty"));
        return false;
    }
    return true;
}

void StudentFirstPageTask::ParseGlobalConf(const QByteArray& data)
{
    QString message;
    QJsonObject res;
    if (!ReadReply(data, message, res)) {
        emit FinishedGetGlobalConfSignal(false, message, {});
        return;
    }
    const QJsonObject index = res.value(QStringLiteral("index")).toObject();
    if (index.isEmpty()) {
        Log(QStringLiteral("index node is empty"));
        emit FinishedGetGlobalConfSignal(false, message, {});
        return;
    }
    emit FinishedGetGlobalConfSignal(true, message, studentrecords::ReadGlobalConf(index));
}

void StudentFirstPageTask::ParseUserInfo(const QByteArray& data)
{
    QString message;
    QJsonObject res;
    if (!ReadReply(data, message, res)) {
        emit FinishedGetUserInfoSignal(false, message, {});
        return;
    }
    QSharedPointer<StudentUserInfo> info = studentrecords::ReadUserInfo(res);
    QString isBuy;
    JsonHelper::GetValue(res, QStringLiteral("isBuy"), isBuy);
    // The provider's record is the façade's own, which it lends out const.
    if (auto* user = const_cast<IQZUser*>(DataProvider::GetInstance()->GetQZUser())) {
        // Just the exact text "buy" counts as a purchase. ParseClassList reads this flag later, so
        // a class list parsed before the user info is judged by the earlier value.
        user->SetIsBuy(isBuy == QLatin1String("buy"));
    }
    emit FinishedGetUserInfoSignal(true, message, info);
}

void StudentFirstPageTask::ParseTaskUrlConf(const QByteArray& data)
{
    QString message;
    QJsonObject res;
    if (!ReadReply(data, message, res)) {
        emit FinsisedGetStudentTaskInfoSignal(false, message, {});
        return;
    }
    emit FinsisedGetStudentTaskInfoSignal(true, message, studentrecords::ReadTaskUrlConf(res));
}

void StudentFirstPageTask::ParseClassList(const QByteArray& data, int page)
{
    QString message;
    QJsonObject res;
    if (!ReadReply(data, message, res)) {
        emit FinishedGetClassInfoSignal(false, message, {}, page);
        return;
    }
    StudentClassList list;
    for (const QJsonValue& element : res.value(QStringLiteral("list")).toArray()) {
        const QJsonObject lesson = element.toObject();
        // An element that is no JSON object converts to an empty one and is skipped, so the list
        // can be shorter than the array in the reply.
        if (lesson.isEmpty()) {
            continue;
        }
        list.append(studentrecords::ReadClassInfo(lesson));
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // For a user without a purchase the stored mark decides. While it is "0", an empty list asks
    // for the receive card, and a list with lessons sets the mark to "1"; from then on an empty
    // list is reported as an ordinary empty result.
    if (user != nullptr && !user->IsBuy()) {
        QString received;
        IniManager::GetConfigIniValue(ReceiveCardKey(user), QStringLiteral("0"), received);
        if (received == QLatin1String("0")) {
            if (list.isEmpty()) {
                emit NeedReceiveCardSignal();
                // No finished signal follows on this path, so a listener must take
                // NeedReceiveCardSignal as the end of the class list request.
                return;
            }
            IniManager::SetConfigIniValue(ReceiveCardKey(user), QStringLiteral("1"));
        }
    }
    emit FinishedGetClassInfoSignal(true, message, list, page);
}
