/*
 * Turns a course message into a new entry into the open class. OnCourseSubscribeMsg sifts by
 * message type, user role and open room; Restart then reads the course id from the JSON, compares
 * it with the current course, fetches the class details over HTTP and hands the reply to the
 * course service. A check that fails ends the run before the service is called, so the class stays
 * as it was.
 */
#include "mainframe/TeacherChangeRestart.h"

#include "classes/ServiceCourseMgr.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "mainframe/MainFrameParts.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "urls/QZUrlManager.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kTeacherChangeMessage = 13;
constexpr int kTeacherChangeReason = 104;
constexpr int kTeacherChangeTimeoutMs = 30000;

} // namespace

TeacherChangeRestart::TeacherChangeRestart(ContentStackBase* content, IServiceCourseMgr* courseService,
                                           QObject* parent)
    : QObject(parent), m_courseService(courseService)
{
    // A null content stack leaves the object usable but unconnected: it then acts only when the
    // slot is called directly.
    if (content != nullptr) {
        connect(content, &ContentStackBase::emitOnCourseSubscribeMsg, this,
                &TeacherChangeRestart::OnCourseSubscribeMsg);
    }
}

void TeacherChangeRestart::OnCourseSubscribeMsg(int type, QString json)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // The null test on the user has to stand before the role tests, which call through the
    // pointer. An existing room widget is what counts as an open class here; which class it is
    // gets checked in Restart.
    if (type != kTeacherChangeMessage || user == nullptr ||
        (user->GetRoleStyle() != roles::kStudent && user->GetRoleStyle() != roles::kConsultant) ||
        DataProvider::GetInstance()->GetRoomWidget() == nullptr) {
        return;
    }
    Restart(json);
}

void TeacherChangeRestart::Restart(const QString& json)
{
    const QJsonDocument document = jsontext::Parse(json.toUtf8());
    if (!document.isObject()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("TeacherTimetableWidget::OnChangeTeacherToRestartRoom fail:%1").arg(json));
        return;
    }
    // "cid" comes as decimal text or as a number; both are read exactly.
    const QJsonValue cidValue = document.object().value(QStringLiteral("cid"));
    // Stays false when "cid" is missing or is neither text nor a number, so the one test below
    // covers those cases as well as text that doesn't parse, such as "12x".
    bool ok = false;
    quint64 cid = 0;
    if (cidValue.isString()) {
        cid = cidValue.toString().toULongLong(&ok);
    } else if (cidValue.isDouble()) {
        // Format 'f' with no decimals writes the digits out in full: 1e15 becomes
        // "1000000000000000". The default format would give "1e+15", which toULongLong rejects.
        cid = QString::number(cidValue.toDouble(), 'f', 0).toULongLong(&ok);
    }
    if (!ok) {
        QZ_LOG(LogLevel::Info, QStringLiteral("GetJsonStringUTF16 fail"));
        return;
    }
    const QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->getCurrentCourse();
    // A message about a class other than the open one is dropped without a log line; it is an
    // ordinary case, not an error.
    if (course.isNull() || course->GetCourseKey() != cid) {
        return;
    }
    QString url;
    QZUrlManager::GetInstance()->GetQueryClassInfoJsonURL(cid, course->GetCourseStyle(),
                                                          course->GetSubCourseType(),
                                                          DataProvider::GetInstance()->GetQZUser(), url);
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("TeacherTimetableWidget::OnChangeTeacherToRestartRoom url:%1").arg(url));
    const QString function = QStringLiteral("MainFrame::OnChangeTeacherToRestartRoom");
    // On this object's thread: the course service changes the user interface.
    NetworkManager::GetInstance()->GetFor(
        this, url,
        [this, function](const QString& reply) {
            if (reply.isEmpty()) {
                QZ_LOG_FN(function, LogLevel::Plain,
                          QStringLiteral("ERROR:  OnChangeTeacherToRestartRoom response data is empty"));
                return;
            }
            // Picked when the reply arrives, not at construction. A service passed to the
            // constructor isn't owned, so it has to outlive this object.
            IServiceCourseMgr* service =
                m_courseService != nullptr ? m_courseService : CServiceCourseMgr::GetInstance();
            service->EnterClassRoomFromResponse(reply, kTeacherChangeReason);
        },
        [function](const QString& error) {
            QZ_LOG_FN(function, LogLevel::Plain,
                      QStringLiteral("INFO: OnChangeTeacherToRestartRoom, error: %1").arg(error));
        },
        kTeacherChangeTimeoutMs);
}
