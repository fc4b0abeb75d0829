/*
 * Turns teacher substitution pushes and server replies into model state, and lets the view put
 * that state into a TeacherSubstituteWnd. The entry query and the outcome pushes both go through
 * RequestSubstituteInfo; its reply handler stores names, ids and cost before it asks the view to
 * open the window. The view reads these values back through the model's getters, so they must be
 * set first. When the window's countdown ends, its signal returns through the view to
 * OnTeaSubstituteRestart, which queries the class info and enters the room again. Model and view
 * look each other up by dynamic_cast at each use and must cope with null.
 */
#include "TeacherSubstitute1V1.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IServiceCourseMgr.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "urls/QZUrlManager.h"
#include "utils/TimeUtils.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/RoomBox.h"

#include "json/JsonHelper.h"
#include "json/JsonIds.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QTimer>

namespace {

// One table serves both connecting and disconnecting, so a row added here is also undone in
// UnRegisterObserver.
const BusSubscription kPushRows[] = {
    BUS_ROW(IServicePushMsgCallback, OnCoursePushMessage),
};

// Formats a push's begin time with a fixed pattern, hour and minute first, independent of the
// user's locale format.
QString TimeText(quint64 seconds)
{
    QDateTime at;
    TimeUtils::CRTSecondToDateTime(static_cast<qint64>(seconds), at);
    return at.toString(QStringLiteral("hh:mm MM/dd/yyyy"));
}

// Follows a backslash-separated path through nested objects: "a\b" yields the object under "b"
// inside the one under "a". A step that is missing or not an object turns into an empty object and
// stays empty to the end, so callers need to test only isEmpty().
QJsonObject ObjectAt(const QJsonObject& res, const QString& path)
{
    QJsonObject at = res;
    for (const QString& part : path.split(QLatin1Char('\\'))) {
        at = at.value(part).toObject();
    }
    return at;
}

} // namespace

// ---------------------------------------------------------------- model

ModelCourseSubstitute1V1::ModelCourseSubstitute1V1(const RoomContext* context) : RoomModelDelegate(context)
{
    // NoticeCancelCourse only emits signalCloseRoom; this link to the bridge is what carries the
    // request out of the model. The destructor removes it.
    connect(this, &ModelCourseSubstitute1V1::signalCloseRoom, RoomBridge::GetInstance(),
            &RoomBridge::signalCloseRoom);
    QZ_LOG(LogLevel::Info, QStringLiteral("ModelCourseSubstitute1V1::ModelCourseSubstitute1V1()"));
}

ModelCourseSubstitute1V1::~ModelCourseSubstitute1V1()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("ModelCourseSubstitute1V1::~ModelCourseSubstitute1V1()"));
    disconnect(this, &ModelCourseSubstitute1V1::signalCloseRoom, RoomBridge::GetInstance(),
               &RoomBridge::signalCloseRoom);
}

void ModelCourseSubstitute1V1::InitModel()
{
    RoomModelDelegate::InitModel();
    // Only a student asks at entry. m_fromQuery is still true here, so the answer is shown as a
    // first check and not as the outcome of a push.
    if (IsStudent()) {
        RequestSubstituteInfo();
    }
    // Kept because UseCourseTeacherAsOriginal later shows this name as the original teacher's.
    // Without a course it stays empty.
    if (const IQZCourse* course = GetCourse()) {
        m_courseTeacherName = course->GetStringValue(COURSE_KEY_TEACHER_NAME_2);
    }
}

void ModelCourseSubstitute1V1::RegisterObserver()
{
    RoomModelDelegate::RegisterObserver();
    RegisterBusSubscriptions(this, kPushRows, BusConnection::Connect);
}

void ModelCourseSubstitute1V1::UnRegisterObserver()
{
    // Undone in the reverse order of RegisterObserver: own rows first, then the base class.
    RegisterBusSubscriptions(this, kPushRows, BusConnection::Disconnect);
    RoomModelDelegate::UnRegisterObserver();
}

// Asks the server how the substitution of this class stands. Nothing is sent without a user, a
// course or a URL. The reply comes back to OnNetworkResponse under kSubstituteTask.
void ModelCourseSubstitute1V1::RequestSubstituteInfo()
{
    if (GetUser() == nullptr || GetCourse() == nullptr) {
        return;
    }
    QString url;
    QZUrlManager::GetInstance()->Get1V1SubStituteUrl(GetUser(), GetCourse(), url);
    if (!url.isEmpty()) {
        NetworkManager::GetInstance()->Get(url, kSubstituteTask, this, nullptr, kTimeoutMs, QVariant());
    }
}

