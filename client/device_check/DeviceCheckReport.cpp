// The device check's report to the service, the teacher's device record
// after sign-in and the loopback quality event.
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/MachineFacts.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "utils/SystemMonitor.h"
#include "utils/TimeUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

constexpr int kReportTimeoutMs = 30000;
constexpr int kUploadTimeoutMs = 10000;

QString Encode(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString Encode(qint64 value)
{
    return QString::number(value);
}

QString Number(double value)
{
    return Encode(QString::number(value, 'g', 6));
}

int Average(int sum, int count)
{
    return sum / (count <= 0 ? 1 : count);
}

const char* const kDetailLabels[][2] = {
    {"cpu_attribute_score", "CPU"},
    {"hw_memory", "RAM"},
    {"net_bandwidth_downlink", "Download Speed"},
    {"terminal_os_version", "System"},
    {"hw_speaker", "Loudspeaker"},
    {"hw_microphone", "Microphone"},
    {"hw_camera", "Camera"},
    {"cpu_usage", "CPU Usage"},
    {"memory_usage", "RAM Usage"},
    {"ping_delay", "Network latency"},
    {"gpu_status", "GPU"},
};

} // namespace

QString MergeDeviceSettingManager::BlankTokens(const QString& url)
{
    return RequestLogRedactor::Redact(url);
}

QString MergeDeviceSettingManager::BuildReportUrl()
{
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    auto* provider = DataProvider::GetInstance();
    const IQZUser* user = provider->GetQZUser();
    const CpuPerfRecord cpu = data->m_cpuRecord;
    const SpeedMonitorInfo sums = data->GetSpeedMonitorSums();
    long major = 0;
    long minor = 0;
    ConfigManager::GetInstance()->GetOSVersion(major, minor);
    const QString connection = GetNetConnectionType();
    const QString type = user->GetType();
    const QString chatToken = user->GetChatToken();
    const QString ssoToken = user->GetSsoToken();
    const quint64 relId = user->GetRelId();
    const QString cpuName =
        data->GetCpuName().isEmpty() ? RealLogModel::GetInstance()->GetGetCpuName() : data->GetCpuName();
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };

    QString url = DeviceCheckServiceBase() + QStringLiteral("/Log/deviceCheck");
    url += QStringLiteral("?from=") + Encode(provider->IsRecruit() ? 2 : 1);
    url += QStringLiteral("&hw_cpu=") + Encode(cpuName);
    url += QStringLiteral("&cpu_attribute_score=") + Encode(cpu.score);
    url += QStringLiteral("&hw_memory=") + Encode(MergeDeviceSettingDataContent::GetTotalMemoryMB());
    url += QStringLiteral("&hw_speaker=") + flag(data->m_speakerAvailable);
    url += QStringLiteral("&hw_camera=") + flag(data->m_cameraAvailable);
    url += QStringLiteral("&hw_microphone=") + flag(data->m_micAvailable);
    url += QStringLiteral("&net_bandwidth_downlink=") + Number(data->m_downloadSpeed);
    url += QStringLiteral("&net_bandwidth_uplink=") + Number(data->m_uploadSpeed);
    url += QStringLiteral("&hw_disk_avail=") + Encode(static_cast<qint64>(GetDiskFreeSpaceMB()));
    url += QStringLiteral("&terminal_os=") + Encode(data->GetOSText());
    url += QStringLiteral("&terminal_mac=");
    const int memory = SystemMonitor::GetInstance()->GetMemoryUsage();
    const int cpuLoad = SystemMonitor::GetInstance()->GetCPUUsage();
    data->SetMemoryUsage(memory);
    data->SetCpuUsage(cpuLoad);
    url += QStringLiteral("&memory_usage=") + Encode(memory);
    url += QStringLiteral("&cpu_usage=") + Encode(cpuLoad);
    url += QStringLiteral("&ping_delay=") + Encode(data->m_latency);
    url += QStringLiteral("&gpu_status=") + flag(data->m_gpuAvailable);
    url += QStringLiteral("&device_id=") + Encode(RealLogModel::GetInstance()->GetNewDeviceOnlyId());
    url += QStringLiteral("&terminal_os_version=") + Encode(static_cast<qint64>(major));
    url += QStringLiteral("&qz_version=") + Encode(ConfigManager::GetInstance()->GetBuildVersion());
    url += QStringLiteral("&net_connection=") + Encode(connection);
    url += QStringLiteral("&hardware_id=") + Encode(GetHardwareId());
    url += QStringLiteral("&type=") + Encode(type);
    url += QStringLiteral("&token=") + Encode(chatToken);
    url += QStringLiteral("&ssoToken=") + Encode(ssoToken);
    url += QStringLiteral("&relId=") + Encode(static_cast<qint64>(relId));
    url += QStringLiteral("&tea_group=") + Encode(provider->GetTeaGroup());
    url += QStringLiteral("&roleStyle=") + Encode(provider->GetRoleType());
    if (m_loopbackRequired) {
        using namespace speedfield;
        const int video = data->m_videoSampleCount;
        const int audio = data->m_audioSampleCount;
        url += QStringLiteral("&loopback_video_up_loss_rate=") +
               Encode(Average(sums.values[VideoUpLoss], video));
        url += QStringLiteral("&loopback_audio_up_loss_rate=") +
               Encode(Average(sums.values[AudioUpLoss], audio));
        url += QStringLiteral("&loopback_video_down_loss_rate=") +
               Encode(Average(sums.values[VideoDownLoss], video));
        url += QStringLiteral("&loopback_audio_down_loss_rate=") +
               Encode(Average(sums.values[AudioDownLoss], audio));
        url += QStringLiteral("&loopback_video_rtt=") + Encode(Average(sums.values[VideoRttMs], video));
        url += QStringLiteral("&loopback_audio_rtt=") + Encode(Average(sums.values[AudioRttMs], audio));
        url += QStringLiteral("&loopback_outgoing_bytes_per_second=") +
               Encode(Average(sums.values[OutgoingBytesPerSec], video + audio));
        url += QStringLiteral("&loopback_incoming_bytes_per_second=") +
               Encode(Average(sums.values[IncomingBytesPerSec], video + audio));
    }
    return url;
}

