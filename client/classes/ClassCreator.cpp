/*
 * Makes a course record from JSON and hands it on through one signal. CreateQZCourse picks the
 * source, parses it and fills a record; if the user is neither the teacher nor the student of a
 * style 0 course, that record is dropped and the back-end is asked instead, and OnNetworkResponse
 * builds a new one from the reply. Both paths end in FinishedCreateQZCourse, where a null course
 * stands for failure. Without a request the signal goes out before CreateQZCourse returns, so
 * receivers must be connected before the call.
 */
#include "classes/ClassCreator.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "feature_switches/QZVaultorConfig.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "utils/Tools.h"

#include <QFile>
#include <QJsonDocument>

namespace {

constexpr int kCreateCourseEvent = 64;

// A non-empty JSON object, or an empty one.
QJsonObject ParseObject(const QByteArray& text)
{
    // Broken text, an array such as [1] and a plain {} all come out as an empty object, so callers
    // need one test, isEmpty(), for failure.
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    return document.object();
}

} // namespace

ClassCreator::ClassCreator(int classIndex, const QString& json, QObject* parent)
    : QObject(parent), m_classIndex(classIndex), m_json(json)
{
}

void ClassCreator::CreateQZCourse()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("[enter class]begin create qzcourse"));
    QJsonObject object;
    QString path;
    // An existing test file takes the place of m_json. If it cannot be opened or parsed the
    // creation fails; it does not fall back to m_json.
    if (GetLocalCourseJsonPath(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            object = ParseObject(file.readAll());
        }
        if (object.isEmpty()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("create course, read json file[%1] fail").arg(path));
            FinishedCreateQZCourse({});
            return;
        }
        QZ_LOG(LogLevel::Plain, QStringLiteral("create course, read json file[%1] succeed").arg(path));
    } else {
        object = ParseObject(m_json.toUtf8());
        if (object.isEmpty()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("create course, read json value [%1] fail").arg(m_json));
            FinishedCreateQZCourse({});
            return;
        }
        QZ_LOG(LogLevel::Info, QStringLiteral("create course, read json value succeed"));
    }

    QSharedPointer<IQZCourse> course = CreateQZCourseByJson(object);
    if (course.isNull()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("CreateQZCourseByJson fail"));
        FinishedCreateQZCourse({});
        return;
    }
    if (IsThirdPartyUsers(course.data())) {
        QZ_LOG(LogLevel::Info, QStringLiteral("IsThirdPartyUsers start request http for get qzcourse info"));
        RequestHttpForQZCourse(course->GetId(), course->GetCourseStyle(), static_cast<ECourseSubType>(-1));
        // No report yet: the reply, good or bad, brings it through OnNetworkResponse. The course
        // parsed here is released on return.
        return;
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // The log entries need the user's id. Without a user they are left out, and the course is
    // still reported.
    if (user != nullptr) {
        QZVaultorConfig::instance().addPostKeyAndValue(QStringLiteral("course_type"),
                                                       static_cast<int>(course->GetCourseStyle()));
        QZVaultorConfig::instance().addPostKeyAndValue(QStringLiteral("cid"),
                                                       QString::number(course->GetId()));
        SVCManager::GetInstance()->InsertLog(kCreateCourseEvent, 0, user->GetUID(), 0, course->GetId(),
                                             course->GetCourseStyle(), 0, 0, m_json);
    }
    FinishedCreateQZCourse(course);
}

bool ClassCreator::GetLocalCourseJsonPath(QString& path) const
{
    QString value;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/LocalCourseJson"), QString(), value);
    // path is written on success alone, so the caller's string stays untouched when no file is
    // named or the named one does not exist.
    if (value.isEmpty() || !Tools::IsExist(value)) {
        return false;
    }
    path = value;
    return true;
}

QSharedPointer<IQZCourse> ClassCreator::CreateQZCourseByJson(const QJsonObject& json)
{
    QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->CreateNewCourse();
    // A record that could not take in the JSON is dropped here, so callers get either a parsed
    // course or null.
    if (course.isNull() || !course->ParseEnterClassJson(json)) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("create course, Initialize fail, json=[%1]")
                   .arg(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))));
        return {};
    }
    return course;
}

