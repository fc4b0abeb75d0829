#include "AutoSwitchSDK1V1.h"

#include "AutoSwitchSDKNotice.h"
#include "bus/BroadcastSignalManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/RoomContext.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCManager.h"
#include "utils/TimeUtils.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kNoticeWidth = 220;
constexpr int kNoticeHeight = 144;
constexpr int kNoticeEvent = 40;
constexpr quint32 kDefaultTimes = 3;
constexpr quint32 kDefaultIntervalSec = 200;
constexpr quint32 kDefaultWaitSec = 20;

const BusSubscription kSwitchRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKValidList),
    BUS_ROW(IServiceQZRoomCallback, OnSdkErrorCode),
};

// An integer of a payload: a JSON number or a decimal text.
bool IntOf(const QJsonObject& object, const char* key, int* out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number != double(qint64(number))) {
            return false;
        }
        *out = int(number);
        return true;
    }
    if (value.isString()) {
        bool ok = false;
        *out = value.toString().toInt(&ok, 10);
        return ok;
    }
    return false;
}

QElapsedTimer& MonotonicClock()
{
    static QElapsedTimer timer;
    if (!timer.isValid()) {
        timer.start();
    }
    return timer;
}

} // namespace

const QVector<ModelAutoSwitchSDK1V1::CodeRow>& ModelAutoSwitchSDK1V1::CodeTable()
{
    static const QVector<CodeRow> table = {
        {"ERROR_NETWORK_DISCONNECT", 1000, 0},
        {"AUTOSWITCHSDK_DEFAULT_MODE_ERROR_AUDIO_UPLINK_LOSSRATE", 1001, 0},
        {"AUTOSWITCHSDK_DEFAULT_MODE_ERROR_AUDIO_DOWNLINK_LOSSRATE", 1002, 0},
        {"ERROR_AUDIO_SENDPACKET", 1003, 0},
        {"ERROR_AUDIO_RTT", 1004, 0},
        {"ERROR_AUDIO_TEACHER_EXPANDRATE", 1005, 1},
        {"ERROR_AUDIO_OTHER_EXPANDRATE", 1006, 0},
        {"ERROR_VIDEO_UPLINK_LOSSRATE", 1007, 0},
        {"ERROR_VIDEO_DOWNLINK_LOSSRATE", 1008, 0},
        {"ERROR_VIDEO_RTT", 1009, 0},
        {"ERROR_VIDEO_TEACHER_CHOPPYRATE", 1010, 1},
        {"ERROR_VIDEO_OTHER_CHOPPYRATE", 1011, 0},
        {"ERROR_RECORDDEVICERUNERROR", 2000, 1},
        {"ERROR_PLAYOUTDEVICERUNERROR", 2001, 1},
        {"ERROR_RECORDDEVICEINITIALERROR", 2002, 1},
        {"ERROR_PLAYOUTDEVICEINITIALERROR", 2003, 1},
        {"ERROR_RECORDDEVICE_AUDIOLEVEL", 2004, 1},
        {"ERROR_NORECORDDEVICE", 2005, 0},
        {"ERROR_NOPLAYOUTDEVICE", 2006, 0},
        {"ERROR_VIDEODEVICE_CAPTUREFRAMERATE", 3000, 1},
        {"ERROR_VIDEODEVICE_DRIVERERROR", 3001, 1},
        {"ERROR_VIDEO_INIT_ERROR", 3002, 1},
        {"ERROR_VIDEO_ENCODE_ERROR", 3003, 1},
        {"ERROR_LBS_CONNECT_FAILED", 4000, 1},
        {"ERROR_LBS_ADDRESS_EMPTY", 4001, 0},
        {"ERROR_LBS_SERVER_INTERNAL", 4002, 1},
        {"ERROR_LBS_IN_WRONG_STATE", 4003, 0},
        {"ERROR_LBS_EMPTY_SAP", 4004, 0},
        {"ERROR_SAP_CONNECT_FAILED", 4101, 0},
        {"ERROR_SAP_REG_TIMEOUT", 4102, 0},
        {"ERROR_SAP_DISCONNECTED", 4103, 0},
        {"ERROR_SAP_SERVER_INTERNAL", 4104, 0},
        {"ERROR_SAP_KICKED", 4105, 0},
        {"ERROR_SAP_DISACCESSED", 4106, 0},
        {"ERROR_SAP_REG_FAILED", 4107, 0},
        {"ERROR_XS_WRONG_STATE", 5001, 0},
        {"ERROR_XS_JOIN_TIMEOUT", 5002, 0},
        {"ERROR_XS_JOIN_FAILED", 5003, 0},
        {"ERROR_XS_EMPTY_TRANSPORT", 5004, 0},
        {"ERROR_XS_TRANSPORT_ACCESS_FAILED", 5005, 0},
        {"ERROR_XS_TRANSPORT_KA_TIMEOUT", 5006, 0},
        {"ERROR_XS_TRANSPORT_CONNECT_FAILED", 5007, 0},
        {"ERROR_XS_TRANSPORT_SERVER_REFUSE", 5008, 0},
        {"ERROR_UNKNOWN", 9999, 0},
    };
    return table;
}

