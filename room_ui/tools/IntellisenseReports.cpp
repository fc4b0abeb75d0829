#include "IntellisenseReports.h"

#include "config/ConfigManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

using W = IntelliSenseQZState;

} // namespace

QString IntellisenseReports::DeviceStatusJson(const IntelliSenseQZState& state)
{
    QJsonObject mic{{QStringLiteral("right"), state[W::MicRight]},
                    {QStringLiteral("isopen"), state[W::MicOpen]},
                    {QStringLiteral("datastate"), state[W::MicData]}};
    QJsonObject camera{{QStringLiteral("right"), state[W::CameraRight]},
                       {QStringLiteral("isopen"), state[W::CameraOpen]},
                       {QStringLiteral("datastate"), state[W::CameraData]}};
    QJsonObject speaker{{QStringLiteral("isopen"), state[W::SpeakerOpen]},
                        {QStringLiteral("datastate"), state[W::SpeakerData]}};
    QJsonObject hardware{{QStringLiteral("cpu"), state[W::Cpu]},
                         {QStringLiteral("memory"), state[W::Memory]}};
    QJsonObject net{{QStringLiteral("uplinkpacketloss"), state[W::AudioUpLoss]},
                    {QStringLiteral("downlinkpacketloss"), state[W::AudioDownLoss]},
                    {QStringLiteral("remotecamerastate"), state[W::RemoteCamera]},
                    {QStringLiteral("remotemicstate"), state[W::RemoteMic]},
                    {QStringLiteral("audiodely"), state[W::AudioDelay]},
                    {QStringLiteral("netdatastate"), state[W::NetData]}};
    const QJsonObject root{{QStringLiteral("uid"), QString::number(state.Uid())},
                           {QStringLiteral("mic"), mic},
                           {QStringLiteral("camera"), camera},
                           {QStringLiteral("speaker"), speaker},
                           {QStringLiteral("hardware"), hardware},
                           {QStringLiteral("net"), net}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

QString IntellisenseReports::WebLogSignedText(const IQZCourse* course, const IQZUser* user, unsigned type,
                                              unsigned status, const QString& content, const QString& mac,
                                              qint64 timeSec)
{
    if (!course || !user) {
        return QString();
    }
    // The course id and style the address carries, so that the log server
    // can check the digest against what it receives. Joined, not filled in,
    // so that a "%" in a token stays as it is.
    const QStringList pairs{
        QStringLiteral("appid=1000"),
        QStringLiteral("class_end_time=") + QString::number(course->GetEndTime()),
        QStringLiteral("class_start_time=") + QString::number(course->GetStartTime()),
        QStringLiteral("course_id=") + QString::number(course->GetId()),
        QStringLiteral("course_type=") + QString::number(static_cast<int>(course->GetCourseStyle())),
        QStringLiteral("device_content=") + content,
        QStringLiteral("device_status=") + QString::number(status),
        QStringLiteral("device_type=") + QString::number(type),
        QStringLiteral("equipment=pc"),
        QStringLiteral("equipment_mac=") + mac,
        QStringLiteral("ssoToken=") + user->GetSsoToken(),
        QStringLiteral("timestamp=") + QString::number(timeSec),
        QStringLiteral("token=") + user->GetChatToken(),
        QStringLiteral("user_id=") + QString::number(user->GetRelId()),
        QStringLiteral("user_type=") + user->GetType(),
        QStringLiteral("version=") + ConfigManager::GetInstance()->GetBuildVersion(),
    };
    return pairs.join(QLatin1Char('&'));
}