void ModelCourseSubstitute1V1::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                                 QVariant)
{
    // The task id is the only thing that ties a reply to its request. The substitution handler
    // gets no result code: it judges a reply by its body, which must parse and carry code 1.
    if (ul_task_id == kSubstituteTask) {
        OnGetSubstituteResponse(data);
    } else if (ul_task_id == kRestartTask) {
        OnRequest1V1ChangeTea(res_code, data);
    }
}

// Copies the teacher fields for the window. The model keeps ids unsigned, the window signed, hence
// the casts.
TeacherSubstituteWnd::TeaInfo ModelCourseSubstitute1V1::TeaInfo() const
{
    TeacherSubstituteWnd::TeaInfo info;
    info.originName = m_originName;
    info.nowName = m_nowName;
    info.originId = static_cast<qint64>(m_originId);
    info.nowId = static_cast<qint64>(m_nowId);
    info.originUrl = m_originUrl;
    info.nowUrl = m_nowUrl;
    return info;
}

// Status 1 brings the old and the new teacher, 2 puts the choice to the student, 3 reports a
// failure. A reply that is empty, unparsable, without code 1 or without a "res" object changes
// nothing.
void ModelCourseSubstitute1V1::OnGetSubstituteResponse(const QByteArray& body)
{
    QJsonObject reply;
    if (body.isEmpty() || !JsonHelper::ParseJson(body, reply) || reply.value("code").toInt(-1) != 1 ||
        !reply.value("res").isObject()) {
        return;
    }
    const QJsonObject res = reply.value("res").toObject();
    const int status = res.value("status").toInt(-1);
    auto* view = dynamic_cast<ViewCourseSubstitute1V1*>(GetRoomView().get());
    if (status == 1) {
        // Fills one teacher's fields. If the object is missing or empty, the fields keep what an
        // earlier reply gave them.
        const auto read = [&](const QString& path, QString& name, QString& url, quint64& id) {
            const QJsonObject teacher = ObjectAt(res, path);
            if (teacher.isEmpty()) {
                return;
            }
            name = teacher.value("teaNickName").toString();
            url = teacher.value("teaPicUrl").toString();
            id = JsonHelper::IdOf(teacher.value("teaId"));
        };
        read(QStringLiteral("substituteData\\originalTeaInfo"), m_originName, m_originUrl, m_originId);
        read(QStringLiteral("substituteData\\nowTeaInfo"), m_nowName, m_nowUrl, m_nowId);
        QString cid;
        QString teacher;
        // The success notice appears once for a pair of class and new teacher, remembered in the
        // ini file across sessions. With 500 and 7 stored, a reply for class 500 and teacher 7
        // opens nothing, while teacher 8 opens the window and replaces the stored pair. An empty
        // or non-numeric entry converts to 0.
        IniManager::GetSubConfigIniValue(QStringLiteral("Substitute/NoticeSucceedCid"), QString(), cid);
        IniManager::GetSubConfigIniValue(QStringLiteral("Substitute/NoticeSucceedTeaId"), QString(), teacher);
        if (GetCID() != cid.toULongLong() || m_nowId != teacher.toULongLong()) {
            m_switch = 0;
            if (view != nullptr) {
                view->ShowTeaSubstituteWnd(1);
            }
            IniManager::SetSubConfigIniValue(QStringLiteral("Substitute/NoticeSucceedCid"),
                                             QString::number(GetCID()));
            IniManager::SetSubConfigIniValue(QStringLiteral("Substitute/NoticeSucceedTeaId"),
                                             QString::number(m_nowId));
        }
    } else if (status == 2 || status == 3) {
        // Cost and switch must be stored before the view is called, since it reads them back
        // through CostType, CostNum and Switch.
        m_costNum = res.value("costNum").toInt();
        m_costType = res.value("costType").toString();
        m_switch = status == 2 ? res.value("switch").toInt() : 0;
        if (view != nullptr) {
            view->ShowTeaSubstituteWnd(status);
        }
    }
    // Runs for each status, after the view has been filled. The window misses nothing by this
    // order: only type 2 uses the switch, and for status 2 the same value was stored above.
    if (res.contains("switch")) {
        m_switch = res.value("switch").toInt();
    }
}