ModelAutoSwitchSDK1V1::ModelAutoSwitchSDK1V1(const RoomContext* context) : RoomModelDelegate(context) {}

ModelAutoSwitchSDK1V1::~ModelAutoSwitchSDK1V1() = default;

quint32 ModelAutoSwitchSDK1V1::Now() const
{
    return m_clock ? m_clock() : quint32(MonotonicClock().elapsed());
}

void ModelAutoSwitchSDK1V1::InitModel()
{
    map_switch_sdk_mode_.clear();
    ulong_max_show_switch_sdk_notice_frequency_ = kDefaultTimes;
    ulong_min_show_switch_sdk_notice_interval_ = kDefaultIntervalSec;
    ulong_max_wait_time_ = kDefaultWaitSec;
    STRUNAManager* strategy = STRUNAManager::GetInstance();
    QJsonValue node;
    strategy->GetSTRUNANode(QStringLiteral("SDKSWITCH_NOTICE_CONDITION"), node);
    const QJsonObject condition = node.toObject();
    ulong_max_show_switch_sdk_notice_frequency_ =
        quint32(strategy->GetSTRUNANodeValue(condition, QStringLiteral("max_times"), int(kDefaultTimes)));
    ulong_min_show_switch_sdk_notice_interval_ = quint32(strategy->GetSTRUNANodeValue(
        condition, QStringLiteral("min_time_interval"), int(kDefaultIntervalSec)));
    ulong_max_wait_time_ = quint32(
        strategy->GetSTRUNANodeValue(condition, QStringLiteral("max_wait_time"), int(kDefaultWaitSec)));
    teacher_notice_text_ = condition.value(QStringLiteral("teacher_notice")).toString();
    student_notice_text_ = condition.value(QStringLiteral("student_notice")).toString();
    if (teacher_notice_text_.isEmpty()) {
        teacher_notice_text_ =
            QStringLiteral("Detect your AV performance is not good,you could try to reconnect AV service.");
    }
    if (student_notice_text_.isEmpty()) {
        student_notice_text_ = QStringLiteral(
            "The bad AV quality of your student side, try to reconnect AV service that could resolve it.");
    }
    QJsonValue modesNode;
    strategy->GetSTRUNANode(QStringLiteral("SDKSWITCHERRORCODE_SWITCHMODE"), modesNode);
    const QJsonObject modes = modesNode.toObject();
    for (const CodeRow& row : CodeTable()) {
        const QJsonValue value = modes.value(QLatin1String(row.key));
        map_switch_sdk_mode_.insert(row.code, value.isDouble() ? value.toInt() : row.defaultMode);
    }
}