void MergeDeviceSettingManager::ReportDeviceCheck()
{
    const char* const where = "MergeDeviceSettingManager::ReportDeviceCheck";
    if (DataProvider::GetInstance()->GetQZUser() == nullptr) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                  QStringLiteral("ReportDeviceCheck ERROR: no signed-in user"));
        emit ReportDeviceCheckFailed();
        return;
    }
    m_reportSucceeded = false;
    const QString url = BuildReportUrl();
    const QString shown = BlankTokens(url);
    QZ_LOG_FN(QLatin1String(where), LogLevel::Plain, QStringLiteral("ReportDeviceCheck url=%1").arg(shown));
    auto fail = [this] { emit ReportDeviceCheckFailed(); };
    NetworkManager::GetInstance()->GetFor(
        this, url,
        [this, shown, where, fail](const QString& reply) {
            QJsonObject event;
            event.insert(QStringLiteral("url"), shown);
            event.insert(QStringLiteral("res"), reply);
            InsertCheckEvent(52, QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
            if (reply.isEmpty()) {
                QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                          QStringLiteral("ReportDeviceCheck ERROR: response data is empty"));
                fail();
                return;
            }
            QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                      QStringLiteral("ReportDeviceCheck json=%1").arg(reply));
            QJsonParseError parse{};
            const QJsonDocument doc = jsontext::Parse(reply.toUtf8(), &parse);
            if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
                QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                          QStringLiteral("ReportDeviceCheck ERROR: json parse failed: %1")
                              .arg(parse.error != QJsonParseError::NoError
                                       ? parse.errorString()
                                       : QStringLiteral("not an object")));
                fail();
                return;
            }
            const QJsonObject object = doc.object();
            const QJsonValue codeValue = object.value(QStringLiteral("code"));
            const int code = codeValue.isDouble() ? codeValue.toInt() : 0;
            if (code != 0) {
                QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                          QStringLiteral("ReportDeviceCheck ERROR: response code invalid: %1").arg(code));
                fail();
                return;
            }
            const QJsonObject res = object.value(QStringLiteral("res")).toObject();
            const QJsonObject detail = res.value(QStringLiteral("detail")).toObject();
            const QJsonValue resultValue = res.value(QStringLiteral("result"));
            const int result = resultValue.isDouble() ? resultValue.toInt() : 0;
            auto* data = MergeDeviceSettingDataContent::GetInstance();
            for (const auto& row : kDetailLabels) {
                const QJsonValue value = detail.value(QLatin1String(row[0]));
                data->SetResultItem(QLatin1String(row[1]), value.isDouble() ? value.toInt() : 0);
            }
            emit UpdateResPage(data->GetDetailStatus(), result);
            QZ_LOG(LogLevel::Info, QStringLiteral("ReportDeviceCheck success"));
            m_reportSucceeded = true;
        },
        [where, fail](const QString& error) {
            QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                      QStringLiteral("ReportDeviceCheck ERROR: request failed: %1").arg(error));
            fail();
        },
        kReportTimeoutMs);
}

