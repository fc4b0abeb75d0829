#include "signin/SilentDetectionConfig.h"

#include "jsontext/JsonText.h"
#include "log/LogManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <climits>
#include <cmath>

namespace silent_detection {
namespace {

bool IsWhole(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    return std::isfinite(number) && std::floor(number) == number && number >= INT_MIN && number <= INT_MAX;
}

qint64 ToInt64(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double rounded = std::round(value.toDouble());
        if (!std::isfinite(rounded) || rounded >= 9.2e18 || rounded <= -9.2e18) {
            return 0;
        }
        return static_cast<qint64>(rounded);
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? number : 0;
    }
    if (value.isBool()) {
        return value.toBool() ? 1 : 0;
    }
    return 0;
}

} // namespace

bool SilentDetectionSwitchConf::ParseFromJson(const QJsonObject& json)
{
    if (json.isEmpty()) {
        QZ_LOG_FN(QStringLiteral("silent_detection::SilentDetectionSwitchConf::ParseFromJson"),
                  LogLevel::Info, QStringLiteral("ERROR: SilentDetectionSwitchConf json is empty"));
        return false;
    }
    const QJsonValue value = json.value(QStringLiteral("silent_detection"));
    silent_detection = IsWhole(value) ? value.toInt() : 0;
    return true;
}

bool SilentDetectionDataConf::ParseFromJson(const QJsonObject& json)
{
    if (json.isEmpty()) {
        QZ_LOG_FN(QStringLiteral("silent_detection::SilentDetectionDataConf::ParseFromJson"), LogLevel::Info,
                  QStringLiteral("ERROR: SilentDetectionDataConf json is empty"));
        return false;
    }
    const struct
    {
        const char* key;
        int SilentDetectionDataConf::*field;
    } ints[] = {
        {"since_last_detection_hours", &SilentDetectionDataConf::since_last_detection_hours},
        {"time_until_next_class_mins", &SilentDetectionDataConf::time_until_next_class_mins},
        {"detection_interval_secs", &SilentDetectionDataConf::detection_interval_secs},
        {"consecutive_count", &SilentDetectionDataConf::consecutive_count},
        {"avg_cpu_usage_rate", &SilentDetectionDataConf::avg_cpu_usage_rate},
        {"detection_times", &SilentDetectionDataConf::detection_times},
        {"detection_times_interval", &SilentDetectionDataConf::detection_times_interval},
    };
    for (const auto& entry : ints) {
        const QJsonValue value = json.value(QLatin1String(entry.key));
        if (IsWhole(value)) {
            this->*(entry.field) = value.toInt();
        }
    }
    const QJsonValue file = json.value(QStringLiteral("download_file"));
    if (file.isString()) {
        download_file = file.toString();
    }
    detection_hours.clear();
    const QJsonValue hours = json.value(QStringLiteral("detection_hours"));
    if (hours.isArray()) {
        for (const QJsonValue& hour : hours.toArray()) {
            detection_hours.append(IsWhole(hour) ? hour.toInt() : 0);
        }
    }
    return true;
}

bool DataConf::ParseFromJson(const QJsonObject& json)
{
    if (json.isEmpty()) {
        QZ_LOG_FN(QStringLiteral("silent_detection::DataConf::ParseFromJson"), LogLevel::Info,
                  QStringLiteral("ERROR: DataConf json is empty"));
        return false;
    }
    const QJsonObject detection = json.value(QStringLiteral("silent_detection")).toObject();
    if (!detection.isEmpty()) {
        silent_detection.ParseFromJson(detection);
    }
    cocos_rule = json.value(QStringLiteral("cocos_rule")).toObject();
    access_rule = json.value(QStringLiteral("access_rule")).toObject();
    return true;
}

bool ConfigResponse::ParseFromJsonString(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = jsontext::Parse(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        QZ_LOG_FN(QStringLiteral("silent_detection::ConfigResponse::ParseFromJsonString"), LogLevel::Info,
                  QStringLiteral("ERROR: Parse JSON failed: %1").arg(error.errorString()));
        return false;
    }
    if (!document.isObject()) {
        QZ_LOG_FN(QStringLiteral("silent_detection::ConfigResponse::ParseFromJsonString"), LogLevel::Info,
                  QStringLiteral("ERROR: JSON is not an object"));
        return false;
    }
    return ParseFromJson(document.object());
}

bool ConfigResponse::ParseFromJson(const QJsonObject& json)
{
    if (json.isEmpty()) {
        QZ_LOG_FN(QStringLiteral("silent_detection::ConfigResponse::ParseFromJson"), LogLevel::Info,
                  QStringLiteral("ERROR: ConfigResponse json is empty"));
        return false;
    }
    timestamp = ToInt64(json.value(QStringLiteral("timestamp")));
    const QJsonValue text = json.value(QStringLiteral("message"));
    message = text.isString() ? text.toString() : QString();
    const QJsonObject res = json.value(QStringLiteral("res")).toObject();
    if (res.isEmpty()) {
        QZ_LOG_FN(QStringLiteral("silent_detection::ConfigResponse::ParseFromJson"), LogLevel::Info,
                  QStringLiteral("ERROR: res object is empty"));
        return false;
    }
    const QJsonObject switchConf = res.value(QStringLiteral("switch_conf")).toObject();
    if (!switchConf.isEmpty()) {
        switch_conf.ParseFromJson(switchConf);
    }
    const QJsonObject dataConf = res.value(QStringLiteral("data_conf")).toObject();
    if (!dataConf.isEmpty()) {
        data_conf.ParseFromJson(dataConf);
    }
    return true;
}

} // namespace silent_detection
