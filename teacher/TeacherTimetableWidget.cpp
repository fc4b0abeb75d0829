#include "TeacherTimetableWidget.h"

#include "NoticeWidget.h"
#include "bus/BroadcastSignalManager.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "data/RoomStatistics.h"
#include "log/LogManager.h"
#include "ping/NetPingToolToolManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "roles/ClassRoles.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "utils/SystemMonitor.h"
#include "utils/TimeUtils.h"

#include "json/JsonHelper.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QSound>
#include <QTimer>
#include <QUrl>
#include <mutex>

namespace {

constexpr int kSuggestRefreshMs = 500;
const char kPageTag[] = "RUDIDADO";

std::once_flag g_hostReportOnce;

// The signed-in user's uid; the data provider's user is the façade's.
quint64 UserUid()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    return user != nullptr ? user->GetUID() : 0;
}

// A number of a notice or note, also when given as a string; 0 when absent.
quint64 ReadU64(const QJsonObject& object, const char* key)
{
    quint64 value = 0;
    JsonHelper::GetValue(object, QString::fromLatin1(key), value);
    return value;
}

qint64 ReadI64(const QJsonObject& object, const char* key)
{
    qint64 value = 0;
    JsonHelper::GetValue(object, QString::fromLatin1(key), value);
    return value;
}

} // namespace

TeacherTimetableWidget::TeacherTimetableWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(tr("TeacherTimetableWidget"));
    setWindowTitle(QStringLiteral("TeacherTimetableWidget"));
    cef_ = new QZCefQt(this);
    connect(cef_, &QZCefQt::OnJsCallCPlus, this, &TeacherTimetableWidget::OnJSCallCPlusPlusSlot);
    connect(cef_, &QZCefQt::OnLoadEnd, this, &TeacherTimetableWidget::OnLoadEndSlot);
    connect(cef_, &QZCefQt::OnLoadError, this, &TeacherTimetableWidget::OnLoadErrorSlot);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cef_);
    setLayout(layout);
    // The class manager answers inside the emit of SignalIsInClass.
    connect(MainCommonBridge::GetInstance(), &MainCommonBridge::SignalInClassRes, this,
            &TeacherTimetableWidget::SlotCheckInClassRes, Qt::DirectConnection);
    RegisterBroadcastSignal(true);
}

TeacherTimetableWidget::~TeacherTimetableWidget()
{
    RegisterBroadcastSignal(false);
}

QString TeacherTimetableWidget::BuildTimeTableUrl() const
{
    QString url;
    QZUrlManager::GetInstance()->GetTimeTableURL(DataProvider::GetInstance()->GetQZUser(), width(), height(),
                                                 url);
    return url;
}

void TeacherTimetableWidget::LoadUrl(const QString& url)
{
    if (!browser_created_) {
        browser_created_ = true;
        cef_->CreateBrowser(url, QString::fromLatin1(kPageTag), false);
    } else {
        cef_->LoadUrl(url, true);
    }
}

void TeacherTimetableWidget::LoadTimeTable()
{
    b_is_outclass_speechgrading_ = false;
    const QString url = BuildTimeTableUrl();
    std::call_once(g_hostReportOnce, [this, &url]() { ReportAndPingHosts(url); });
    LoadUrl(url);
}

