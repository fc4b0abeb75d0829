#include "QZWhiteBoard1V1H5.h"

#include "WBRoles.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>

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

QZWhiteBoard1V1H5::~QZWhiteBoard1V1H5() = default;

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

void QZWhiteBoard1V1H5::slotLoadCrashBeforePage()
{
    InsertEventLog(59, 5, QString());
    QZ_LOG(LogLevel::Plain, QString());
    RefreshWB();
}
