/*
 * Awards stars in a one-to-one room and passes them between the two clients. A teacher's click
 * runs from the view to the model, which requests the award, sends the new total as user data,
 * then either sends a star notice or plays the star itself, depending on the student's client.
 * Courseware stars start on the student's side and go on to the teacher if that client has the
 * feature. Model and view each keep a total: the model's turns an incoming total into stars added,
 * the view's feeds the label.
 */
#include "Star1V1.h"

#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "utils/TimeUtils.h"

#include "json/JsonHelper.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

const QString kH5Star = QStringLiteral("1v1h5star");
const QString kNewPlatform = QStringLiteral("1v1_2020_platfrom");

// Classroom event log numbers of the star messages.
constexpr int kStarEvent = 6;
constexpr int kActionReceived = 3;
constexpr int kActionPayload = 4;
constexpr int kModuleClass = 1;

// One table serves both connecting and disconnecting, so a row added here is also dropped again in
// UnRegisterObserver.
const BusSubscription kStarRows[] = {
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZWhiteBoardCallBack, OnStarData),
};

} // namespace

// ---------------------------------------------------------------- model

ModelStar1V1::ModelStar1V1(const RoomContext* context) : ModelStarBase(context) {}

ModelStar1V1::~ModelStar1V1() = default;

void ModelStar1V1::InitModel()
{
    ModelStarBase::InitModel();
    GetCourseStarCount();
}

void ModelStar1V1::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kStarRows, connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelStar1V1::RegisterObserver()
{
    ModelStarBase::RegisterObserver();
    RegisterBroadcastSignal(true);
}

void ModelStar1V1::UnRegisterObserver()
{
    RegisterBroadcastSignal(false);
    ModelStarBase::UnRegisterObserver();
}

// Reads what the teacher's client can do from its features. The peer flag is written only on the
// student's client; on the teacher's own client the peer is the student, and OnUserEnterRoom sets
// it.
void ModelStar1V1::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher)
{
    if (lpTeacher.isNull() || !roles::IsTeachingRole(lpTeacher->GetRole())) {
        return;
    }
    if (IsStudent()) {
        b_peer_h5_star_ = lpTeacher->HasFeature(kH5Star);
    }
    b_teacher_new_platform_ = lpTeacher->HasFeature(kNewPlatform);
}

// The student's counterpart of OnTeacherEnterRoom. The current user is skipped, so a student's own
// entry does not set b_student_new_platform_ there; StudentRecvStarMsg tests IsStudent before
// relying on that flag.
void ModelStar1V1::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    if (lpUsers.isNull() || lpUsers->GetUID() == GetCurrentUserUID() ||
        !roles::IsStudentRole(lpUsers->GetRole())) {
        return;
    }
    if (IsTeacher()) {
        b_peer_h5_star_ = lpUsers->HasFeature(kH5Star);
    }
    b_student_new_platform_ = lpUsers->HasFeature(kNewPlatform);
}

QString ModelStar1V1::SendAwardRequest(bool fromTeacher, int stars)
{
    QString url;
    QZUrlManager::GetInstance()->GetAddStarUrl(GetUser(), GetCourse(), Get1V1StudentUID(), stars, fromTeacher,
                                               url);
    if (!url.isEmpty()) {
        NetworkManager::GetInstance()->Get(url, kAwardTask, this, nullptr, kAwardTimeoutMs, QVariant());
    }
    return url;
}

void ModelStar1V1::PlayLocally(quint64 uid, int added)
{
    ViewStarBase* view = StarView();
    if (view == nullptr) {
        return;
    }
    QVector<PlayStartInfo> receivers(1);
    receivers[0].uid = uid;
    receivers[0].starCount = added;
    // GetStarPos fills in the name and rectangle the star is played from. If it finds no place,
    // nothing is played.
    if (view->GetStarPos(receivers)) {
        view->PlayRoomStar(receivers, STAR_TYPE_PERSON);
    }
}

// The request carries the stars added, the user data the resulting total. With 7 stars so far and
// one new one, added is 1, total is 8 and the text is {"num" : 8}.
bool ModelStar1V1::TeacherSendCaptionStar(quint64 uid, int added, int total)
{
    SendAwardRequest(true, added);
    const QString text = QStringLiteral("{\"num\" : %1}").arg(total);
    QZ_LOG(LogLevel::Plain, QStringLiteral("teacher send star content: %1").arg(text));
    SVCManager::GetInstance()->SendUserDefineData(GetCID(), static_cast<quint16>(kStudentStarKey), text);
    // For a student on the new platform the notice does the work, so this client neither plays nor
    // uploads. Otherwise it plays the star itself, and a teacher also uploads it.
    if (b_student_new_platform_) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("use new platform : %1").arg(1));
        SendSvcForAddStarCount(STAR_TYPE_PERSON, {uid}, added);
        return true;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("use old platform "));
    PlayLocally(uid, added);
    if (IsTeacher()) {
        QVector<PlayStartInfo> receivers(1);
        receivers[0].uid = uid;
        receivers[0].starCount = added;
        UploadPhpAddStar(uid == GetTeacherUID(), STAR_TYPE_PERSON, receivers, added);
    }
    return true;
}

