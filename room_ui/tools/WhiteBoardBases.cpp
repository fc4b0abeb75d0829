#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "room/ClassNotices.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IServiceCourseMgr.h"
#include "room_ui/ModelWhiteBoardBase.h"
#include "room_ui/RoomContext.h"
#include "room_ui/ViewWhiteBoardBase.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "utils/TimeUtils.h"
#include "whiteboard/IWBControl.h"

#include "json/JsonHelper.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace {

constexpr int kReportTimeoutMs = 10000;

const BusSubscription kWhiteBoardRows[] = {
    BUS_ROW(IWBWindowCallback, OnWBSwitchCdn),
    BUS_ROW(IServiceQZRoomCallback, OnEnterQZRoom),
};

// The course-data log record of a switch.
constexpr CourseDataLogEvent kLogCdnSwitch = static_cast<CourseDataLogEvent>(33);
constexpr CourseDataLogAction kLogActionSwitched = static_cast<CourseDataLogAction>(1);
constexpr CourseDataLogModule kLogModuleClass = static_cast<CourseDataLogModule>(1);
constexpr CourseDataLogStatus kLogStatusOk = static_cast<CourseDataLogStatus>(0);

} // namespace

// ---------------------------------------------------------------- model

ModelWhiteBoardBase::ModelWhiteBoardBase(const RoomContext* context) : RoomModelDelegate(context) {}

ModelWhiteBoardBase::~ModelWhiteBoardBase() = default;

void ModelWhiteBoardBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kWhiteBoardRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelWhiteBoardBase::RegisterObserver()
{
    AddClassMgrSink(this);
    RegisterBroadcastSignal(true);
}

void ModelWhiteBoardBase::UnRegisterObserver()
{
    RegisterBroadcastSignal(false);
    RemoveClassMgrSink(this);
}

QString ModelWhiteBoardBase::PenColorText(int color)
{
    return QStringLiteral("%1").arg(static_cast<uint>(color) & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

void ModelWhiteBoardBase::OnEnterQZRoom(unsigned long dwErr)
{
    const IQZCourse* course = GetCourse();
    if (dwErr != 0 || !IsStudent() || course == nullptr) {
        return;
    }
    SVCManager::GetInstance()->RequestPenColor(course->GetCourseKey());
}

int ModelWhiteBoardBase::OnGetPenColorNotify(const GetPenColor_S2C* record)
{
    const IQZCourse* course = GetCourse();
    if (record == nullptr || course == nullptr) {
        return 0;
    }
    const room::PenColor reply = room::Read(*record);
    // The reply names its class; another class's colour is not ours.
    if (reply.classId != course->GetCourseKey()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("pen colour of class %1 refused in class %2")
                                      .arg(reply.classId)
                                      .arg(course->GetCourseKey()));
        return 0;
    }
    if (reply.color < 0 || reply.color > 0xFFFFFF) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("pen colour %1 is no RGB value: refused").arg(reply.color));
        return 0;
    }
    SVCManager::GetInstance()->AddConsistentStorage(
        course->GetCourseKey(), classrules::KeyFor(classrules::ClassKey::PenColor, GetCurrentUserUID()),
        PenColorText(reply.color));
    const RoomContext* context = GetRoomContext();
    if (IsStudent() && context != nullptr && context->GetWhiteBoardControl() != nullptr) {
        context->WhiteBoardControl()->OnPenColorChanged(static_cast<uint>(reply.color));
    }
    return 0;
}

int ModelWhiteBoardBase::NextCdnIndex(const IQZCourse& course)
{
    const int count = course.GetH5CdnCount();
    if (count <= 0) {
        return -1;
    }
    const QString source = course.GetStringValue(COURSE_KEY_H5_CONTROLLER);
    for (int i = 0; i < count; ++i) {
        const H5CdnEntry* entry = course.GetH5CdnAt(i);
        if (entry == nullptr || entry->host.isEmpty()) {
            continue;
        }
        if (source.contains(entry->host)) {
            return i < count - 1 ? i + 1 : 0;
        }
    }
    return 0;
}

void ModelWhiteBoardBase::ReplaceHost(QString& address, const QString& host)
{
    const QString current = QUrl(address).host(QUrl::FullyDecoded);
    if (current.isEmpty()) {
        return;
    }
    address.replace(current, host);
}

