#include "QZWhiteBoard1V1H5.h"

#include "WBHelpers.h"
#include "WBRoles.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassStorageRecords.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/CourseRole.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "report/ReportRealLogManager.h"
#include "roles/ClassRoles.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"

#include "json/JsonHelper.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QRunnable>
#include <QTextStream>
#include <QThreadPool>
#include <QVector>
#include <utility>

using wbhelpers::ClassMgr;
using wbhelpers::CrashText;
using wbhelpers::Indented;

namespace {

// What the page reads itself, for the rule walk and the one check before
// the page hears it.
const classrules::SinkHandler kPageNotice(classrules::ClassData::Message,
                                          classrules::kBoardPageNoticeMessage);

const char kClass[] = "QZWhiteBoard1V1H5";

QString Dec(quint64 value)
{
    return QString::number(value);
}
} // namespace

QZWhiteBoard1V1H5::QZWhiteBoard1V1H5(QWidget* parent) : QZWhiteBoardWeb(parent) {}

QZWhiteBoard1V1H5::~QZWhiteBoard1V1H5()
{
    m_webglCancelled->store(true);
    if (!m_uploader.isNull()) {
        disconnect(m_uploader.data(), &QZUploadScoreFile::emitUploadRes, this,
                   &QZWhiteBoard1V1H5::slotUploadScoreRes);
        m_uploader->StopCloudThread();
        m_uploader.reset();
    }
}

bool QZWhiteBoard1V1H5::CreateWB()
{
    if (browser_.isNull()) {
        MakeBrowser(this);
        connect(browser_, &QZCefQt::emitRenderProcessTerminated, this,
                &QZWhiteBoard1V1H5::slotRenderProcessTerminated);
        connect(browser_, &QZCefQt::OnBrowserCloseComplete, this,
                &QZWhiteBoard1V1H5::slotBrowserCloseComplete);
        QString url;
        BrowserLoadUrl(url, false);
        if (url.isEmpty()) {
            return false;
        }
        InsertEventLog(59, 0, url);
        ShowPage(url, QLatin1String(kClass));
    }
    if (m_uploader.isNull() && user_ != nullptr && user_->GetRoleStyle() == roles::kStudent) {
        m_uploader.reset(new QZUploadScoreFile(user_, m_ossKeyUrlSource));
        connect(m_uploader.data(), &QZUploadScoreFile::emitUploadRes, this,
                &QZWhiteBoard1V1H5::slotUploadScoreRes);
        m_uploader->StartCloudThread();
    }
    return true;
}

bool QZWhiteBoard1V1H5::RefreshWB()
{
    if (!browser_.isNull()) {
        // A page that showed the class comes back to the class's page, not
        // to its first one.
        m_bRefreshReload = m_bPageLoadOk;
        QString url;
        BrowserLoadUrl(url, true);
    }
    return true;
}

void QZWhiteBoard1V1H5::ReloadTeaching()
{
    if (!browser_.isNull() && course_ != nullptr) {
        SwitchCdnLoadH5(LoadTryTeacherReload);
    }
}

void QZWhiteBoard1V1H5::BeforeNavigate(const QString& url)
{
    ReportPing(url);
}

void QZWhiteBoard1V1H5::UpdateAppointMemberList()
{
    QString list = QStringLiteral("{list:[]}");
    if (course_ != nullptr) {
        const auto entry = [](quint64 uid, const QString& name, const char* role) {
            QJsonObject object;
            object[QStringLiteral("userid")] = QStringLiteral("0");
            object[QStringLiteral("uid")] = QString::number(uid);
            object[QStringLiteral("name")] = name;
            object[QStringLiteral("role")] = QLatin1String(role);
            return object;
        };
        QJsonArray members;
        members.append(entry(course_->GetInt64Value(COURSE_KEY_TEACHER_UID),
                             course_->GetStringValue(COURSE_KEY_TEACHER_NAME_2), "tea"));
        members.append(entry(course_->GetInt64Value(COURSE_KEY_STUDENT_UID),
                             course_->GetStringValue(COURSE_KEY_STUDENT_NAME), "stu"));
        list = Indented(QJsonObject{{QStringLiteral("list"), members}});
    }
    SendAppointMemberList(list);
}