// Text that is no JSON object returns false and leaves num and hasNum untouched. An object without
// "num", or with a value that does not convert, returns true with num 0. hasNum reports presence
// alone, not a successful conversion.
bool ModelStar1V1::ReadTotal(const QString& text, int& num, bool& hasNum)
{
    const QJsonDocument document = jsontext::Parse(text.toUtf8());
    if (!document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    hasNum = object.contains(QStringLiteral("num"));
    qint32 value = 0;
    num = hasNum && JsonHelper::ValueTo(object.value(QStringLiteral("num")), value) ? value : 0;
    return true;
}

void ModelStar1V1::StudentRecvStarMsg(quint64 senderUid, QString text)
{
    if (IsTeacher()) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("student recv star num content: %1").arg(text));
    // Only the class's teacher awards stars through this message.
    if (senderUid != GetTeacherUID()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("star total from %1, not the teacher: ignored").arg(senderUid));
        return;
    }
    SVCManager* svc = SVCManager::GetInstance();
    svc->InsertLog(kStarEvent, kActionPayload, GetCurrentUserUID(), 0, GetCID(), GetCourseStyle(),
                   kModuleClass, 0, text);
    int num = 0;
    bool hasNum = false;
    if (!ReadTotal(text, num, hasNum)) {
        return;
    }
    // The message brings a total, but playing needs a difference. With 5 known, an incoming 8
    // plays 3; an incoming 5 or 4 shows no growth and plays 1. The old total must be read before
    // the next line overwrites it.
    const int added = num > int_star_num_ ? num - int_star_num_ : 1;
    int_star_num_ = num;
    // Plays here only if the teacher lacks the new platform. That is enough for a student; another
    // viewer also needs the student to lack it, so an old teacher with a new student plays for the
    // student alone.
    if (!b_teacher_new_platform_ && (IsStudent() || !b_student_new_platform_)) {
        PlayLocally(GetCurrentUserUID(), added);
    }
    svc->InsertLog(kStarEvent, kActionReceived, senderUid, 0, 0, 0, kModuleClass, 0, QStringLiteral("1"));
}

// Handles stars passed on by the student's client. Everyone but a student gets past the first
// check, so onlookers may play the star too, but only the teacher uploads it.
void ModelStar1V1::TeacherRecvStarMsg(quint64 senderUid, QString text)
{
    if (IsStudent()) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("teacher recv star num content: %1").arg(text));
    // Only the class's student passes on the courseware's awards.
    if (senderUid != Get1V1StudentUID()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("courseware star from %1, not the student: ignored").arg(senderUid));
        return;
    }
    int num = 0;
    bool hasNum = false;
    if (!ReadTotal(text, num, hasNum)) {
        return;
    }
    const int added = num > int_star_num_ ? num - int_star_num_ : 1;
    int_star_num_ = num;
    // A student on the new platform also sends the star notice from OnStarData, so the star is not
    // played here.
    if (!b_student_new_platform_) {
        PlayLocally(senderUid, added);
        if (IsTeacher()) {
            QVector<PlayStartInfo> receivers(1);
            receivers[0].uid = senderUid;
            receivers[0].starCount = added;
            UploadPhpAddStar(senderUid == GetTeacherUID(), STAR_TYPE_PERSON, receivers, added);
        }
    }
}

// Runs on the student's client for courseware stars. Here "num" must be present, unlike in the two
// receive methods, which read a missing one as 0.
void ModelStar1V1::OnStarData(QString strJson)
{
    if (!IsStudent()) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("studetn  star num content: %1").arg(strJson));
    int num = 0;
    bool hasNum = false;
    if (!ReadTotal(strJson, num, hasNum) || !hasNum) {
        return;
    }
    const QString url = SendAwardRequest(false, num);
    QZ_LOG(LogLevel::Plain, QStringLiteral("SendBeanToServer url[%1]").arg(url));
    SVCManager::GetInstance()->InsertLog(kStarEvent, kActionReceived, 0, 0, 0, 0, kModuleClass, 0,
                                         QStringLiteral("2"));
    if (b_peer_h5_star_) {
        SVCManager::GetInstance()->SendUserDefineData(GetCID(), static_cast<quint16>(kTeacherStarKey),
                                                      strJson);
        SendSvcForAddStarCount(STAR_TYPE_PERSON, {GetCurrentUserUID()}, num);
    }
}

void ModelStar1V1::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                     QVariant var_task_data)
{
    if (res_code != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("request error, ul_task_id=%1,res_code=%2,data=%3")
                                    .arg(ul_task_id)
                                    .arg(res_code)
                                    .arg(QString::fromUtf8(data)));
        return;
    }
    ModelStarBase::OnNetworkResponse(ul_task_id, res_code, data, var_task_data);
}