void TeacherTimetableWidget::ReportAndPingHosts(const QString& url)
{
    const QString host = QUrl(url).host(QUrl::FullyDecoded);
    // Written by a JSON writer: a host is outside text.
    QString reserved;
    JsonHelper::ToJsonString(QJsonObject{{QStringLiteral("main_host"), host}}, reserved);
    SVCManager::GetInstance()->InsertLog(9027, 0, UserUid(), 0, 0, 0, 2, 0, reserved);
    QPointer<TeacherTimetableWidget> guard(this);
    for (const MainHostInfo& entry : DataProvider::GetInstance()->GetCourseTableHostList()) {
        NetPingToolToolManager::GetInstance()->ReportPingHost(entry.host, [guard](PingRes res) {
            // On the reporter's worker: only post; the application object
            // outlives every widget, and the guard is read on the GUI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, res]() {
                    if (guard) {
                        guard->OnPingResult(res);
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

void TeacherTimetableWidget::OnPingResult(const PingRes& res)
{
    MainHostInfo info;
    info.host = QString::fromStdString(res.domain);
    info.delay = res.delay;
    DataProvider::GetInstance()->ModifyCourseTableHostList(info);
    QZ_LOG(LogLevel::Plain, QStringLiteral("loadtimetable delay:%1,ip:%2,domain:%3")
                                .arg(res.delay)
                                .arg(QString::fromStdString(res.ip), info.host));
}

QString TeacherTimetableWidget::HostUrl(const QString& host, const QString& defaultUrl)
{
    const QUrl base(defaultUrl);
    QString url;
    if (!host.contains(QLatin1String("http"))) {
        url = QStringLiteral("https://");
    }
    url += host + base.path(QUrl::FullyDecoded) + QLatin1Char('?') + base.query(QUrl::PrettyDecoded);
    return url;
}

void TeacherTimetableWidget::ChangeUrlLoadTimeTable(const QString& host)
{
    if (host.isEmpty()) {
        return;
    }
    const QString url = HostUrl(host, BuildTimeTableUrl());
    QZ_LOG(LogLevel::Plain, QStringLiteral("url:%1").arg(url));
    LoadUrl(url);
}

void TeacherTimetableWidget::ReloadTimeTable()
{
    if (!browser_created_) {
        return;
    }
    b_is_outclass_speechgrading_ = false;
    cef_->Reload(true);
}

void TeacherTimetableWidget::OnLoadEndSlot(QString lpwsUrl, bool bMain, int httpStatusCode)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("lpwsUrl=%1,bMain=%2,httpStatusCode=%3")
                                .arg(lpwsUrl)
                                .arg(bMain ? 1 : 0)
                                .arg(httpStatusCode));
    if (refresh_timer_ == nullptr) {
        refresh_timer_ = new QTimer(this);
        refresh_timer_->setSingleShot(true);
        connect(refresh_timer_, &QTimer::timeout, this, &TeacherTimetableWidget::SlotNativeH5SuggestRefresh);
    }
    refresh_timer_->start(kSuggestRefreshMs);
}

void TeacherTimetableWidget::SlotNativeH5SuggestRefresh()
{
    if (refresh_timer_ != nullptr) {
        refresh_timer_->stop();
    }
    if (cef_ != nullptr) {
        cef_->CallJs(QStringLiteral("native_h5_suggestRefresh"), QString());
    }
}

void TeacherTimetableWidget::OnLoadErrorSlot(QString lpwsUrl, bool bMain, int nError)
{
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral("lpwsUrl=%1,bMain=%2,httpStatusCode=%3").arg(lpwsUrl).arg(bMain ? 1 : 0).arg(nError));
}

void TeacherTimetableWidget::closeEvent(QCloseEvent* event)
{
    if (notice_widget_ != nullptr && notice_widget_->isVisible()) {
        notice_widget_->closeQZDialog();
    }
    cef_->CloseBrowser();
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------- page calls

void TeacherTimetableWidget::OnJSCallCPlusPlusSlot(QString url, QString id, QString content)
{
    const char* fn = "TeacherTimetableWidget::OnJSCallCPlusPlusSlot";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain, QStringLiteral("url=%1,").arg(url));
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain, QStringLiteral("id=%1,").arg(id));
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain, QStringLiteral("content=%1,").arg(content));
    last_call_id_ = id;
    auto is = [&id](const char* known) { return id.compare(QLatin1String(known), Qt::CaseInsensitive) == 0; };
    MainCommonBridge* bridge = MainCommonBridge::GetInstance();
    if (is("cpp_LoadComplete")) {
        return;
    }
    if (is("cpp_TokenError")) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain, QStringLiteral("token error=%1").arg(content));
        emit bridge->SignalOutClassTokenError();
    } else if (is("cpp_ClassList")) {
        emit bridge->SignalClassList(content);
    } else if (is("cpp_CocosRules")) {
        SendCocosRules();
    } else if (is("cpp_DeviceInfo")) {
        SendDeviceInfo();
    } else if (is("cpp_EnterAgoraClass")) {
        pending_content_ = content;
        emit bridge->SignalIsInClass();
    } else if (is("cpp_EnterClass")) {
        OnEnterClass(content);
    } else if (is("cpp_book_a_lesson")) {
        OnBookALesson(content);
    } else if (is("cpp_NoteBeforeClass")) {
        onDealNoteBeforeClassJS(content);
    } else if (is("cpp_NoticeEnterClass")) {
        onDealNoticeEnterClassJS(content);
    } else if (is("cpp_NoteRecentlyClass")) {
        QZ_LOG_FN(
            QLatin1String(fn), LogLevel::Plain,
            QStringLiteral("[QZClient] NoteRecentlyClass Substitute data js call cpp:[%1]").arg(content));
    } else if (is("h5_native_open_answer_page")) {
        pending_content_ = content;
        emit bridge->SignalIsInClass();
    } else if (is("cpp_OpenURL")) {
        OnOpenUrl(content);
    } else if (is("cpp_QzpBookInfo")) {
        emit emitQZPContentInfo(content);
    }
}