void ModelCourseSubstitute1V1::OnCoursePushMessage(unsigned long uType, QString,
                                                   QSharedPointer<PushNotifyInfo> data)
{
    if (data.isNull()) {
        return;
    }
    const IQZCourse* course = GetCourse();
    switch (uType) {
    case 0:
        // A cancellation counts only when it names the class of this room; a push about another
        // class is dropped.
        if (course != nullptr && data->cid == course->GetCourseKey()) {
            NoticeCancelCourse(*data);
        }
        break;
    case 8:
        NoticeStudentChangeTeacher(*data);
        break;
    case 10:
    case 12:
        QZ_LOG(LogLevel::Info, uType == 10 ? QStringLiteral("[svc push]substitute succ")
                                           : QStringLiteral("[svc push]substitute fail"));
        if (IsStudent()) {
            // Cleared before the request, so that its reply is treated as the outcome of a push.
            // The flag is not set again during the model's life, and it decides which failure page
            // and text the window picks.
            m_fromQuery = false;
            RequestSubstituteInfo();
        }
        break;
    case 11:
        // The choice is the student's own: a push naming someone else is not.
        if (data->uid != GetCurrentUserUID() && data->uid != GetCurrentUserID()) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("substitution choice for %1, not this user: ignored").arg(data->uid));
            break;
        }
        m_fromQuery = false;
        // The choice opens from the push alone, without a request: cost and switch are those the
        // last query reply left in the model.
        if (auto* view = dynamic_cast<ViewCourseSubstitute1V1*>(GetRoomView().get())) {
            view->ShowTeaSubstituteWnd(2);
        }
        break;
    default:
        break;
    }
}

QDialog* ModelCourseSubstitute1V1::ShowTimedBox(const QString& message, const QString& after)
{
    return IMaskMessageBox::MakeTimerModalMaskMessageBox(
        QString(), message, after, QCoreApplication::translate("ModelCourseSubstitute1V1", "#TIP_COMFIRM"),
        QString(), true, 5, false, RoomWindowParent());
}

// Tells a change of teacher from a plain cancellation. The text must be base64 of a JSON object
// such as {"changeTeacher":1}; the value has to be a number, so "1" as a string or true does not
// count. Whatever cannot be read gives false, and the box then uses the cancellation text.
bool ModelCourseSubstitute1V1::IsChangeTeacher(const QString& other)
{
    // Without the abort flag Qt skips invalid characters and decodes the rest. With it, bad input
    // gives an empty array, which the test below rejects.
    const QByteArray decoded =
        QByteArray::fromBase64(other.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QJsonObject object;
    if (decoded.isEmpty() || !JsonHelper::ParseJson(decoded, object) || object.isEmpty()) {
        return false;
    }
    const QJsonValue change = object.value("changeTeacher");
    return change.isDouble() && change.toInt() == 1;
}

// Tells the teacher that the class is cancelled or handed to someone else, then closes the room.
// Only the teacher whom the push names in tid sees the box.
void ModelCourseSubstitute1V1::NoticeCancelCourse(const PushNotifyInfo& data)
{
    if (!IsTeacher() || data.tid != GetCurrentUserUID()) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("data courseid:%1").arg(data.cid));
    if (data.cid == m_lastCancelled) {
        QZ_LOG(LogLevel::Info, QStringLiteral("last_course_id_:%1").arg(m_lastCancelled));
        return;
    }
    // Stored before the box is run, so a repeat of the push that arrives while the box is up is
    // already recognised above.
    m_lastCancelled = data.cid;
    const char* context = "ModelCourseSubstitute1V1";
    const QString time = TimeText(data.beg_tm);
    const QString message = IsChangeTeacher(data.other)
                                ? QCoreApplication::translate(context, "#TIP_1VM_CHANGETEA_OLD").arg(time)
                                : QCoreApplication::translate(context, "#TIP_CANCELSUBSCRIBE").arg(time);
    const QString after = QCoreApplication::translate(context, "#TIP_1VM_CHANGETEA_AFTER_OLD");
    const RoomBoxAnswer answer = RunRoomBox(this, ShowTimedBox(message, after));
    // The room closes only on button 1, which a box left to time out also yields.
    if (!answer.Gone() && answer.button == 1) {
        QZ_LOG(LogLevel::Info, QStringLiteral("emit close room"));
        emit signalCloseRoom(0);
    }
}