// Sets the starting point for later differences. From 12, a message with 13 plays 1 star; from the
// initial 0 it would play 13. A list that is not exactly the student's one entry is ignored.
void ModelStar1V1::SetPersonStarCount(const QVector<PersonStarInfo>& stars)
{
    if (stars.size() == 1 && stars.first().uid == Get1V1StudentUID()) {
        int_star_num_ = static_cast<int>(stars.first().stars);
    }
}

// ---------------------------------------------------------------- view

ViewStar1V1::ViewStar1V1(const RoomContext* context) : ViewStarBase(context) {}

ViewStar1V1::~ViewStar1V1() = default;

void ViewStar1V1::InitView()
{
    ViewStarBase::InitView();
    // A CC gets no caption widgets, so both pointers stay null, and the methods below test them
    // before use.
    if (IsCC()) {
        return;
    }
    CreateCaptionStar(&caption_star_button_, &star_count_label_);
    if (IsTeacher() && caption_star_button_ != nullptr) {
        connect(caption_star_button_, &QPushButton::clicked, this, &ViewStar1V1::OnClickSendStarSlot);
    }
    ShowTotal();
}

void ViewStar1V1::ShowTotal()
{
    if (star_count_label_ != nullptr) {
        star_count_label_->setText(QString::number(int_star_count_));
    }
}

void ViewStar1V1::ShowTip(const QString& text)
{
    m_lastTip = text;
    if (caption_star_button_ == nullptr) {
        return;
    }
    const QPoint point = caption_star_button_->mapToGlobal(
        QPoint(caption_star_button_->width() / 2, caption_star_button_->height() + 2));
    NoticeTip::ShowNoticeTip(point, text, caption_star_button_);
}

// Checks that a student is present, then the time gap, then hands one star to the model. The shown
// total is not raised here; it changes in AddPersonStarCount or SetPersonStarCount.
void ViewStar1V1::OnClickSendStarSlot()
{
    const RoomMembers* members = GetRoomMembers();
    const IQZCourse* course = GetCourse();
    const bool demo = course != nullptr && course->IsDemoClassRoom();
    if ((members == nullptr || members->GetUserCountWithoutCC() < 2) && !demo) {
        ShowTip(tr("#TIP_CLASS_SENDBEANDISABLESTUDENT"));
        return;
    }
    const qint64 now = m_clock ? m_clock() : TimeUtils::GetInstance()->GetCurrentCRTSecond();
    const qint64 since = now - llong_last_send_time_;
    // After an award at second 100, a click at 109 is refused and one at 110 passes. A negative
    // gap also passes, so a clock set back does not lock the button. Refused clicks do not restart
    // the wait.
    if (since >= 0 && since < kAwardGapSec) {
        ShowTip(tr("#TIP_SEND_STAR_FREQUENT"));
        return;
    }
    llong_last_send_time_ = now;
    if (auto* model = dynamic_cast<ModelStar1V1*>(GetRoomModel())) {
        model->TeacherSendCaptionStar(Get1V1StudentUID(), 1, int_star_count_ + 1);
    }
}

// Accepts exactly one receiver, who must be the course's student; otherwise it returns false and
// leaves receivers unchanged.
bool ViewStar1V1::GetStarPos(QVector<PlayStartInfo>& receivers)
{
    const IQZCourse* course = GetCourse();
    if (caption_star_button_ == nullptr || receivers.size() != 1 || course == nullptr ||
        receivers.first().uid != course->GetInt64Value(COURSE_KEY_STUDENT_UID)) {
        return false;
    }
    receivers[0].name = course->GetStringValue(COURSE_KEY_STUDENT_NAME);
    const QWidget* room = GetRoomWidget();
    const QPoint topLeft =
        room != nullptr ? caption_star_button_->mapTo(room, QPoint(0, 0)) : caption_star_button_->pos();
    receivers[0].rect = QRect(topLeft, caption_star_button_->size());
    return true;
}

void ViewStar1V1::AddPersonStarCount(const QVector<PlayStartInfo>& receivers)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("add person star count : %1").arg(receivers.size()));
    if (receivers.isEmpty()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("vecInfo.size() <=0"));
        return;
    }
    const quint64 student = Get1V1StudentUID();
    if (receivers.first().uid != student) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("error vecInfo[0].uid:%1,Get1V1StudentUID:%2")
                                    .arg(receivers.first().uid)
                                    .arg(student));
        return;
    }
    // Adds, where SetPersonStarCount replaces: 7 with a starCount of 2 becomes 9. Only the first
    // receiver counts.
    int_star_count_ += receivers.first().starCount;
    QZ_LOG(LogLevel::Plain, QStringLiteral("will  add person star num %1,vecInfo  :%2")
                                .arg(int_star_count_)
                                .arg(receivers.first().starCount));
    ShowTotal();
}

void ViewStar1V1::SetPersonStarCount(const QVector<PersonStarInfo>& stars)
{
    if (stars.size() != 1 || stars.first().uid != Get1V1StudentUID()) {
        return;
    }
    int_star_count_ = static_cast<int>(stars.first().stars);
    QZ_LOG(LogLevel::Plain, QStringLiteral("will set person star num :%1").arg(int_star_count_));
    ShowTotal();
}