void TeacherTimetableWidget::SendCocosRules()
{
    DataProvider* data = DataProvider::GetInstance();
    QJsonObject reply;
    reply.insert(QStringLiteral("cocos_rules"), data->GetRulesInfo());
    reply.insert(QStringLiteral("last_score"), data->GetLastScore());
    reply.insert(QStringLiteral("current_cpu_usage"), SystemMonitor::GetInstance()->GetCPUUsage());
    reply.insert(QStringLiteral("current_memory_usage"), SystemMonitor::GetInstance()->GetMemoryUsage());
    QString text;
    JsonHelper::ToJsonString(reply, text);
    QZ_LOG(LogLevel::Plain, QStringLiteral("cocos rules json=%1").arg(text));
    if (cef_ != nullptr) {
        cef_->CallJs(QStringLiteral("native_h5_cocosRules"), text);
    }
}

void TeacherTimetableWidget::SendDeviceInfo()
{
    RealLogModel* model = RealLogModel::GetInstance();
    QJsonObject reply;
    reply.insert(QStringLiteral("cpu_name"), model->GetGetCpuName());
    reply.insert(QStringLiteral("memory"), model->GetMemory());
    reply.insert(QStringLiteral("device_id"), model->GetNewDeviceOnlyId());
    reply.insert(QStringLiteral("app_version"), ConfigManager::GetInstance()->GetBuildVersion());
    QString text;
    JsonHelper::ToJsonString(reply, text);
    if (cef_ != nullptr) {
        cef_->CallJs(QStringLiteral("native_h5_deviceInfo"), text);
    }
}

void TeacherTimetableWidget::OnBookALesson(const QString& content)
{
    const char* fn = "TeacherTimetableWidget::OnBookALesson";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
              QStringLiteral("课表预约或者修改教材 json=%1").arg(content));
    QJsonObject object;
    if (!JsonHelper::ParseJson(content.toUtf8(), object)) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("课表预约或者修改教材 json fail"));
        return;
    }
    QString url;
    if (!JsonHelper::GetValue(object, QStringLiteral("book_a_lesson_url"), url)) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("课表预约book_a_lesson_url json fail"));
        return;
    }
    emit BookALessonUrl(url);
}

QString TeacherTimetableWidget::OpenUrlTarget(const QString& content)
{
    if (content.isEmpty()) {
        return QString();
    }
    if (content.startsWith(QLatin1String("http://")) || content.startsWith(QLatin1String("https://"))) {
        return content;
    }
    return QStringLiteral("https://") + content;
}

void TeacherTimetableWidget::OnOpenUrl(const QString& content)
{
    const QString url = OpenUrlTarget(content);
    if (url.isEmpty()) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("url_string:%1").arg(url));
    QDesktopServices::openUrl(QUrl(url));
}