void QZWhiteBoard1V1H5::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> member)
{
    if (course_ == nullptr || user_ == nullptr || member.isNull()) {
        return;
    }
    const quint64 studentUid = course_->GetInt64Value(COURSE_KEY_STUDENT_UID);
    const int role = member->GetRole();
    if (role == roles::kConsultant) {
        SendOtherEnter(QStringLiteral("cc"));
    } else if (role == roles::kCritic) {
        SendOtherEnter(QStringLiteral("crit"));
    } else if (roles::IsStudentRole(role)) {
        if (member->GetUID() != user_->GetUID()) {
            SendOtherEnter(QStringLiteral("stu"));
        }
    } else if (role == roles::kAnonymous) {
        SendOtherEnter(QStringLiteral("anonymous"));
    }
    const bool videoNotice = is_teacher && member->GetUID() == studentUid &&
                             !member->HasFeature(QStringLiteral("support_new_qzp"));
    UpdateAppointMemberList();
    QString description;
    if (DescribeUserForStyle(member, description, class_ui_style_)) {
        MemberChange(QStringLiteral("enter"), QStringLiteral("stu"), description);
    }
    if (videoNotice) {
        SendAtOnce(QStringLiteral("cpp2js_isAllowPlayVideo"), QStringLiteral("{\"type\":\"class\"}"));
    }
}

void QZWhiteBoard1V1H5::slotLoadEnd(QString strUrl, bool main, int httpStatusCode)
{
    if (main) {
        QJsonObject report;
        report[QStringLiteral("url")] = page_url_;
        report[QStringLiteral("content")] = source_url_;
        report[QStringLiteral("status")] = httpStatusCode;
        report[QStringLiteral("try_type")] = static_cast<int>(try_type_);
        report[QStringLiteral("try_process")] = 1;
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("QZWhiteBoard1V1H5::slotLoadEnd httpStatusCode:%1").arg(httpStatusCode));
        ReportLoadTry(try_type_, 1, Indented(report));
    }
    OnLoadEnd(strUrl, main, httpStatusCode);
}

void QZWhiteBoard1V1H5::OnLoadEnd(QString strUrl, bool bMain, int status)
{
    if (IsErrorAnswer(bMain, status)) {
        // The reload it was is over: a later load restores nothing.
        m_bRefreshReload = false;
        m_bCrashReload = false;
    }
    QZWhiteBoardWeb::OnLoadEnd(strUrl, bMain, status);
}

void QZWhiteBoard1V1H5::BeforeStartupMessages()
{
    if (is_teacher) {
        return;
    }
    const int role = CourseRoleOf(course_, user_);
    const bool student = roles::IsStudentRole(role);
    if (course_ == nullptr || !course_->GetRuntimeFlag() || student) {
        SendAtOnce(QStringLiteral("toolsColorSet"), QStringLiteral("{\"color\":\"0078FF\"}"));
    }
}

void QZWhiteBoard1V1H5::AfterLoadedNotice()
{
    SendAtOnce(QStringLiteral("cpp2js_isAllowPlayVideo"), QStringLiteral("{\"type\":\"self\"}"));
}

void QZWhiteBoard1V1H5::AfterLoadEnd(int status)
{
    const QString fn = Fn("OnLoadEnd");
    QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("etry_load_type_:%1").arg(static_cast<int>(try_type_)));
    const bool refreshOnly =
        std::exchange(m_bRefreshReload, false) && try_type_ == LoadTryFirst && !m_bCrashReload;
    if (refreshOnly && status == 200) {
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("refreshed page: the class's page and drawings again"));
        RestorePageState();
    }
    if (try_type_ != LoadTryFirst) {
        if (status == 200) {
            RestorePageState();
        }
        try_type_ = LoadTryFirst;
    }
    if (m_bCrashReload) {
        m_bCrashReload = false;
        if (status == 200) {
            QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("crash success SkipToPageAndPullSkia"));
            if (user_ != nullptr && course_ != nullptr) {
                SVCManager::GetInstance()->InsertLog(59, 14, user_->GetRelId(), 0, course_->GetId(),
                                                     course_->GetCourseStyle(), 2, 0, QString());
            }
            RestorePageState();
        }
    }
    if (status == 200) {
        if (!m_strInstructionData.isEmpty()) {
            SendAtOnce(QStringLiteral("instructionData"), m_strInstructionData);
        }
        m_bPageLoadOk = true;
        OnHideH5Loading();
        if (user_ != nullptr && course_ != nullptr) {
            CheckCefWebGLStatus();
        }
    }
}