bool ModelWhiteBoardBase::SwitchCdn(QString& text, const QString& host)
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(text.toUtf8(), object) || object.isEmpty()) {
        return false;
    }
    QString source = object.value(QStringLiteral("courseH5Source")).toString();
    QString controller = object.value(QStringLiteral("controller")).toString();
    if (source.isEmpty() || controller.isEmpty()) {
        return false;
    }
    ReplaceHost(source, host);
    ReplaceHost(controller, host);
    object.insert(QStringLiteral("courseH5Source"), source);
    object.insert(QStringLiteral("controller"), controller);
    object.insert(QLatin1String(kSwitchCountKey), object.value(QLatin1String(kSwitchCountKey)).toInt() + 1);
    text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return true;
}

void ModelWhiteBoardBase::OnWBSwitchCdn()
{
    const IQZCourse* course = GetCourse();
    if (course == nullptr) {
        return;
    }
    const int index = NextCdnIndex(*course);
    if (index < 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no courseware hosts to switch to"));
        return;
    }
    const H5CdnEntry* entry = course->GetH5CdnAt(index);
    if (entry == nullptr || entry->host.isEmpty()) {
        return;
    }
    const QString host = entry->host;
    QString text = course->GetStringValue(COURSE_KEY_COURSE_JSON);
    // Each host of the list once per entry: the count travels in the text.
    const int switches =
        jsontext::Parse(text.toUtf8()).object().value(QLatin1String(kSwitchCountKey)).toInt();
    if (switches >= course->GetH5CdnCount()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("every courseware host failed in this entry (%1 switches): no further restart")
                   .arg(switches));
        return;
    }
    const RoomContext* context = GetRoomContext();
    IServiceCourseMgr* courseMgr = context != nullptr ? context->CourseManager() : nullptr;
    const bool restarts = !text.isEmpty() && courseMgr != nullptr && SwitchCdn(text, host);
    if (restarts) {
        QZ_LOG(LogLevel::Info, QStringLiteral("courseware host switch to %1: the class restarts").arg(host));
        courseMgr->ReStartRoom(text);
    } else {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("courseware host switch to %1 not possible: the class stays").arg(host));
    }
    // The failed host is reported and recorded whether or not the class
    // could move: the back end learns of it either way.
    if (!DataProvider::GetInstance()->IsStudyCenter()) {
        ReportSwitchCdn();
    }
    InsertLog(kLogCdnSwitch, kLogActionSwitched, GetCurrentUserUID(), kLogModuleClass, kLogStatusOk, host);
    if (restarts) {
        emit cdnSwitched(host);
    }
}

bool ModelWhiteBoardBase::ReportSwitchCdn()
{
    const IQZCourse* course = GetCourse();
    const IQZUser* user = GetUser();
    if (course == nullptr || user == nullptr) {
        return false;
    }
    QString url;
    QZUrlManager::GetInstance()->GetH5HostActionUrl(
        course->GetCourseKey(), course->GetCourseStyle(), user,
        static_cast<quint64>(TimeUtils::GetInstance()->GetCurrentCRTSecond()), url);
    if (url.isEmpty()) {
        return false;
    }
    NetworkManager::GetInstance()->Post(url, QByteArray(), kSwitchReportTask, this, nullptr, kReportTimeoutMs,
                                        QVariant());
    return true;
}

// ---------------------------------------------------------------- view

ViewWhiteBoardBase::ViewWhiteBoardBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewWhiteBoardBase::~ViewWhiteBoardBase() = default;

void ViewWhiteBoardBase::LeftForLater()
{
    if (const RoomContext* context = GetRoomContext()) {
        const QPointer<ViewWhiteBoardBase> self(this);
        context->SetWhiteBoardMaker([self]() {
            if (self) {
                self->MakeIfLeft();
            }
        });
    }
}

void ViewWhiteBoardBase::OpenWhiteBoard()
{
    const RoomContext* context = GetRoomContext();
    QWidget* frame = FindRoomChildWidget(QStringLiteral("frame_whiteboard"));
    if (context != nullptr && frame != nullptr) {
        context->StartWhiteBoard(frame);
    }
}

void ViewWhiteBoardBase::DestroyAllWnd()
{
    const RoomContext* context = GetRoomContext();
    if (context != nullptr && context->GetWhiteBoardControl() != nullptr) {
        context->WhiteBoardControl()->CloseBrowser();
    }
}