// Tells the student about the new teacher, then moves the student to the new class. As in the
// choice push, uid may match either id of the user.
void ModelCourseSubstitute1V1::NoticeStudentChangeTeacher(const PushNotifyInfo& data)
{
    if (!IsStudent() || (data.uid != GetCurrentUserUID() && data.uid != GetCurrentUserID())) {
        return;
    }
    const char* context = "ModelCourseSubstitute1V1";
    const QString message =
        QCoreApplication::translate(context, "#TIP_1VM_CHANGETEA_STU").arg(TimeText(data.beg_tm));
    const QString after = QCoreApplication::translate(context, "#TIP_1VM_CHANGETEA_AFTER_STU");
    const RoomBoxAnswer answer = RunRoomBox(this, ShowTimedBox(message, after));
    if (answer.Gone() || answer.button != 1) {
        return;
    }
    // In a study center the course manager enters the class directly from id, class type and start
    // time. Elsewhere the class info is queried first, through OnTeaSubstituteRestart.
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        const RoomContext* room = GetRoomContext();
        auto* manager = room != nullptr ? room->CourseManager() : nullptr;
        // Context and course are fetched only after the box has returned, so neither pointer is
        // held while it is open.
        const IQZCourse* course = GetCourse();
        if (manager == nullptr || course == nullptr) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("ServiceCourseMgr is null"));
            return;
        }
        manager->RequestEnterClass(static_cast<qint64>(GetCourseID()), course->GetClassTypeCode(),
                                   course->GetStartTime());
        return;
    }
    OnTeaSubstituteRestart();
}

// Starts the way back into the room: at once if there is a room context, else with one more try
// after 250 ms. If the context is still null then, it logs and gives up. This wait does not touch
// m_retries.
void ModelCourseSubstitute1V1::OnTeaSubstituteRestart()
{
    if (GetRoomContext() != nullptr) {
        SendRestartRequest();
        QZ_LOG(LogLevel::Info,
               QStringLiteral("ModelCourseSubstitute1V1::OnTeaSubstituteRestart room_context is not null"));
        return;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelCourseSubstitute1V1::OnTeaSubstituteRestart room_context is null"));
    // Passing this as the context object makes Qt drop the call if the model is destroyed within
    // the 250 ms, so the captured pointer is valid whenever the lambda runs.
    QTimer::singleShot(250, this, [this]() {
        if (GetRoomContext() != nullptr) {
            SendRestartRequest();
        } else {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("ModelCourseSubstitute1V1::OnTeaSubstituteRestart reqSwitchFun error"));
        }
    });
}

void ModelCourseSubstitute1V1::SendRestartRequest()
{
    const IQZCourse* course = GetCourse();
    if (course == nullptr || GetUser() == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("ModelCourseSubstitute1V1::OnTeaSubstituteRestart null"));
        return;
    }
    // A course id of 0 gives nothing to query, so the restart ends here without a log line.
    if (course->GetId() == 0) {
        return;
    }
    QString url;
    QZUrlManager::GetInstance()->GetQueryClassInfoJsonURL(course->GetId(), course->GetCourseStyle(),
                                                          course->GetSubCourseType(), GetUser(), url);
    if (!url.isEmpty()) {
        NetworkManager::GetInstance()->Get(url, kRestartTask, this, nullptr, kTimeoutMs, QVariant());
    }
}

// Ends a restart or repeats it. Counting from 3, the first failure leaves 2 and the second leaves
// 1, and each sends the request again; the third leaves 0 and stops.
void ModelCourseSubstitute1V1::OnRequest1V1ChangeTea(int resCode, const QByteArray& body)
{
    if (resCode == 0) {
        m_retries = 0;
        const RoomContext* room = GetRoomContext();
        if (auto* manager = room != nullptr ? room->CourseManager() : nullptr) {
            // The body is handed on unparsed; a result code of 0 is the only test of success made
            // here.
            manager->EnterClassRoomFromResponse(QString::fromUtf8(body), 100);
        }
        return;
    }
    --m_retries;
    if (m_retries < 1) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("CModuleRoom::OnRequest1V1ChangeTea Fail"));
        return;
    }
    OnTeaSubstituteRestart();
}