void QZWhiteBoard1V1H5::RestorePageState()
{
    if (user_ == nullptr || course_ == nullptr) {
        return;
    }
    QJsonObject page;
    page[QStringLiteral("CID")] = Dec(course_->GetId());
    page[QStringLiteral("textBookID")] =
        Dec(static_cast<quint32>(static_cast<quint64>(course_->GetCourseId())));
    int kind = 0;
    if (IQZBook* book = course_->GetCurrentBook(1)) {
        kind = book->GetBookKind();
    } else if (IQZBook* pdf = course_->GetCurrentBook(0)) {
        kind = pdf->GetBookKind();
    }
    page[QStringLiteral("textBookType")] = Dec(static_cast<quint32>(kind));
    page[QStringLiteral("curPage")] = Dec(static_cast<quint32>(current_page_));
    page[QStringLiteral("reserved")] = QString();
    CallJsImpl(QStringLiteral("pageData"), QJsonValue(page));
    IClassMgr* mgr = ClassMgr();
    if (mgr == nullptr) {
        return;
    }
    GetConsistentStorage_C2S storage;
    storage.classId = static_cast<int64_t>(course_->GetCourseKey());
    mgr->GetConsistentStorage(&storage);
    GetInfoWriteOnBoard_C2S strokes;
    strokes.classId = storage.classId;
    strokes.textBookId = 1;
    strokes.textBookType = 1;
    strokes.page = static_cast<int16_t>(current_page_ & 0xFFFF);
    strokes.beginId = 0;
    mgr->GetInfoWriteOnBoard(&strokes);
}

void QZWhiteBoard1V1H5::ClearStoreSkia()
{
    if (course_ == nullptr) {
        return;
    }
    ClearInfoWriteOnBoard_C2S record;
    record.classId = static_cast<int64_t>(course_->GetCourseKey());
    record.textBookId = 1;
    record.textBookType = 1;
    record.page = static_cast<int16_t>(current_page_ & 0xFFFF);
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->ClearInfoWriteOnBoard(&record);
    }
    current_page_ = 1;
}

void QZWhiteBoard1V1H5::ShowSwitchH5List()
{
    QZ_LOG_FN(Fn("ShowSwitchH5List"), LogLevel::Plain,
              QStringLiteral("ShowSwitchH5List: %1").arg(m_bPageLoadOk ? 1 : 0));
    if (!m_bPageLoadOk) {
        return;
    }
    SendAtOnce(QStringLiteral("textbooksAlertToggle"), QStringLiteral("{\"data\":\"a\"}"));
    if (user_ != nullptr && course_ != nullptr) {
        SVCManager::GetInstance()->InsertLog(74, 0, user_->GetRelId(), 0, course_->GetId(),
                                             course_->GetCourseStyle(), 1, 0, QString());
    }
}

void QZWhiteBoard1V1H5::slotRenderProcessTerminated(int crash_num, int status, QString url)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("crash_num:%1,status:%2,url:%3").arg(crash_num).arg(status).arg(url));
    PageGone(QStringLiteral("render process ended"));
    if (user_ == nullptr || course_ == nullptr) {
        return;
    }
    QJsonObject report;
    report[QStringLiteral("status")] = status;
    report[QStringLiteral("crash_num")] = crash_num;
    report[QStringLiteral("content")] = CrashText(status);
    const QString text = Indented(report);
    if (crash_num != 0) {
        InsertEventLog(59, 13, text);
        OnLoadPageCrash(1);
        return;
    }
    if (status == 1 && !browser_.isNull()) {
        ReloadPage(true);
    }
    m_bCrashReload = true;
    InsertEventLog(59, 4, text);
}

void QZWhiteBoard1V1H5::slotBrowserCloseComplete()
{
    QZ_LOG(LogLevel::Plain, QString());
}

void QZWhiteBoard1V1H5::UploadGradedRecording(const QString& wavFile, const QString& result)
{
    if (!m_uploader.isNull()) {
        m_uploader->UploadScoringFile(wavFile, result);
    }
}

void QZWhiteBoard1V1H5::slotUploadScoreRes(QJsonObject obj)
{
    QZ_LOG(LogLevel::Plain, QString());
    CallJsImpl(QStringLiteral("cpp2js_onspeechgraded"), QJsonValue(obj));
}

void QZWhiteBoard1V1H5::slotLoadCrashBeforePage()
{
    InsertEventLog(59, 5, QString());
    QZ_LOG(LogLevel::Plain, QString());
    RefreshWB();
}

// ------------------------------------------------------------- WebGL check