// ---------------------------------------------------------------- into a class

bool TeacherTimetableWidget::BeginHandOff(const char* function)
{
    if (handing_off_) {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Info,
                  QStringLiteral("an enter hand-off is still running: refused"));
        return false;
    }
    handing_off_ = true;
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QStringLiteral("start enter"));
    return true;
}

void TeacherTimetableWidget::EndHandOff(const char* function)
{
    handing_off_ = false;
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QStringLiteral("enter finish"));
}

void TeacherTimetableWidget::OnEnterClass(const QString& content)
{
    const char* fn = "TeacherTimetableWidget::OnEnterClass";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain, QStringLiteral("课表调用进教室 json=%1").arg(content));
    if (b_is_outclass_speechgrading_) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("b_is_outclass_speechgrading_ true"));
        return;
    }
    bool inAgoraClass = false;
    emit MainCommonBridge::GetInstance()->SignalIsInAgoraClass(inAgoraClass);
    if (inAgoraClass) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("already in agora class"));
        return;
    }
    if (handing_off_) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("an enter hand-off is still running: refused"));
        return;
    }
    DataProvider::GetInstance()->dealEnterLeaveRoomReport(true, false, ENTER_ROOM_MODE_0);
    QPointer<TeacherTimetableWidget> self(this);
    if (!BeginHandOff(fn)) {
        return;
    }
    emit MainCommonBridge::GetInstance()->SignalEnterClassCourseJson(content, ENTER_ROOM_MODE_0);
    if (self) {
        EndHandOff(fn);
    }
}

void TeacherTimetableWidget::EnterByCidAndStyle(quint64 courseId, int courseStyle)
{
    const char* fn = "TeacherTimetableWidget::EnterByCidAndStyle";
    QPointer<TeacherTimetableWidget> self(this);
    if (!BeginHandOff(fn)) {
        return;
    }
    emit MainCommonBridge::GetInstance()->SignalEnterClassCourseByCidAndStyle(
        static_cast<COURSEID>(courseId), static_cast<ECourseStyle>(courseStyle));
    if (self) {
        EndHandOff(fn);
    }
}

void TeacherTimetableWidget::SlotCheckInClassRes(bool& res)
{
    const char* fn = "TeacherTimetableWidget::SlotCheckInClassRes";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
              QStringLiteral("SlotCheckInClassRes res:%1").arg(res ? 1 : 0));
    if (res) {
        return;
    }
    if (last_call_id_.compare(QLatin1String("h5_native_open_answer_page"), Qt::CaseInsensitive) == 0) {
        QJsonObject object;
        if (!JsonHelper::ParseJson(pending_content_.toUtf8(), object)) {
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
                      QStringLiteral("QJsonParse::ReadJson fail:%1").arg(pending_content_));
            return;
        }
        QString url;
        if (!JsonHelper::GetValue(object, QStringLiteral("url"), url)) {
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("GetJsonStringUTF16 fail"));
            return;
        }
        emit JumpUrl(url);
    } else if (last_call_id_.compare(QLatin1String("cpp_EnterAgoraClass"), Qt::CaseInsensitive) == 0) {
        SVCManager::GetInstance()->InsertLog(79, 0, UserUid(), 0, 0, 0, 2, 0, pending_content_);
        emit EnterAgoraClass(pending_content_);
    }
}

void TeacherTimetableWidget::PlayShowPopSound()
{
    const QString path = IniManager::GetProcessFolderPath() + QStringLiteral("/sound/showpop.wav");
    if (QFile::exists(path)) {
        QSound::play(path);
    }
}