void ModelAutoSwitchSDK1V1::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kSwitchRows, connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelAutoSwitchSDK1V1::RegisterObserver()
{
    RegisterBroadcastSignal(true);
}

void ModelAutoSwitchSDK1V1::UnRegisterObserver()
{
    RegisterBroadcastSignal(false);
}

void ModelAutoSwitchSDK1V1::RegisterUserDataHandle()
{
    RegisterUserDataKey(kStudentErrorKey);
    RegisterUserDataKey(kTeacherOrderKey);
}

void ModelAutoSwitchSDK1V1::OnUserDefineDataNotify(quint64, quint64 senderUid, long dataType, QString text)
{
    if (dataType == kStudentErrorKey) {
        OnStudentRequestSwitchSDK(senderUid, text);
    } else if (dataType == kTeacherOrderKey) {
        OnTeacherRequestStudentReconnectSDK(senderUid, text);
    }
}

void ModelAutoSwitchSDK1V1::OnAVSDKValidList(QVector<EAVSDKType> lpSDKList)
{
    vec_valid_sdk_ = std::move(lpSDKList);
}

void ModelAutoSwitchSDK1V1::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType eSDK, unsigned long dwErr)
{
    if (dwErr == 0) {
        const int index = vec_valid_sdk_.indexOf(eSDK);
        if (index >= 0) {
            int_sdk_index_ = index;
        }
    }
    e_current_sdk_ = eSDK;
}

void ModelAutoSwitchSDK1V1::OnSdkErrorCode(unsigned long dwType, unsigned long dwCode)
{
    b_student_need_ = false;
    DealSdkErrorCode(quint32(dwType), quint32(dwCode));
}

void ModelAutoSwitchSDK1V1::Send(long key, const QJsonObject& payload)
{
    QString text = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    text.replace(QStringLiteral("\\\\u"), QStringLiteral("\\u"));
    if (m_sender) {
        m_sender(quint16(key), text);
        return;
    }
    SVCManager::GetInstance()->SendUserDefineData(GetCID(), quint16(key), text);
}

void ModelAutoSwitchSDK1V1::DealSdkErrorCode(quint32 type, quint32 code)
{
    if (IsStudent()) {
        Send(kStudentErrorKey,
             QJsonObject{{QStringLiteral("type"), qint64(type)}, {QStringLiteral("code"), qint64(code)}});
        return;
    }
    if (!IsTeacher()) {
        return;
    }
    auto* view = dynamic_cast<ViewAutoSwitchSDK1V1*>(GetRoomView().get());
    if (view && view->IsNoticeShowing()) {
        QZ_LOG(
            LogLevel::Plain,
            QStringLiteral("OnSdkErrorCode(%1, %2) The prompt box is being displayed and cannot be displayed "
                           "repeatedly")
                .arg(type)
                .arg(code));
        return;
    }
    if (ulong_show_switch_sdk_notice_times_ + 1 > ulong_max_show_switch_sdk_notice_frequency_) {
        ++ulong_show_switch_sdk_notice_times_;
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnSdkErrorCode ulong_show_switch_sdk_notice_times_(%1) > "
                                               "ulong_max_show_switch_sdk_notice_frequency_(%2)")
                                    .arg(ulong_show_switch_sdk_notice_times_)
                                    .arg(ulong_max_show_switch_sdk_notice_frequency_));
        return;
    }
    const quint32 elapsed = Now() - ulong_last_notice_time_;
    if (ulong_last_notice_time_ != 0 && elapsed < ulong_min_show_switch_sdk_notice_interval_ * 1000) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("OnSdkErrorCode ulTime(%1) < ulong_min_show_switch_sdk_notice_interval_(%2)")
                   .arg(elapsed)
                   .arg(ulong_min_show_switch_sdk_notice_interval_));
        return;
    }
    const auto mode = map_switch_sdk_mode_.constFind(int(code));
    if (mode == map_switch_sdk_mode_.constEnd()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("OnSdkErrorCode  map_switch_sdk_mode_ 没有找到对应的操作,数值错误 code=%1")
                   .arg(code));
        return;
    }
    if (mode.value() != 0) {
        if (vec_valid_sdk_.size() < 2) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("OnSdkErrorCode  需要切换到下一个SDK,但是没有可以切换的SDK"));
            return;
        }
        ++int_sdk_index_;
        e_switch_sdk_ = vec_valid_sdk_.at(int_sdk_index_ % vec_valid_sdk_.size());
    } else {
        e_switch_sdk_ = e_current_sdk_;
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("OnSdkErrorCode  需要切换到当前SDK=%1").arg(int(e_switch_sdk_)));
    }
    ++ulong_show_switch_sdk_notice_times_;
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnSdkErrorCode(%1, %2) times=%3")
                                .arg(type)
                                .arg(code)
                                .arg(ulong_show_switch_sdk_notice_times_));
    ulong_switch_reason_ = code;
    if (view) {
        view->ShowSwitchNotice(ulong_max_wait_time_,
                               b_student_need_ ? student_notice_text_ : teacher_notice_text_,
                               b_student_need_);
    }
}