QZWhiteBoard1V1H5::WebGLScan QZWhiteBoard1V1H5::ScanWebGLLogs(const QString& folder,
                                                              const std::atomic<bool>& cancelled,
                                                              QStringList* opened)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        return WebGLScan::NotFound;
    }
    const QStringList files = dir.entryList({QStringLiteral("QZClient_Cef_*.log")},
                                            QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QString marker = QLatin1String(WebGLMarker());
    bool found = false;
    for (const QString& name : files) {
        if (cancelled.load()) {
            return WebGLScan::Cancelled;
        }
        if (found) {
            break;
        }
        // The engine may be writing it: read-only, no lock of ours.
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        if (opened != nullptr) {
            opened->append(name);
        }
        QTextStream in(&file);
        for (int line = 0; line < 50 && !in.atEnd(); ++line) {
            const QString text = in.readLine();
            if (cancelled.load()) {
                return WebGLScan::Cancelled;
            }
            if (!found && text.contains(marker)) {
                found = true;
            }
        }
    }
    if (cancelled.load()) {
        return WebGLScan::Cancelled;
    }
    return found ? WebGLScan::Found : WebGLScan::NotFound;
}

QJsonObject QZWhiteBoard1V1H5::WebGLEventRecord(const QString& uuid, qint64 userId, qint64 classId,
                                                qint64 courseId, int roleStyle)
{
    QString role;
    if (roleStyle == roles::kStudent) {
        role = QStringLiteral("student");
    } else if (roleStyle == roles::kTeacher) {
        role = QStringLiteral("teacher");
    } else if (roleStyle == roles::kConsultant) {
        role = QStringLiteral("cc");
    } else if (roleStyle == roles::kCritic) {
        role = QStringLiteral("crit");
    }
    const QJsonObject result{{QStringLiteral("result"), QLatin1String(WebGLMarker())}};
    QJsonObject record;
    record[QStringLiteral("uuid")] = uuid;
    record[QStringLiteral("user_id")] = static_cast<double>(userId);
    record[QStringLiteral("appoint_id")] = static_cast<double>(classId);
    record[QStringLiteral("material_id")] = static_cast<double>(courseId);
    record[QStringLiteral("page_no")] = 0;
    record[QStringLiteral("textbook_lesson_id")] = static_cast<double>(courseId);
    record[QStringLiteral("user_role")] = role;
    record[QStringLiteral("step_info")] = QStringLiteral("{}");
    record[QStringLiteral("from")] = QStringLiteral("pc");
    record[QStringLiteral("biz_type")] = QStringLiteral("in_class");
    record[QStringLiteral("event_type")] = QStringLiteral("qz_event");
    record[QStringLiteral("sub_event_type")] = QStringLiteral("qz_event_webgl_fail");
    record[QStringLiteral("event_action")] = QStringLiteral("qz_event_webgl_fail");
    record[QStringLiteral("json_data")] =
        QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact));
    return record;
}

void QZWhiteBoard1V1H5::CheckCefWebGLStatus()
{
    if (m_bWebGLCheckStarted || user_ == nullptr || course_ == nullptr) {
        return;
    }
    m_bWebGLCheckStarted = true;
    const qint64 userId = static_cast<qint64>(user_->GetRelId());
    const qint64 classId = static_cast<qint64>(course_->GetId());
    const qint64 courseId = course_->GetCourseId();
    const int roleStyle = user_->GetRoleStyle();
    const std::shared_ptr<std::atomic<bool>> cancelled = m_webglCancelled;
    const std::function<void(QString&)> urlSource = m_cocosEventUrlSource;
    QThreadPool::globalInstance()->start(QRunnable::create([=] {
        const char* fn = "QZWhiteBoard1V1H5::CheckCefWebGLStatus";
        QString root;
        IniManager::GetCommonConfigPath(root);
        if (ScanWebGLLogs(root + QStringLiteral("/logs"), *cancelled) != WebGLScan::Found) {
            return;
        }
        QString url;
        if (urlSource) {
            urlSource(url);
        } else {
            QZUrlManager::GetInstance()->GetCocosEventUrl(url);
        }
        if (url.isEmpty()) {
            return;
        }
        const QByteArray body =
            QJsonDocument(WebGLEventRecord(RealLogModel::GetInstance()->GetNewDeviceOnlyId(), userId, classId,
                                           courseId, roleStyle))
                .toJson(QJsonDocument::Compact);
        // The address carries the user's tokens.
        const QString logUrl = RequestLogRedactor::Redact(url);
        QVector<QString> headers{QStringLiteral("Content-Type: application/json")};
        // A report of this worker's, which the board may not outlive: its
        // callbacks only log.
        NetworkManager::GetInstance()->PostOnPool(
            url, body,
            [fn, logUrl](const QString& reply) {
                QZ_LOG_FN(fn, LogLevel::Plain,
                          QStringLiteral("ReportCocosEvent success url:%1 resp:%2").arg(logUrl, reply));
            },
            [fn, logUrl](const QString& reply) {
                QZ_LOG_FN(fn, LogLevel::Plain,
                          QStringLiteral("ReportCocosEvent error url:%1 resp:%2").arg(logUrl, reply));
            },
            &headers, 10000);
    }));
}