QByteArray MergeDeviceSettingManager::BuildUploadForm() const
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    const qint64 relId = static_cast<qint64>(user->GetRelId());
    QString form;
    form += QStringLiteral("teacher_id=") + Encode(relId);
    form += QStringLiteral("&role=") + Encode(user->GetRoleStyle());
    form += QStringLiteral("&device_id=") + Encode(RealLogModel::GetInstance()->GetNewDeviceOnlyId());
    form += QStringLiteral("&qz_version=") + Encode(ConfigManager::GetInstance()->GetBuildVersion());
    form +=
        QStringLiteral("&system_name=") + Encode(MergeDeviceSettingDataContent::GetInstance()->GetOSText());
    form += QStringLiteral("&cpu_model=") + Encode(RealLogModel::GetInstance()->GetGetCpuName());
    form += QStringLiteral("&system_cpu=") + Encode(SystemMonitor::GetInstance()->GetCPUUsage());
    form += QStringLiteral("&system_mem=") + Encode(SystemMonitor::GetInstance()->GetMemoryUsage());
    form += QStringLiteral("&mem_size=") + Encode(MergeDeviceSettingDataContent::GetTotalMemoryMB());
    form += QStringLiteral("&disk_freespace=") + Encode(static_cast<qint64>(GetDiskFreeSpaceMB()));
    form += QStringLiteral("&token=") + Encode(user->GetChatToken());
    form += QStringLiteral("&ssoToken=") + Encode(user->GetSsoToken());
    form += QStringLiteral("&appkey=qz");
    form += QStringLiteral("&timestamp=") + Encode(TimeUtils::GetInstance()->GetCurrentBeijingCRTSecond());
    form += QStringLiteral("&relId=") + Encode(relId);
    form += QStringLiteral("&type=") + Encode(user->GetType());
    return form.toUtf8();
}

void MergeDeviceSettingManager::RequestUploadDeviceInfo()
{
    const char* const where = "MergeDeviceSettingManager::RequestUploadDeviceInfo";
    if (DataProvider::GetInstance()->GetQZUser() == nullptr) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("no signed-in user"));
        return;
    }
    QVector<QString> headers{QStringLiteral("Content-Type: application/x-www-form-urlencoded;charset=utf-8")};
    NetworkManager::GetInstance()->PostFor(
        this, TeacherGatewayBase() + QStringLiteral("/teacher/v1/teacher_data_upload/upload_device_login"),
        BuildUploadForm(), [](const QString&) {},
        [this, where](const QString& error) {
            QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                      QStringLiteral("RequestUploadDeviceInfo, error: %1").arg(error));
            RequestIsLoopDetection(false);
        },
        &headers, kUploadTimeoutMs);
}

void MergeDeviceSettingManager::SendLoopbackQualityEvent()
{
    if (!m_loopbackRequired) {
        return;
    }
    using namespace speedfield;
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    QJsonArray mic;
    for (const int level : data->m_micLevels) {
        mic.append(level);
    }
    const struct
    {
        const char* key;
        int index;
    } arrays[] = {{"VideoRttArray", VideoRttMs},
                  {"AudioRttArray", AudioRttMs},
                  {"VideoUpLossRateArray", VideoUpLoss},
                  {"VideoDownLossRateArray", VideoDownLoss},
                  {"AudioUpLossRateArray", AudioUpLoss},
                  {"AudioDownLossRateArray", AudioDownLoss},
                  {"OutgoingBytesPerSecondArray", OutgoingBytesPerSec},
                  {"IncomingBytesPerSecondArray", IncomingBytesPerSec},
                  {"ChoppyRateArray", ChoppyRate}};
    QJsonObject event;
    event.insert(QStringLiteral("RemoteMicLevelArray"), mic);
    for (const auto& array : arrays) {
        QJsonArray values;
        for (const SpeedMonitorInfo& sample : data->m_samples) {
            values.append(sample.values[array.index]);
        }
        event.insert(QLatin1String(array.key), values);
    }
    InsertCheckEvent(49, QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
}