void TeacherTimetableWidget::onDealNoticeEnterClassJS(const QString& content)
{
    const char* fn = "TeacherTimetableWidget::onDealNoticeEnterClassJS";
    if (content.isEmpty()) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_NoticeEnterClass json is null."));
        return;
    }
    QJsonObject object;
    if (!JsonHelper::ParseJson(content.toUtf8(), object)) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
                  QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_NoticeEnterClass parse json fail, json=%1.")
                      .arg(content));
        return;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
              QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_NoticeEnterClass parse json , json=%1.")
                  .arg(content));
    const quint64 start = ReadU64(object, "startTimeStamp");
    const quint64 id = ReadU64(object, "id");
    const quint32 end = static_cast<quint32>(ReadU64(object, "end"));
    const int classTypeId = static_cast<int>(ReadI64(object, "classTypeId"));
    course_id_ = id;
    course_style_ = classTypeId;
    if (noticed_course_ids_.count(id) != 0) {
        QZ_LOG_FN(
            QLatin1String(fn), LogLevel::Plain,
            QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_NoticeEnterClass ullCourseId(%1) already notice.")
                .arg(id));
        return;
    }
    const quint64 now = static_cast<quint64>(TimeUtils::GetInstance()->GetCurrentBeijingCRTSecond());
    qint32 countdown = 0;
    qint32 closeTime = 0;
    if (now < start) {
        countdown = static_cast<qint32>(start - now);
        closeTime = countdown + static_cast<qint32>(end);
        QZ_LOG_FN(
            QLatin1String(fn), LogLevel::Plain,
            QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_NoticeEnterClass before class countdown=%1, "
                           "closetime=%2")
                .arg(countdown)
                .arg(closeTime));
    } else if (now >= start + end) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
                  QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_NoticeEnterClass cannot show windows, "
                                 "ulCloseSecond=%1.")
                      .arg(end));
        return;
    } else {
        countdown = 0;
        closeTime = static_cast<qint32>(start + end - now);
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
                  QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_NoticeEnterClass after class countdown=%1, "
                                 "closetime=%2")
                      .arg(countdown)
                      .arg(closeTime));
    }
    bool inOtherClass = false;
    quint64 currentKey = 0;
    int currentStyle = 0;
    if (QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->getCurrentCourse()) {
        currentKey = course->GetCourseKey();
        currentStyle = static_cast<int>(course->GetCourseStyle());
        if (currentKey == id) {
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("already in current class room."));
            return;
        }
        inOtherClass = true;
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    const QString reserved = QStringLiteral("{\"user_id\":\"%1\",\"appoint_id\": \"%2\"}")
                                 .arg(user != nullptr ? user->GetRelId() : 0)
                                 .arg(id);
    SVCManager::GetInstance()->InsertLog(45, 0, UserUid(), 0, currentKey, currentStyle, 2, 0, reserved);
    if (notice_widget_ != nullptr) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("already show notice widget.."));
        return;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("will notice teacher enter class."));
    QWidget* parent = inOtherClass && DataProvider::GetInstance()->GetRoomWidget() != nullptr
                          ? DataProvider::GetInstance()->GetRoomWidget()
                          : this;
    QPointer<TeacherTimetableWidget> self(this);
    QPointer<NoticeWidget> notice = new NoticeWidget(parent);
    notice_widget_ = notice;
    // The dialog enters the course it was opened for, whatever later
    // notes and notices write into course_id_.
    connect(notice, &NoticeWidget::sigEnterRoom, this, [this, id, classTypeId]() {
        QZ_LOG(LogLevel::Info, QStringLiteral("NoticeWidget enter room. "));
        DataProvider::GetInstance()->dealEnterLeaveRoomReport(true, false, ENTER_ROOM_MODE_3);
        EnterByCidAndStyle(id, classTypeId);
    });
    notice->init(false);
    notice->setNoticeInfo(inOtherClass, countdown, closeTime, classTypeId == 0 && !device_setting_open_);
    PlayShowPopSound();
    notice->execQZDialog();
    if (notice) {
        notice->deleteLater();
    }
    if (!self) {
        return;
    }
    notice_widget_ = nullptr;
    noticed_course_ids_.insert(id);
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("already notice teacher enter class."));
}