// ------------------------------------------------------- the page's calls

QString QZWhiteBoard1V1H5::ClassName() const
{
    return QLatin1String(kClass);
}

void QZWhiteBoard1V1H5::LogPageCall(const QString&, const QString& strId, const QString& strContent)
{
    QZ_LOG_FN(Fn("OnJSCallCPlus"), LogLevel::Plain,
              QStringLiteral("strId:%1,strContent: %2").arg(strId, strContent));
}

bool QZWhiteBoard1V1H5::OnOwnPageCall(const QString&, const QString& strId, const QString& strContent)
{
    const auto is = [&strId](const char* id) {
        return strId.compare(QLatin1String(id), Qt::CaseInsensitive) == 0;
    };
    if (is("newH5StarData")) {
        if (TicksSinceCreate() > kStarQuietMs) {
            H5NewStarData(strContent);
        }
    } else if (is("js2cpp_video") || is("js2cpp_playVideo")) {
        H5AutoVideo(strContent);
    } else if (is("instructionOper")) {
        InstructionOper(strContent);
    } else if (is("instructionWinToggle")) {
        InstructionWinToggle();
    } else if (!is("attnGrabOper")) {
        // "attnGrabOper": accepted, nothing to do.
        return false;
    }
    return true;
}

void QZWhiteBoard1V1H5::Record(Step step, const QString& text)
{
    const QString fn = Fn("OnJSCallCPlus");
    switch (step) {
    case Step::UnknownCall:
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("QZWhiteBoard1V1H5::OnJSCallCPlus UnDefine id"));
        break;
    case Step::PageCallIn:
        InsertPageDataLog(0, text);
        break;
    case Step::PageTurnSent:
        InsertPageDataLog(1, text);
        break;
    case Step::ClassPageTurn:
        InsertPageDataLog(2, text);
        break;
    case Step::SpeechStarted:
        InsertEventLog(73, 0, text);
        break;
    case Step::SpeechStopped:
        InsertEventLog(73, 1, text);
        break;
    case Step::SpeechGraded:
        InsertEventLog(73, 2, text);
        break;
    case Step::AreaRead:
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("[web value Course Area Info]rect(%1)").arg(text));
        break;
    case Step::AreaScaled:
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("[calc Course Area Info]rect(%1)").arg(text));
        break;
    case Step::RestartUnread:
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("h5 notify restart (%1) parse failed").arg(text));
        break;
    case Step::Restart:
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("h5 notify restart(%1)").arg(text));
        break;
    case Step::RestartPages:
        ReportRealLogManager::GetInstance()->SetCourseBookTotalPage(text.toInt());
        break;
    }
}

void QZWhiteBoard1V1H5::ShowErrorPageCall(const QString& strUrl, const QString& content)
{
    QZ_LOG_FN(Fn("OnJSCallCPlus"), LogLevel::Plain,
              QStringLiteral("[whiteboard]controller return show error page content:%1: url:%2")
                  .arg(content, strUrl));
    if (!strUrl.isEmpty()) {
        ReportPing(strUrl);
    }
    QJsonObject report;
    report[QStringLiteral("url")] = strUrl;
    report[QStringLiteral("content")] = content;
    InsertEventLog(59, 3, Indented(report));
    OnRetryLoadTimeOut();
}

void QZWhiteBoard1V1H5::OnPageKnown(int page, bool fromPage)
{
    if (fromPage) {
        RecordAppearedPage(page & 0xFFFF);
    }
    current_page_ = page;
}

void QZWhiteBoard1V1H5::OnRecordingGraded(const QString& wavFile, const QString& result)
{
    if (user_ != nullptr && user_->GetRoleStyle() == roles::kStudent) {
        UploadGradedRecording(wavFile, result);
    }
}

