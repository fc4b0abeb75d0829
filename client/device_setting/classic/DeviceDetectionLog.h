#pragma once

// The record of one detection run of the classic device setting dialog,
// its main-log line and the key-value text the test room carries to the
// back-end's detection log; and the upload task of the HTTP reports.
//
// Threads: GUI thread.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtGlobal>

class IQZUser;

struct DeviceDetectionLogData
{
    int type = 1;
    int position = 100;
    int detectflow = 1;
    bool connected = true;
    int speakernum = 0;
    QString speakername;
    int speakervol = 0;
    int micnum = 0;
    QString micname;
    int micvol = 0;
    int videonum = 0;
    QString videoname;
    QString cpuinfo;
    qint64 cpuoccupancy = 0;
    QString memorysize;
    int memoryoccupancy = 0;
    QString videocardinfo;
    QString osinfo;
    QString roomid;
    int networktype = 1;
};

namespace devicesetting {
// The main-log text of a record (without the "[Info] " tag).
QString DetectionLogLine(const DeviceDetectionLogData& data);
// key=value pairs in byte order of the keys, joined by "&"; the values
// percent-encoded ("%", "&", "=", "+" and control characters), so a device
// name cannot break the record. user may be null.
QString DetectionLogText(const DeviceDetectionLogData& data, const IQZUser* user);
// The average load since the baseline, in percent; 0 when no time passed.
qint64 CpuLoadPercent(quint64 idle0, quint64 total0, quint64 idle1, quint64 total1);
} // namespace devicesetting

// Sends a report URL as an empty POST and ignores the answer.
class DeviceSettingSendLogTask : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSettingSendLogTask(QObject* parent) : QObject(parent) {}
    QString SendBandWidthData(const QString& url) { return Send(url, 608); }
    QString SendDetectionResult(const QString& url) { return Send(url, 609); }

public slots:
    void OnNetworkResponse(unsigned long requestId, int resultCode, QByteArray body, QVariant userData);

private:
    QString Send(const QString& url, unsigned long requestId);
};
