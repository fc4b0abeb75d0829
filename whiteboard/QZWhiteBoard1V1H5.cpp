#include "QZWhiteBoard1V1H5.h"

#include "WBRoles.h"
#include "config/IniManager.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"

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

namespace {
const char kClass[] = "QZWhiteBoard1V1H5";

QString Indented(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString CrashText(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("Non - zero exit status");
    case 1:
        return QStringLiteral("SIGKILL or task manager kill");
    case 2:
        return QStringLiteral("Segmentation fault");
    case 3:
        return QStringLiteral("Out of memory.Some platforms may use TS_PROCESS_CRASHED instead.");
    default:
        return QStringLiteral("unknown problem");
    }
}
} // namespace

QZWhiteBoard1V1H5::QZWhiteBoard1V1H5(QWidget* parent) : QZWhiteBoardWeb(Kind::OneToOne, parent) {}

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
        browser_ = new QZCefQt(this);
        connect(browser_, &QZCefQt::OnBrowserCreated, this, &QZWhiteBoard1V1H5::slotBrowserCreated);
        connect(browser_, &QZCefQt::OnLoadEnd, this, &QZWhiteBoard1V1H5::slotLoadEnd);
        connect(browser_, &QZCefQt::OnLoadError, this, &QZWhiteBoardBase::slotLoadError);
        connect(browser_, &QZCefQt::OnJsCallCPlus, this, &QZWhiteBoard1V1H5::slotJSCallCPlus);
        connect(browser_, &QZCefQt::emitRenderProcessTerminated, this,
                &QZWhiteBoard1V1H5::slotRenderProcessTerminated);
        connect(browser_, &QZCefQt::OnBrowserCloseComplete, this,
                &QZWhiteBoard1V1H5::slotBrowserCloseComplete);
        connect(browser_, &QZCefQt::emitSetLoadingState, this, &QZWhiteBoard1V1H5::slotLoadingState);
        QString url;
        BrowserLoadUrl(url, false);
        if (url.isEmpty()) {
            return false;
        }
        InsertEventLog(59, 0, url);
        page_url_ = url;
        CreatePage(url, QLatin1String(kClass));
        if (layout() != nullptr) {
            layout()->addWidget(browser_);
        }
    }
    if (m_uploader.isNull() && user_ != nullptr && user_->GetRoleStyle() == 0) {
        m_uploader.reset(new QZUploadScoreFile(user_, m_ossKeyUrlSource));
        connect(m_uploader.data(), &QZUploadScoreFile::emitUploadRes, this,
                &QZWhiteBoard1V1H5::slotUploadScoreRes);
        m_uploader->StartCloudThread();
    }
    return true;
}

bool QZWhiteBoard1V1H5::EnsureWebBrowser()
{
    if (browser_.isNull()) {
        CreateWB();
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

void QZWhiteBoard1V1H5::BrowserLoadUrl(QString& url, bool load)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("[QZWhiteBoard] QZWhiteBoard1V1H5::BrowserLoadUrl"));
    if (course_ == nullptr) {
        return;
    }
    QString page;
    QString source;
    QString pages;
    GetCourseSource(page, source, pages);
    url = WithTimestamp(page);
    if (!load) {
        return;
    }
    if (!browser_.isNull() && !url.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("+++  NavigateURL h5 = %1").arg(url));
        ReportPing(url);
        LoadPage(url);
        OnShowH5Loading();
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("++++h5 param err!"));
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
        members.append(entry(course_->GetInt64Value(30002), course_->GetStringValue(10011), "tea"));
        members.append(entry(course_->GetInt64Value(30001), course_->GetStringValue(10014), "stu"));
        list = Indented(QJsonObject{{QStringLiteral("list"), members}});
    }
    SendAppointMemberList(list);
}

void QZWhiteBoard1V1H5::SendAppointMemberList(const QString& list)
{
    if (m_bMemberListSent) {
        return;
    }
    m_bMemberListSent = true;
    QString text = list;
    text.remove(QChar(13));
    text.remove(QChar(10));
    m_strAppointMemberList = text;
    SendOrHold(QStringLiteral("appointMemberList"), text);
}

void QZWhiteBoard1V1H5::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> member)
{
    if (course_ == nullptr || user_ == nullptr || member.isNull()) {
        return;
    }
    const quint64 studentUid = course_->GetInt64Value(30001);
    const int role = member->GetRole();
    if (role == 64) {
        SendOtherEnter(QStringLiteral("cc"));
    } else if (role == 65) {
        SendOtherEnter(QStringLiteral("crit"));
    } else if (WBRoles::IsStudentRole(role)) {
        if (member->GetUID() != user_->GetUID()) {
            SendOtherEnter(QStringLiteral("stu"));
        }
    } else if (role == 192) {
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
    switch (roleStyle) {
    case 0:
        role = QStringLiteral("student");
        break;
    case 1:
        role = QStringLiteral("teacher");
        break;
    case 64:
        role = QStringLiteral("cc");
        break;
    case 65:
        role = QStringLiteral("crit");
        break;
    default:
        break;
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
        NetworkManager::GetInstance()->Post(
            url, body,
            [fn, logUrl](const QString& reply) {
                QZ_LOG_FN(fn, LogLevel::Plain,
                          QStringLiteral("ReportCocosEvent success url:%1 resp:%2")
                              .arg(logUrl, RequestLogRedactor::Redact(reply)));
            },
            [fn, logUrl](const QString& reply) {
                QZ_LOG_FN(fn, LogLevel::Plain,
                          QStringLiteral("ReportCocosEvent error url:%1 resp:%2")
                              .arg(logUrl, RequestLogRedactor::Redact(reply)));
            },
            &headers, 10000, QVariant());
    }));
}