void QZWhiteBoard1V1H5::H5NewStarData(const QString& content)
{
    QZ_LOG_FN(Fn("H5NewStarData"), LogLevel::Plain,
              QStringLiteral("H52C %1 strContent = %2").arg(Fn("H5NewStarData"), content));
    if (course_ == nullptr || user_ == nullptr) {
        return;
    }
    QJsonObject object;
    if (!JsonHelper::ParseJson(content.toUtf8(), object)) {
        PageLogError(QStringLiteral("H5NewStarData"), content,
                     Fn("H5NewStarData") + QStringLiteral(" json prase fail"));
        return;
    }
    qint32 stars = 0;
    if (JsonHelper::GetValue(object, QStringLiteral("num"), stars) && stars > 0) {
        emit BroadcastSignalManager::GetInstance()->signal_IServiceQZWhiteBoardCallBack_OnStarData(content);
    }
}

void QZWhiteBoard1V1H5::H5AutoVideo(const QString& content)
{
    QZ_LOG_FN(Fn("H5AutoVideo"), LogLevel::Plain,
              QStringLiteral("%1[%2] %3").arg(Fn("H5AutoVideo")).arg(2156).arg(content));
    QJsonObject object;
    if (!JsonHelper::ParseJson(content.toUtf8(), object)) {
        return;
    }
    const QJsonValue value = object.value(QStringLiteral("video_status"));
    const QString status = value.isString() ? value.toString() : QString();
    static const struct
    {
        const char* word;
        WBCallbackType type;
    } kStates[] = {
        {"up", WB_CALLBACK_VIDEO_UP},
        {"down", WB_CALLBACK_VIDEO_DOWN},
        {"open", WB_CALLBACK_VIDEO_OPEN},
        {"close", WB_CALLBACK_VIDEO_CLOSE},
    };
    for (const auto& state : kStates) {
        if (status.compare(QLatin1String(state.word), Qt::CaseInsensitive) == 0) {
            emit BroadcastSignalManager::GetInstance()
                ->signal_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify(state.type, content);
            return;
        }
    }
}

void QZWhiteBoard1V1H5::InstructionOper(const QString& content)
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(content.toUtf8(), object)) {
        return;
    }
    QString type;
    if (!JsonHelper::GetValue(object, QStringLiteral("type"), type)) {
        type.clear();
    }
    if (m_instructionCallback) {
        m_instructionCallback(type);
    }
}

void QZWhiteBoard1V1H5::InstructionWinToggle()
{
    if (m_instructionVisibleCallback) {
        m_instructionVisibleCallback();
    }
}

void QZWhiteBoard1V1H5::SetInstructionData(const QByteArray& data)
{
    const QString text = QString::fromUtf8(data);
    if (m_bPageLoadOk) {
        SendAtOnce(QStringLiteral("instructionData"), text);
        return;
    }
    m_strInstructionData = text;
}

void QZWhiteBoard1V1H5::RegisterInstructionCallback(std::function<void(QString)> callback)
{
    m_instructionCallback = std::move(callback);
}

void QZWhiteBoard1V1H5::RegisterInstructionVisibleCallback(std::function<void()> callback)
{
    m_instructionVisibleCallback = std::move(callback);
}

// ------------------------------------------------------- class notices

int QZWhiteBoard1V1H5::OnGeneralNotice(const GeneralNotice_S2C*)
{
    QZ_LOG_FN(Fn("OnGeneralNotice"), LogLevel::Plain, Fn("OnGeneralNotice"));
    return 0;
}

int QZWhiteBoard1V1H5::OnGeneralNoticeNotify(const GeneralNoticeNotify_S2C* data)
{
    if (!kPageNotice.MayObey(RuleMembers(), static_cast<quint64>(data->ownerId))) {
        return 0;
    }
    const QString notice = QString::fromStdWString(data->text);
    QZ_LOG_FN(
        Fn("OnGeneralNoticeNotify"), LogLevel::Plain,
        QStringLiteral("%1:cid:%2,notice:%3").arg(Fn("OnGeneralNoticeNotify")).arg(data->cid_).arg(notice));
    QString escaped;
    const QByteArray utf8 = notice.toUtf8();
    if (!JsonHelper::EscapeUnicode(utf8.constData(), escaped)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("notice text is not clean UTF-8; sent as far as it was"));
    }
    QJsonObject object;
    object[QStringLiteral("CID")] = static_cast<double>(static_cast<quint64>(data->cid_));
    object[QStringLiteral("notifyData")] = escaped;
    object[QStringLiteral("ownerID")] = static_cast<double>(static_cast<quint64>(data->ownerId));
    CallJsImpl(QStringLiteral("notifyData"), QJsonValue(object));
    return 0;
}
