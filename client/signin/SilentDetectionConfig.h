#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector>
#include <QtGlobal>

// The records of the silent-detection settings reply (whether and how the
// main frame watches for a quiet computer). Plain values with their
// defaults; each parse reads what is there and keeps the rest. Only the
// failures named in each operation return false; a nested parse's result
// is not passed up.
//
// Threads: any; the records hold no shared state.
namespace silent_detection {

struct SilentDetectionSwitchConf
{
    int silent_detection = 0;
    bool ParseFromJson(const QJsonObject& json);
};

struct SilentDetectionDataConf
{
    int since_last_detection_hours = 24;
    int time_until_next_class_mins = 60;
    int detection_interval_secs = 30;
    int consecutive_count = 10;
    int avg_cpu_usage_rate = 50;
    int detection_times = 1;
    int detection_times_interval = 0;
    QVector<int> detection_hours;
    QString download_file;
    bool ParseFromJson(const QJsonObject& json);
};

struct DataConf
{
    SilentDetectionDataConf silent_detection;
    QJsonObject cocos_rule;
    QJsonObject access_rule;
    bool ParseFromJson(const QJsonObject& json);
};

struct ConfigResponse
{
    qint64 timestamp = 0;
    QString message;
    SilentDetectionSwitchConf switch_conf;
    DataConf data_conf;
    bool ParseFromJsonString(const QString& text);
    bool ParseFromJson(const QJsonObject& json);
};

} // namespace silent_detection
