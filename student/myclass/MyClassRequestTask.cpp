/*
 * Turns page numbers into signed list requests and the JSON replies into classes and course types.
 * RequestMyClassInfo sends the generation and page along with the request, and OnNetworkResponse
 * reads them back to decide whether ResponseMyClassInfo may parse the body. An accepted reply,
 * good or bad, moves m_pageCount and emits both signals, while a dropped one does neither.
 */
#include "MyClassRequestTask.h"

#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "urls/StudentUrlManager.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Lines are logged under the name of ResponseMyClassInfo, including the one OnNetworkResponse
// writes for a dropped reply.
void Log(const QString& text)
{
    QZ_LOG_FN(QStringLiteral("MyClassRequestTask::ResponseMyClassInfo"), LogLevel::Info,
              QStringLiteral("[Info] %1").arg(text));
}

} // namespace

MyClassRequestTask::MyClassRequestTask(QObject* parent) : QObject(parent)
{
    studentrecords::RegisterMetaTypes();
    qRegisterMetaType<LessonTypeList>("LessonTypeList");
}

void MyClassRequestTask::RequestMyClassInfo(int page)
{
    // Zero and negative pages count as page 1. If page 2 was sent under generation 3 and page 1 is
    // then requested, the counter becomes 4 and the late reply carrying 3 is dropped. Later pages
    // leave the counter alone.
    if (page <= 1) {
        page = 1;
        m_pageCount = 0;
        ++m_generation;
    }
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString url;
    urls->MakeSignUrl(urls->GetBaseUrl() + QStringLiteral("/Lesson/myLessonList"),
                      {{QStringLiteral("page"), QString::number(page)},
                       {QStringLiteral("size"), QString::number(kPageSize)}},
                      url);
    NetworkManager::GetInstance()->Get(url, kTaskId, this, nullptr, kTimeoutMs,
                                       QVariantList{m_generation, page});
}

void MyClassRequestTask::OnNetworkResponse(unsigned long ul_task_id, int /*res_code*/, QByteArray data,
                                           QVariant var_task_data)
{
    if (ul_task_id != kTaskId) {
        return;
    }
    const QVariantList sent = var_task_data.toList();
    // Without an attached list the generation reads as 0 and the page as 1, which passes the check
    // below only until the first request for page 1 has raised the counter.
    const int generation = sent.value(0).toInt();
    const int page = qMax(1, sent.value(1).toInt());
    if (generation != m_generation) {
        Log(QStringLiteral("reply to page %1 of an earlier load dropped").arg(page));
        return;
    }
    ResponseMyClassInfo(data, page);
}

void MyClassRequestTask::ResponseMyClassInfo(const QByteArray& body, int requestedPage)
{
    QString message = tr("#MYCLASS_HISTORY_GET_FAIL");
    // Captures message by reference, so it emits the text that stands when it is called, not the
    // one set above.
    auto fail = [&]() {
        // The last page known to hold classes stays the base of the next
        // request, so a failed page is asked for again.
        m_pageCount = requestedPage - 1;
        emit FinishedGetMyClassInfoSignal(false, message, {}, m_pageCount);
        emit FinishedGetLessonTypeSignal(false, message, {});
    };
    if (body.isEmpty()) {
        message = QCoreApplication::translate("QObject", "#NETWORK_ERROR_REQUEST_IS_EMPTY");
        Log(QStringLiteral("NETWORK_ERROR_REQUEST_IS_EMPTY"));
        fail();
        return;
    }
    QJsonObject reply;
    if (!JsonHelper::ParseJson(body, reply) || reply.isEmpty()) {
        Log(QStringLiteral("reply is no JSON object"));
        fail();
        return;
    }
    // Read before the code is checked, so that a refused request can report the server's own text.
    JsonHelper::GetValue(reply, QStringLiteral("msg"), message);
    int code = 0;
    if (!JsonHelper::GetValue(reply, QStringLiteral("code"), code) || code != 10000) {
        Log(QStringLiteral("code != 10000, code = %1").arg(code));
        fail();
        return;
    }
    const QJsonObject res = reply.value(QStringLiteral("res")).toObject();
    // An empty res is a failure, but a res with an empty list is a success without classes.
    if (res.isEmpty()) {
        Log(QStringLiteral("res node is empty"));
        fail();
        return;
    }
    const QJsonArray list = res.value(QStringLiteral("list")).toArray();
    // Counts the raw elements, before empty ones are skipped below. Page 3 with entries gives 3;
    // page 3 without any gives 2.
    m_pageCount = list.isEmpty() ? requestedPage - 1 : requestedPage;
    StudentClassList classes;
    for (const QJsonValue& element : list) {
        const QJsonObject lesson = element.toObject();
        if (lesson.isEmpty()) {
            continue;
        }
        classes.append(studentrecords::ReadClassInfo(lesson));
    }
    LessonTypeList types;
    for (const QJsonValue& element : res.value(QStringLiteral("lessonTypeList")).toArray()) {
        const QJsonObject object = element.toObject();
        if (object.isEmpty()) {
            continue;
        }
        LessonType type;
        JsonHelper::GetValue(object, QStringLiteral("type"), type.type);
        JsonHelper::GetValue(object, QStringLiteral("name"), type.name);
        types.append(type);
    }
    emit FinishedGetMyClassInfoSignal(true, message, classes, m_pageCount);
    emit FinishedGetLessonTypeSignal(true, message, types);
}