void ModelAutoSwitchSDK1V1::OnStudentRequestSwitchSDK(quint64 senderUid, const QString& content)
{
    // The room's routing obeyed the writer by the key's row; only the
    // teacher's model acts on the student's report.
    if (!IsTeacher()) {
        return;
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("(senderUid=%1, lpszContent=%2)").arg(senderUid).arg(content.left(256)));
    const QJsonDocument doc = jsontext::Parse(content.toUtf8());
    int type = 0;
    int code = 0;
    if (!doc.isObject() || !IntOf(doc.object(), "type", &type) || !IntOf(doc.object(), "code", &code) ||
        type < 0 || code < 0) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("malformed engine error from the student, ignored"));
        return;
    }
    b_student_need_ = true;
    DealSdkErrorCode(quint32(type), quint32(code));
}

void ModelAutoSwitchSDK1V1::OnTeacherRequestStudentReconnectSDK(quint64 senderUid, const QString& content)
{
    if (!IsStudent()) {
        return;
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("(senderUid=%1, lpszContent=%2)").arg(senderUid).arg(content.left(256)));
    const QJsonDocument doc = jsontext::Parse(content.toUtf8());
    int type = 0;
    if (!doc.isObject() || !IntOf(doc.object(), "type", &type)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("malformed engine order from the teacher, ignored"));
        return;
    }
    IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    if (!service) {
        return;
    }
    if (type != 0) {
        service->SetSwitchMode(SDK_SWITCH_IN_CLASS);
    } else {
        service->ReconnectAVSDK();
    }
}

void ModelAutoSwitchSDK1V1::OnSwitchNoticeFinished(bool reconnect)
{
    if (reconnect) {
        emit BroadcastSignalManager::GetInstance()->signal_IServiceQZScreenSharing_SwitchScreenSharing(
            e_switch_sdk_);
        IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
        if (e_switch_sdk_ == e_current_sdk_) {
            if (b_student_need_) {
                Send(kTeacherOrderKey, QJsonObject{{QStringLiteral("type"), 0}});
            } else if (service) {
                service->ReconnectAVSDK();
            }
        } else {
            Send(kTeacherOrderKey, QJsonObject{{QStringLiteral("type"), 1}});
            if (service) {
                service->ResponseSwitchAVSDK(e_switch_sdk_);
            }
        }
        ReportSdkSwitch();
    }
    ulong_last_notice_time_ = Now();
    if (ulong_last_notice_time_ == 0) {
        // 0 means "never answered": an answer at the clock's start counts too.
        ulong_last_notice_time_ = 1;
    }
    ulong_switch_reason_ = 0;
}

