#include "config/IniManager.h"
#include "data/DataClocks.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "http/UploadUrls.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QUrl>

namespace {

// Every byte but letters, digits and "-._~" as "%XX", as the URL table
// encodes its own values.
QString FormValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The tracking signature's salt, shared with the back-end; a setting.
const QString kTrackingSaltKey = QStringLiteral("/SIGN/tracking_salt");
const QString kDefaultTrackingSalt = QStringLiteral("tvTrk#9x2");

enum : int
{
    EVENT_VIDEO_UPLOAD = 78,
    ACTION_VIDEO_UPLOAD_SUCCEEDED = 2,
    ACTION_VIDEO_UPLOAD_FAILED = 3,
    OSS_KEY_TIMEOUT_MS = 30000,
    UPLOAD_TIMEOUT_MS = 15000,
};

QString TrackingSalt()
{
    QString salt;
    IniManager::GetCommonConfigIniValue(kTrackingSaltKey, kDefaultTrackingSalt, salt);
    return salt;
}

} // namespace

void DataProvider::AddTeacherInputVideoFps(int fps, qint64 time)
{
    m_roomStatistics.AddTeacherInputVideoFps(fps, time);
}

int DataProvider::GetTeacherInputVideoFps() const
{
    return m_roomStatistics.GetTeacherInputVideoFps();
}

QMap<qint64, int> DataProvider::GetTeacherInputVideoFpsRecords() const
{
    return m_roomStatistics.GetTeacherInputVideoFpsRecords();
}

void DataProvider::ClearTeacherInputVideoFpsRecords()
{
    m_roomStatistics.ClearTeacherInputVideoFpsRecords();
}

void DataProvider::AddTeacherInputFrameIntervalWarning(qint64 interval, qint64 time)
{
    m_roomStatistics.AddTeacherInputFrameIntervalWarning(interval, time);
}

QMap<qint64, qint64> DataProvider::GetTeacherInputFrameIntervalWarnings() const
{
    return m_roomStatistics.GetTeacherInputFrameIntervalWarnings();
}

void DataProvider::ClearTeacherInputFrameIntervalWarnings()
{
    m_roomStatistics.ClearTeacherInputFrameIntervalWarnings();
}

void DataProvider::AddGuiLagAverageDelay(qint64 delay, qint64 time)
{
    m_roomStatistics.AddGuiLagAverageDelay(delay, time);
}

void DataProvider::AddGuiLagDelayWarning(qint64 delay, qint64 time)
{
    m_roomStatistics.AddGuiLagDelayWarning(delay, time);
}

QMap<qint64, qint64> DataProvider::GetGuiLagAverageDelays() const
{
    return m_roomStatistics.GetGuiLagAverageDelays();
}

QMap<qint64, qint64> DataProvider::GetGuiLagDelayWarnings() const
{
    return m_roomStatistics.GetGuiLagDelayWarnings();
}

OssConfigInfo DataProvider::GetOssConfigInfo() const
{
    return m_roomStatistics.GetOssConfigInfo();
}

void DataProvider::SetScreenShotUrl(QString url)
{
    m_roomStatistics.SetScreenShotUrl(url);
}

QString DataProvider::GetScreenShotUrl() const
{
    return m_roomStatistics.GetScreenShotUrl();
}

void DataProvider::SetStartRecordTime()
{
    m_roomStatistics.SetStartRecordTime(static_cast<qint64>(DataClocks::ServerMSecond()));
}

void DataProvider::SetEndRecordTime()
{
    m_roomStatistics.SetEndRecordTime(static_cast<qint64>(DataClocks::ServerMSecond()));
}

// The provider's requests answer on the application's thread, where its
// plain members live; the process-wide provider outlives the application.

void DataProvider::GetOssKey()
{
    const QString url = UploadUrls::OssKeyUrl();
    const QString logUrl = RequestLogRedactor::Redact(url);
    const QString function = QStringLiteral("DataProvider::GetOssKey");
    RoomStatistics* statistics = &m_roomStatistics;
    NetworkManager::GetInstance()->GetFor(
        QCoreApplication::instance(), url,
        [statistics, logUrl, function](const QString& reply) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("oss_url[%1] success").arg(logUrl));
            QZ_LOG(LogLevel::Plain, QStringLiteral("oss_url[%1] data error").arg(reply));
            if (reply.isEmpty()) {
                return;
            }
            const QJsonDocument document = jsontext::Parse(reply.toUtf8());
            if (!document.isObject()) {
                QZ_LOG(LogLevel::Info, "Invalid JSON object");
                return;
            }
            const QJsonObject res = document.object().value(QStringLiteral("res")).toObject();
            OssConfigInfo info;
            info.access_key_id = res.value(QStringLiteral("access_key_id")).toString();
            info.access_key_secret = res.value(QStringLiteral("access_key_secret")).toString();
            info.endpoint = res.value(QStringLiteral("endpoint")).toString();
            info.security_token = res.value(QStringLiteral("security_token")).toString();
            info.bucket_name = res.value(QStringLiteral("bucket_name")).toString();
            statistics->SetOssConfigInfo(info);
        },
        [logUrl, function](const QString& error) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("oss_url[%1] error").arg(logUrl));
            QZ_LOG(LogLevel::Plain, QStringLiteral("error:%1").arg(error));
        },
        OSS_KEY_TIMEOUT_MS);
}

