#include "data/DataClocks.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "ping/ClassEventLog.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

enum : int
{
    EVENT_CLASS_ROOM = 56,
    EVENT_CLIENT_START = 57,
    EVENT_CLOSE_ROOM = 60,
    MODULE_CLASS_ROOM = 1,
    MODULE_CLIENT = 2,
};

QString Indented(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void Send(int event, int action, quint64 operatorUid, quint64 courseId, int courseStyle, int module,
          const QString& reserved)
{
    std::shared_ptr<IClassEventLog> log = ClassEventLog::Current();
    if (!log) {
        return;
    }
    log->InsertLog(event, action, operatorUid, 0, courseId, courseStyle, module, 0, reserved, {});
}

} // namespace

void DataProvider::dealEnterLeaveRoomReport(bool enter, bool closedByUser, EEnterRoomMode mode)
{
    const QSharedPointer<IQZCourse> course = getCurrentCourse();
    const IQZUser* user = GetQZUser();
    const quint64 uid = user != nullptr ? user->GetUID() : 0;
    if (!course.isNull() && user != nullptr) {
        QJsonObject leave;
        leave.insert(QStringLiteral("class_room_status"), 1);
        leave.insert(QStringLiteral("class_room_leave_type"), closedByUser ? 0 : 1);
        Send(EVENT_CLASS_ROOM, 0, uid, course->GetId(), course->GetCourseStyle(), MODULE_CLASS_ROOM,
             Indented(leave));
        if (enter) {
            QJsonObject entering;
            entering.insert(QStringLiteral("class_room_status"), 1);
            entering.insert(QStringLiteral("class_room_enter_type"), static_cast<int>(mode));
            Send(EVENT_CLASS_ROOM, 2, uid, 0, 0, MODULE_CLASS_ROOM, Indented(entering));
        }
    } else if (course.isNull()) {
        QJsonObject noCourse;
        noCourse.insert(QStringLiteral("class_room_status"), 0);
        noCourse.insert(QStringLiteral("class_room_enter_type"), static_cast<int>(mode));
        Send(EVENT_CLASS_ROOM, 1, uid, 0, 0, MODULE_CLASS_ROOM, Indented(noCourse));
    }
}

void DataProvider::RecordClientStartNum(const quint64& uid)
{
    if (m_eventReports.reportedUserIds.contains(uid)) {
        return;
    }
    m_eventReports.reportedUserIds.append(uid);
    Send(EVENT_CLIENT_START, 0, uid, 0, 0, MODULE_CLIENT, QString());
}

void DataProvider::RecordStartCloseRoomTime(const quint64& uid, const quint64& courseId,
                                            const int& courseStyle)
{
    ClassEventReportState& state = m_eventReports;
    state.closeRoomUserId = uid;
    state.closeRoomCourseId = courseId;
    state.closeRoomCourseStyle = courseStyle;
    state.closeStartNs = DataClocks::MonotonicNSecond();
    QZ_LOG(LogLevel::Plain, QStringLiteral("uid:%1,cid:%2,start_close_room_time_:%3")
                                .arg(uid)
                                .arg(courseId)
                                .arg(state.closeStartNs / 1000000));
}

void DataProvider::RecordFinishCloseRoomTime()
{
    ClassEventReportState& state = m_eventReports;
    state.closeEndNs = DataClocks::MonotonicNSecond();
    const qint64 durationMs = (state.closeEndNs - state.closeStartNs) / 1000000;
    QZ_LOG(LogLevel::Plain, QStringLiteral("uid:%1,cid:%2,end_close_room_time_:%3,duration:%4")
                                .arg(state.closeRoomUserId)
                                .arg(state.closeRoomCourseId)
                                .arg(state.closeEndNs / 1000000)
                                .arg(durationMs));
    if (state.closeRoomUserId == 0 || state.closeRoomCourseId == 0) {
        return;
    }
    QJsonObject reserved;
    reserved.insert(QStringLiteral("close_time_total"), durationMs);
    Send(EVENT_CLOSE_ROOM, 0, state.closeRoomUserId, state.closeRoomCourseId, state.closeRoomCourseStyle,
         MODULE_CLIENT, Indented(reserved));
}

void DataProvider::ReportSvcInfo(const int& event, const int& action, const QString& text)
{
    const IQZUser* user = GetQZUser();
    if (user == nullptr) {
        return;
    }
    const QSharedPointer<IQZCourse> course = getCurrentCourse();
    if (course.isNull()) {
        return;
    }
    Send(event, action, user->GetUID(), course->GetId(), course->GetCourseStyle(), MODULE_CLIENT, text);
}