// Called by the view when the new teacher is not yet the one in this room: the room's present
// teacher is then the one being replaced, so id and name come from the room and not from the
// reply.
void ModelCourseSubstitute1V1::UseCourseTeacherAsOriginal()
{
    m_originId = GetTeacherUID();
    m_originName = m_courseTeacherName;
}

// ---------------------------------------------------------------- view

ViewCourseSubstitute1V1::~ViewCourseSubstitute1V1()
{
    // The window is created without a parent, so Qt's object tree does not free it. After
    // DestroyAllWnd the QPointer is null and this delete does nothing.
    delete m_window.data();
}

void ViewCourseSubstitute1V1::ShowTeaSubstituteWnd(int type)
{
    auto* model = dynamic_cast<ModelCourseSubstitute1V1*>(GetRoomModel());
    if (model == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("ModelCourseSubstitute1V1 is null"));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("ViewCourseSubstitute1V1::ShowTeaSubstituteWnd"));
    // The window is built once and reused. The connection belongs in this branch: made at each
    // showing, it would ask for several restarts per signal.
    if (m_window.isNull()) {
        m_window = new TeacherSubstituteWnd(GetRoomContext(), nullptr);
        connect(m_window.data(), &TeacherSubstituteWnd::signalTeaSubstituteRestart, this,
                &ViewCourseSubstitute1V1::slotTeaSubstituteRestart);
    }
    // True when the room's teacher already is the new one, for example id 7 on both sides. The
    // window then counts down to closing itself; otherwise it counts down to a restart.
    const bool same = model->TeaInfo().nowId == static_cast<qint64>(GetTeacherID());
    if (!same) {
        // Must come before the TeaInfo() copy taken below, or the window would show the old
        // values.
        model->UseCourseTeacherAsOriginal();
    }
    if (type >= 1 && type <= 3) {
        m_window->SetSubstituteType(type, model->FromQuery(), same);
        m_window->SetTeaInfo(model->TeaInfo());
        if (type != 1) {
            m_window->SetCostInfo(model->CostType(), model->CostNum());
        }
        if (type == 2) {
            m_window->SetAutoSwitch(model->Switch() != 0);
            // Set anew for each choice. If it is null, the window reports the choice for the
            // context's course.
            m_window->course = CourseToChange();
        }
    }
    if (const RoomContext* context = GetRoomContext()) {
        context->CloseRoomDeviceDetect();
    }
    // ShowSubstitute picks the page from the values set above, so it has to come after all the
    // setters.
    m_window->ShowSubstitute();
    UpdateSubstituteWndPos();
}

// Lays the window over the whole room widget. It is a top-level window, so the room's corner has
// to be mapped to screen coordinates. The window's own minimum of 1200 by 700 still applies in a
// smaller room.
void ViewCourseSubstitute1V1::UpdateSubstituteWndPos()
{
    const QWidget* room = GetRoomWidget();
    if (room == nullptr) {
        QZ_LOG(LogLevel::Error, QStringLiteral("[Error]room widget is null"));
        return;
    }
    if (!m_window.isNull()) {
        m_window->setGeometry(QRect(room->mapToGlobal(QPoint(0, 0)), room->size()));
    }
}

void ViewCourseSubstitute1V1::OnMove()
{
    // A hidden window need not follow the room: ShowTeaSubstituteWnd places it afresh at the next
    // showing.
    if (!m_window.isNull() && m_window->isVisible()) {
        UpdateSubstituteWndPos();
    }
}

void ViewCourseSubstitute1V1::slotTeaSubstituteRestart()
{
    if (auto* model = dynamic_cast<ModelCourseSubstitute1V1*>(GetRoomModel())) {
        model->OnTeaSubstituteRestart();
        return;
    }
    QZ_LOG(LogLevel::Warning, QStringLiteral("ModelCourseSubstitute1V1 is null"));
}

void ViewCourseSubstitute1V1::DestroyAllWnd()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("ViewCourseSubstitute1V1::DestroyAllWnd"));
    // Deleting the window clears the QPointer, so a later ShowTeaSubstituteWnd builds and connects
    // a new one.
    delete m_window.data();
    RoomViewDelegate::DestroyAllWnd();
}