bool ClassCreator::IsThirdPartyUsers(const IQZCourse* course) const
{
    // The two member ids are compared for style 0 alone; a course of another style is built from
    // the JSON in hand.
    if (course == nullptr || course->GetCourseStyle() != 0) {
        return false;
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return false;
    }
    // With teacher 7 and student 9, user 7 or 9 fails one of the comparisons and is a member; user
    // 5 passes both and is a third party.
    return user->GetUID() != course->GetInt64Value(COURSE_KEY_TEACHER_UID) &&
           user->GetUID() != course->GetInt64Value(COURSE_KEY_STUDENT_UID);
}

void ClassCreator::RequestHttpForQZCourse(quint64 classId, ECourseStyle style, ECourseSubType subType)
{
    QString url;
    QZUrlManager::GetInstance()->GetQueryClassInfoJsonURL(classId, style, subType,
                                                          DataProvider::GetInstance()->GetQZUser(), url);
    // Without an address no request goes out and no reply would come, so the failure has to be
    // reported here.
    if (url.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("RequestHttpForQZCourse() res_code = %1").arg(-1));
        FinishedCreateQZCourse({});
        return;
    }
    NetworkManager::GetInstance()->Get(url, kClassInfoRequestId, this, nullptr, kClassInfoTimeoutMs,
                                       QVariant());
}

ClassCreator::ClassInfoReply ClassCreator::ReadClassInfoReply(const QString& function, unsigned long taskId,
                                                              int resCode, const QByteArray& data,
                                                              QJsonObject& object)
{
    QZ_LOG_FN(function, LogLevel::Plain,
              QStringLiteral("(ul_task_id=%1, res_code=%2, data=%3")
                  .arg(taskId)
                  .arg(resCode)
                  .arg(QString::fromUtf8(data)));
    // Checked before the result code, so the failure of some other request does not end this
    // creation. object is left as it was.
    if (taskId != kClassInfoRequestId) {
        return ClassInfoReply::OtherRequest;
    }
    if (resCode != 0) {
        QZ_LOG_FN(function, LogLevel::Plain,
                  QStringLiteral("RequestHttpForQZCourse() res_code = %1").arg(resCode));
        return ClassInfoReply::Failed;
    }
    object = ParseObject(data);
    if (object.isEmpty()) {
        QZ_LOG_FN(function, LogLevel::Plain,
                  QStringLiteral("create course, read json value [%1] fail").arg(QString::fromUtf8(data)));
        return ClassInfoReply::Failed;
    }
    QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("create course, read json value succeed"));
    // The reply {"code":0,"res":{"data":{"id":5}}} becomes {"id":5}. A reply lacking either key is
    // taken as the class information itself.
    if (object.contains(QStringLiteral("res")) && object.contains(QStringLiteral("code"))) {
        object = object.value(QStringLiteral("res")).toObject().value(QStringLiteral("data")).toObject();
    }
    return ClassInfoReply::Ok;
}

void ClassCreator::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                     QVariant /*var_task_data*/)
{
    QJsonObject object;
    switch (ReadClassInfoReply(QStringLiteral("ClassCreator::OnNetworkResponse"), ul_task_id, res_code, data,
                               object)) {
    case ClassInfoReply::OtherRequest:
        return;
    case ClassInfoReply::Failed:
        // Every way out reports, so the class manager's creation never
        // stays set after a failed lookup.
        FinishedCreateQZCourse({});
        return;
    case ClassInfoReply::Ok:
        break;
    }
    // The membership test is not repeated for the reply, so one creation makes at most one
    // request.
    QSharedPointer<IQZCourse> course = CreateQZCourseByJson(object);
    if (course.isNull()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("CreateQZCourseByJson fail"));
    }
    FinishedCreateQZCourse(course);
}

void ClassCreator::FinishedCreateQZCourse(QSharedPointer<IQZCourse> course)
{
    // deleteLater leaves the object alive until the event loop runs again, so a late second call
    // can still arrive; the flag keeps it from reporting twice.
    if (m_finished) {
        return;
    }
    m_finished = true;
    QZ_LOG(LogLevel::Info, QStringLiteral("[enter class]finish create qzcourse"));
    emit FinishedCreateQZCourseSignal(m_classIndex, course);
    deleteLater();
}