void DataProvider::UploadAiTrainActionData(int actionKey, QJsonObject data)
{
    const QString function = QStringLiteral("DataProvider::UploadAiTrainActionData");
    const QSharedPointer<IQZCourse> course = getCurrentCourse();
    if (course.isNull() || !course->IsTrackingEvent()) {
        return;
    }
    const IQZUser* user = GetQZUser();
    if (user == nullptr) {
        QZ_LOG(LogLevel::Info, "no signed-in user");
        return;
    }
    const QString url = UploadUrls::TrackingEventUrl();
    const quint64 relId = user->GetRelId();
    const QString timestamp = QString::number(DataClocks::ServerMSecond());
    const QString sign = Tools::GetStringMd5Value(QString::number(relId) + QStringLiteral("teacher") +
                                                  timestamp + TrackingSalt());

    QJsonObject body;
    body.insert(QStringLiteral("teacherId"), static_cast<double>(relId));
    body.insert(QStringLiteral("role"), QStringLiteral("teacher"));
    body.insert(QStringLiteral("processId"), course->GetProcessId());
    body.insert(QStringLiteral("subPorcessId"), course->GetSubProcessId());
    body.insert(QStringLiteral("lessonId"), QString::number(course->GetId()));
    body.insert(QStringLiteral("bookId"), QString::number(course->GetCourseId()));
    body.insert(QStringLiteral("pageNo"), 0);
    body.insert(QStringLiteral("source"), QStringLiteral("qz"));
    body.insert(QStringLiteral("group"), QStringLiteral("zod"));
    body.insert(QStringLiteral("action"), getValueByKey(actionKey));
    body.insert(QStringLiteral("appVersion"), QStringLiteral("5.2.0.16"));
    body.insert(QStringLiteral("device"), QStringLiteral("win"));
    body.insert(QStringLiteral("data"), data);
    body.insert(QStringLiteral("timestamp"), timestamp);
    body.insert(QStringLiteral("sign"), sign);
    qDebug() << "UploadAiTrainActionData" << actionKey << data;

    QVector<QString> headers{QStringLiteral("Content-Type: application/json")};
    NetworkManager::GetInstance()->PostFor(
        QCoreApplication::instance(), url, QJsonDocument(body).toJson(QJsonDocument::Compact),
        [function](const QString& reply) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("UploadAiTrainActionData success:%1").arg(reply));
        },
        [function](const QString& error) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("UploadAiTrainActionData error:%1").arg(error));
        },
        &headers, UPLOAD_TIMEOUT_MS);
}

void DataProvider::UploadAiTrainVideoUrl(QString videoUrl)
{
    const QString function = QStringLiteral("DataProvider::UploadAiTrainVideoUrl");
    const QSharedPointer<IQZCourse> course = getCurrentCourse();
    if (course.isNull() || !course->IsRecordEnabled()) {
        return;
    }
    const IQZUser* user = GetQZUser();
    const QString common = UploadUrls::UploadVideoUrl();
    if (user == nullptr || common.isEmpty()) {
        QZ_LOG(LogLevel::Info, "no signed-in user");
        return;
    }
    const QString url = GetIgatewayHost() + QStringLiteral("prs/api/zod/audit/submit_demo_video_record");
    // The two addresses are form values: encoded, so that a "&" or "+" in
    // them cannot split or change the form.
    const QString body = common + QStringLiteral("&t_id=") + QString::number(user->GetRelId()) +
                         QStringLiteral("&process_id=") + QString::number(course->GetProcessId()) +
                         QStringLiteral("&sub_process_id=") + QString::number(course->GetSubProcessId()) +
                         QStringLiteral("&video_url=") + FormValue(videoUrl) + QStringLiteral("&duration=") +
                         QString::number(m_roomStatistics.RecordDurationSeconds()) +
                         QStringLiteral("&screenshot=") + FormValue(m_roomStatistics.GetScreenShotUrl());
    QZ_LOG(LogLevel::Plain, QStringLiteral("UploadAiTrainVideoUrl param:%1").arg(body));

    QVector<QString> headers{QStringLiteral("Content-Type: application/x-www-form-urlencoded;charset=utf-8")};
    NetworkManager::GetInstance()->PostFor(
        QCoreApplication::instance(), url, body.toLocal8Bit(),
        [this, function](const QString& reply) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("UploadAiTrainVideoUrl success:%1").arg(reply));
            ReportSvcInfo(EVENT_VIDEO_UPLOAD, ACTION_VIDEO_UPLOAD_SUCCEEDED, reply);
        },
        [this, function](const QString& error) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("UploadAiTrainVideoUrl error:%1").arg(error));
            ReportSvcInfo(EVENT_VIDEO_UPLOAD, ACTION_VIDEO_UPLOAD_FAILED, error);
        },
        &headers, UPLOAD_TIMEOUT_MS);
}
