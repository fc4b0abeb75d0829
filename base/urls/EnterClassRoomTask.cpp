/*
 * Asks the server for the details of entering one class and passes the result on as a course.
 * StartRequestEnterClass builds a signed address and posts it, OnNetworkResponse takes the reply,
 * and ParseReply turns it into an IQZCourse or an empty pointer. An object serves one request and
 * then deletes itself through deleteLater, so a caller must not reuse it. Unusable input is
 * signalled before the start call returns, so the signal has to be connected before the start.
 */
#include "urls/EnterClassRoomTask.h"

#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "urls/StudentUrlManager.h"

#include "json/JsonHelper.h"
#include <QJsonDocument>

namespace {

const int kSuccessCode = 10000;
// The reply's lines keep the name of the slot that received it.
const QString kReplyFunction = QStringLiteral("EnterClassRoomTask::OnNetworkResponse");

} // namespace

EnterClassRoomTask::EnterClassRoomTask(QObject* parent) : QObject(parent) {}

QString EnterClassRoomTask::MakeRequestUrl(qint64 appointId, long courseType, qint64 startTime) const
{
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString url;
    urls->MakeSignUrl(urls->GetBaseUrl() + QStringLiteral("/Lesson/getEnterClassDetail"),
                      {{QStringLiteral("appointId"), QString::number(appointId)},
                       {QStringLiteral("courseType"), QString::number(courseType)},
                       {QStringLiteral("startTime"), QString::number(startTime)}},
                      url);
    return url;
}

void EnterClassRoomTask::StartRequestEnterClass(qint64 appointId, long courseType, qint64 startTime)
{
    const QString url = MakeRequestUrl(appointId, courseType, startTime);
    // The HTTP client drops an address it cannot send without any reply; the
    // task would then wait for its parent forever.
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) {
        QZ_LOG(LogLevel::Info, QStringLiteral("enter class url is not usable: [%1]").arg(url));
        // The caller's loading layer waits for this one signal.
        emit SignalFinishedRequestEnterClass(QSharedPointer<IQZCourse>());
        // Deferred to the event loop, because this method and the slots of the signal just sent
        // may still be using the object.
        deleteLater();
        return;
    }
    // The id goes out with the request so that OnNetworkResponse can compare it with the one that
    // comes back.
    NetworkManager::GetInstance()->Post(url, QByteArray(), kRequestId, this, nullptr, kTimeoutMs, QVariant());
}

void EnterClassRoomTask::StartRequestEnterClass(QSharedPointer<StudentClassInfo> info)
{
    if (info.isNull()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no class info"));
        emit SignalFinishedRequestEnterClass(QSharedPointer<IQZCourse>());
        deleteLater();
        return;
    }
    StartRequestEnterClass(info->appointId, info->courseType, info->startTime);
}

void EnterClassRoomTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                           QVariant /*var_task_data*/)
{
    if (ul_task_id != kRequestId) {
        deleteLater();
        return;
    }
    // Whatever the reply, the task ends with exactly one signal: the caller
    // holds a loading layer up until it hears, and a failure is an empty
    // course.
    QSharedPointer<IQZCourse> course = ParseReply(res_code, data);
    emit SignalFinishedRequestEnterClass(course);
    deleteLater();
}

QSharedPointer<IQZCourse> EnterClassRoomTask::ParseReply(int res_code, const QByteArray& data) const
{
    // Checked before res_code, so a failed request without a body is logged as empty, with its
    // res_code in the same line.
    if (data.isEmpty()) {
        QZ_LOG_FN(kReplyFunction, LogLevel::Plain,
                  QStringLiteral("NETWORK_ERROR_REQUEST_IS_EMPTY, res_code = %1").arg(res_code));
        return {};
    }
    // Two results must both be good: res_code comes with the callback and code from the body. A
    // res_code of 0 with a code of 10001 passes here and fails further down.
    if (res_code != 0) {
        QZ_LOG_FN(kReplyFunction, LogLevel::Plain,
                  QStringLiteral("OnloginJson() res_code = %1").arg(res_code));
        return {};
    }
    // Enter-class replies carry tokens: logged masked.
    const QString text = RequestLogRedactor::Redact(QString::fromUtf8(data));
    QJsonObject reply;
    if (!JsonHelper::ParseJson(data, reply)) {
        QZ_LOG_FN(kReplyFunction, LogLevel::Plain, QStringLiteral(" ReadJson json = %1").arg(text));
        return {};
    }
    QString message;
    JsonHelper::GetValue(reply, QStringLiteral("msg"), message);
    // Starts at 0, which is not kSuccessCode, so a reply from which no code is read ends as a
    // failure.
    qint32 code = 0;
    JsonHelper::GetValue(reply, QStringLiteral("code"), code);
    if (code != kSuccessCode) {
        QZ_LOG_FN(kReplyFunction, LogLevel::Plain, QStringLiteral("code != 10000, json=%1").arg(text));
        return {};
    }
    const QJsonValue res = reply.value(QStringLiteral("res"));
    if (!res.isObject()) {
        QZ_LOG_FN(kReplyFunction, LogLevel::Plain, QStringLiteral("res node is empty, json=%1").arg(text));
        return {};
    }
    QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->CreateNewCourse();
    if (!course->ParseEnterClassJson(res.toObject())) {
        QZ_LOG_FN(kReplyFunction, LogLevel::Plain,
                  QStringLiteral("create course, Initialize fail, json=[%1]")
                      .arg(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))));
        // A half-filled course must not reach the caller, who takes a non-empty pointer for
        // success.
        course.reset();
    }
    return course;
}
