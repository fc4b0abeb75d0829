// The base library's seams that the façade fills at start-up: the user
// source, the classroom event log, the course origin, the real-time log
// channel's sender, the classroom report's delivery and the local socket
// server's statistics records.
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "ipc/LocalSocketServer.h"
#include "log/LogManager.h"
#include "ping/ClassEventLog.h"
#include "records/CourseOrigin.h"
#include "report/RealLogModel.h"
#include "report/ReportRealLogManager.h"
#include "svc/SVCFacadeLink.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"

#include <QUrl>
#include <QVector>

namespace {

constexpr int kReportTimeoutMs = 10000;

class EventLogAdapter : public IClassEventLog
{
public:
    explicit EventLogAdapter(std::shared_ptr<SVCFacadeLink> link) : m_link(std::move(link)) {}
    quint64 GetCurrentUserUID() const override
    {
        SVCManager* facade = m_link->facade.load();
        return facade ? facade->GetCurrentUserUID() : 0;
    }
    void InsertLog(int event, int action, quint64 operatorUid, quint64 targetUid, quint64 courseId,
                   int courseStyle, int module, int status, const QString& reserved,
                   const std::function<void(QJsonObject&)>& addFields) override
    {
        if (SVCManager* facade = m_link->facade.load()) {
            facade->InsertLog(event, action, operatorUid, targetUid, courseId, courseStyle, module, status,
                              reserved, addFields);
        }
    }

private:
    std::shared_ptr<SVCFacadeLink> m_link;
};

class CourseOriginAdapter : public ICourseOriginSink
{
public:
    explicit CourseOriginAdapter(std::shared_ptr<SVCFacadeLink> link) : m_link(std::move(link)) {}
    void SetFromEnv(const QString& origin) override
    {
        if (SVCManager* facade = m_link->facade.load()) {
            facade->SetFromEnv(origin);
        }
    }

private:
    std::shared_ptr<SVCFacadeLink> m_link;
};

// The report's form text with the session tokens as two more fields, so
// that the request log masks them like every other token parameter.
QByteArray ReportBody(const ReportRealLogManager::Report& report)
{
    QByteArray body = report.text.toUtf8();
    if (!body.isEmpty()) {
        body += '&';
    }
    body += "token=" + QUrl::toPercentEncoding(report.chatToken);
    body += "&ssoToken=" + QUrl::toPercentEncoding(report.ssoToken);
    return body;
}

void SendReport(const ReportRealLogManager::Report& report)
{
    if (report.address.isEmpty()) {
        QZ_LOG_FN("SVCManager::SendReport", LogLevel::Error,
                  QStringLiteral("no report address, report dropped"));
        return;
    }
    QVector<QString> headers{QStringLiteral("Content-Type: application/x-www-form-urlencoded")};
    // Fire and forget, from whichever thread sends the report: the failure
    // is only logged.
    NetworkManager::GetInstance()->PostOnPool(
        report.address, ReportBody(report), nullptr,
        [](const QString& error) {
            QZ_LOG_FN("SVCManager::SendReport", LogLevel::Error,
                      QStringLiteral("report failed: %1").arg(error));
        },
        &headers, kReportTimeoutMs);
}

} // namespace

void SVCManager::InstallSeams()
{
    m_link = std::make_shared<SVCFacadeLink>();
    m_link->facade.store(this);
    std::shared_ptr<SVCFacadeLink> link = m_link;

    DataProvider::GetInstance()->SetUserSource(this);
    ClassEventLog::Install(std::make_shared<EventLogAdapter>(link));
    CourseOrigin::Install(std::make_shared<CourseOriginAdapter>(link));
    RealLogModel::GetInstance()->SetTextLogSender([link](int logType, const QString& envelope) {
        if (SVCManager* facade = link->facade.load()) {
            facade->SendSLSTextLog(logType, envelope);
        }
    });
    ReportRealLogManager* report = ReportRealLogManager::GetInstance();
    report->SetAddressProvider([] {
        return QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("GetReportRealLogURL"), HOST_GATEWAY);
    });
    report->SetReportSender([](const ReportRealLogManager::Report& r) { SendReport(r); });
}

void SVCManager::RemoveSeams()
{
    if (!m_link) {
        return;
    }
    m_link->facade.store(nullptr);
    if (DataProvider::GetInstance()->GetUserSource() == this) {
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
    if (std::dynamic_pointer_cast<EventLogAdapter>(ClassEventLog::Current())) {
        ClassEventLog::Install(nullptr);
    }
    if (std::dynamic_pointer_cast<CourseOriginAdapter>(CourseOrigin::Current())) {
        CourseOrigin::Install(nullptr);
    }
    RealLogModel::GetInstance()->SetTextLogSender({});
    ReportRealLogManager::GetInstance()->SetReportSender({});
    ReportRealLogManager::GetInstance()->SetAddressProvider({});
    m_link.reset();
}

void SVCManager::AttachLocalSocketServer(LocalSocketServer* server)
{
    if (server == nullptr) {
        return;
    }
    std::shared_ptr<SVCFacadeLink> link = m_link;
    server->SetStatisLogHandler([link](int eventId, int logType, const QString& content) {
        SVCManager* facade = link ? link->facade.load() : nullptr;
        if (facade) {
            facade->InsertLog(eventId, logType, facade->GetCurrentUserUID(), 0, 0, 0, 0, 0, content);
        }
    });
}