void ModelAutoSwitchSDK1V1::ReportSdkSwitch()
{
    QString version;
    if (IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr) {
        service->GetSDKVersion(version);
    }
    const IQZUser* user = GetUser();
    const IQZCourse* course = GetCourse();
    QJsonObject record;
    record.insert(QStringLiteral("app_switch_time"),
                  QString::number(TimeUtils::GetInstance()->GetCurrentCRTMSecond()));
    record.insert(QStringLiteral("app_sdk_version"), version);
    record.insert(QStringLiteral("app_source_sdkID"), QString::number(int(e_switch_sdk_)));
    record.insert(QStringLiteral("app_switch_reason"), QString::number(ulong_switch_reason_));
    record.insert(QStringLiteral("app_switch_type"),
                  b_student_need_ ? QStringLiteral("1") : QStringLiteral("0"));
    record.insert(QStringLiteral("app_type"), QStringLiteral("windows"));
    record.insert(QStringLiteral("app_userId"), QString::number(user ? user->GetRelId() : 0));
    record.insert(QStringLiteral("app_courseId"), QString::number(course ? course->GetId() : 0));
    record.insert(QStringLiteral("app_user_role"), QString::number(user ? user->GetRoleStyle() : 0));
    RealLogModel::GetInstance()->SendTextLog(
        "sdk_switch", "log_message", QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)),
        true);
}

// ------------------------------------------------------------------- view

ViewAutoSwitchSDK1V1::ViewAutoSwitchSDK1V1(const RoomContext* context) : RoomViewDelegate(context) {}

ViewAutoSwitchSDK1V1::~ViewAutoSwitchSDK1V1()
{
    CloseSwitchNotice();
}

void ViewAutoSwitchSDK1V1::DestroyAllWnd()
{
    CloseSwitchNotice();
}

AutoSwitchSDKNotice* ViewAutoSwitchSDK1V1::Notice() const
{
    return m_notice.data();
}

bool ViewAutoSwitchSDK1V1::IsNoticeShowing() const
{
    return !m_notice.isNull();
}

void ViewAutoSwitchSDK1V1::CloseSwitchNotice()
{
    if (m_notice) {
        // Deleted on close; the guard forgets it by itself.
        m_notice->disconnect(this);
        m_notice->close();
    }
    m_notice = nullptr;
}

void ViewAutoSwitchSDK1V1::ShowSwitchNotice(quint32 waitSec, const QString& text, bool studentNeed)
{
    CloseSwitchNotice();
    auto* notice = new AutoSwitchSDKNotice(int(waitSec), text, studentNeed, RoomWindowParent());
    m_notice = notice;
    notice->setFixedSize(kNoticeWidth, kNoticeHeight);
    notice->show();
    connect(notice, &AutoSwitchSDKNotice::SignalFinishedNotice, this,
            &ViewAutoSwitchSDK1V1::OnNoticeFinished);
    if (const QWidget* chat = FindRoomChildWidget(QStringLiteral("room_chat_web"))) {
        const QPoint topLeft = chat->mapToGlobal(QPoint(0, 0));
        notice->move(topLeft.x() + (chat->width() - kNoticeWidth) / 2,
                     topLeft.y() + chat->height() - kNoticeHeight);
    }
}

void ViewAutoSwitchSDK1V1::OnNoticeFinished(int result, bool studentNeed)
{
    if (auto* model = dynamic_cast<ModelAutoSwitchSDK1V1*>(GetRoomModel())) {
        model->OnSwitchNoticeFinished(result == AutoSwitchSDKNotice::Reconnect);
    }
    InsertLog(CourseDataLogEvent(kNoticeEvent), CourseDataLogAction(result), GetCurrentUserUID(),
              CourseDataLogModule(1), CourseDataLogStatus(0),
              studentNeed ? QStringLiteral("2") : QStringLiteral("1"));
    CloseSwitchNotice();
}