void TeacherTimetableWidget::onDealNoteBeforeClassJS(const QString& content)
{
    const char* fn = "TeacherTimetableWidget::onDealNoteBeforeClassJS";
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    const int role = user->GetRoleStyle();
    if (!roles::IsTeachingRole(role)) {
        return;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
              QStringLiteral("[QZClient] NoteBeforeClass Substitute data js call cpp : [%1]").arg(content));
    QJsonObject object;
    if (!JsonHelper::ParseJson(content.toUtf8(), object) || object.isEmpty()) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
                  QStringLiteral("[QZClient] CMainFrame::onDealNoteBeforeClassJS parse json fail, json=%1.")
                      .arg(content));
        return;
    }
    course_id_ = static_cast<quint64>(object.value(QStringLiteral("cid")).toDouble());
    course_style_ = object.value(QStringLiteral("style")).toInt();
    const int countdown = object.value(QStringLiteral("start")).toInt();
    const int closeTime = object.value(QStringLiteral("expire")).toInt();
    if (course_id_ == last_note_course_id_) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("same courseid."));
        return;
    }
    last_note_course_id_ = course_id_;
    bool inClass = false;
    if (QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->getCurrentCourse()) {
        inClass = true;
        if (course->GetCourseKey() == course_id_) {
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                      QStringLiteral("[QZClient] CMainFrame::onDealNoteBeforeClassJS in class is true."));
            return;
        }
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                  QStringLiteral(
                      "[QZClient] CMainFrame::onDealNoteBeforeClassJS in class is true but wrong class."));
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("will show enterclass room noticewidget."));
    if (notice_widget_ != nullptr) {
        return;
    }
    const quint64 id = course_id_;
    const int style = course_style_;
    QPointer<TeacherTimetableWidget> self(this);
    QPointer<NoticeWidget> notice = new NoticeWidget(this);
    notice_widget_ = notice;
    connect(notice, &NoticeWidget::sigEnterRoom, this, [this, id, style]() {
        QZ_LOG(LogLevel::Info, QStringLiteral("NoticeWidget enter room. "));
        EnterByCidAndStyle(id, style);
    });
    notice->init(true);
    notice->setNoticeInfo(inClass, countdown, closeTime, true);
    PlayShowPopSound();
    notice->execQZDialog();
    if (notice) {
        notice->deleteLater();
    }
    if (self) {
        notice_widget_ = nullptr;
    }
}

// ---------------------------------------------------------------- pushes

void TeacherTimetableWidget::RegisterBroadcastSignal(bool connectSignal)
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    if (connectSignal) {
        bus->ConnectSignalSlot(bus->get_IServicePushMsgCallback_OnCoursePushMessage_signal_name(), this,
                               bus->get_IServicePushMsgCallback_OnCoursePushMessage_slot_name());
    } else {
        bus->DisconnectSignalSlot(bus->get_IServicePushMsgCallback_OnCoursePushMessage_signal_name(), this,
                                  bus->get_IServicePushMsgCallback_OnCoursePushMessage_slot_name());
    }
}

void TeacherTimetableWidget::OnCoursePushMessage(unsigned long type, QString json,
                                                 QSharedPointer<PushNotifyInfo> data)
{
    switch (type) {
    case 0:
    case 1:
    case 3:
    case 8:
    case 13:
    case 14:
    case 1004:
        QZ_LOG(LogLevel::Plain, QStringLiteral("type=%1,json=%2").arg(type).arg(json));
        if (DataProvider::GetInstance()->GetRoomWidget() != nullptr) {
            ReloadTimeTable();
        } else {
            LoadTimeTable();
        }
        break;
    default:
        break;
    }
    OnCourseSubscribePushMsg(type, json, data);
    SVCManager::GetInstance()->InsertLog(9029, 0, UserUid(), 0, 0, 0, 2, 0, QString::number(type));
}

void TeacherTimetableWidget::OnCourseSubscribePushMsg(unsigned long type, const QString& json,
                                                      const QSharedPointer<PushNotifyInfo>& data)
{
    if (data.isNull()) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("type:%1").arg(type));
    emit emitCourseSubscribeMsg(static_cast<int>(type), data->beg_tm, json);
}
