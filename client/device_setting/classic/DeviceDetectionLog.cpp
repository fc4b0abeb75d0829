#include "device_setting/classic/DeviceDetectionLog.h"

#include "http/NetworkManager.h"
#include "records/IQZUser.h"

#include <QDateTime>
#include <QMap>

namespace devicesetting {

QString DetectionLogLine(const DeviceDetectionLogData& d)
{
    return QStringLiteral(
               "Device Dectected log data:[type:(%1), position:(%2), detectflow:(%3), connected:(%4), "
               "speakernum:(%5), \tspeakername:(%6), speakervol:(%7), micnum:(%8), micname:(%9), ")
               .arg(d.type)
               .arg(d.position)
               .arg(d.detectflow)
               .arg(d.connected ? 1 : 0)
               .arg(d.speakernum)
               .arg(d.speakername)
               .arg(d.speakervol)
               .arg(d.micnum)
               .arg(d.micname) +
           QStringLiteral("micvol:(%1), videonum:(%2), videoname:(%3), cpuinfo:(%4), cpuoccupancy:(%5%), "
                          "\tmemorysize:(%6), memoryoccupancy:(%7%), videocardinfo:(%8), osinfo:(%9), ")
               .arg(d.micvol)
               .arg(d.videonum)
               .arg(d.videoname)
               .arg(d.cpuinfo)
               .arg(d.cpuoccupancy)
               .arg(d.memorysize)
               .arg(d.memoryoccupancy)
               .arg(d.videocardinfo)
               .arg(d.osinfo) +
           QStringLiteral("networktype:(%1)").arg(d.networktype);
}

namespace {

QByteArray Encode(const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '%' || c == '&' || c == '=' || c == '+' || u < 0x20 || u == 0x7F) {
            out += '%';
            out += QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString DetectionLogText(const DeviceDetectionLogData& d, const IQZUser* user)
{
    // QMap keeps the keys in byte order, as the record's readers expect.
    QMap<QByteArray, QString> pairs;
    auto add = [&pairs](const char* key, const QString& value) {
        if (!pairs.contains(key)) {
            pairs.insert(key, value);
        }
    };
    add("type", QString::number(d.type));
    add("position", QString::number(d.position));
    add("detectflow", QString::number(d.detectflow));
    add("connected", d.connected ? QStringLiteral("1") : QStringLiteral("0"));
    add("speakernum", QString::number(d.speakernum));
    add("speakername", d.speakername);
    add("speakervol", QString::number(d.speakervol));
    add("micnum", QString::number(d.micnum));
    add("micname", d.micname);
    add("micvol", QString::number(d.micvol));
    add("videonum", QString::number(d.videonum));
    add("videoname", d.videoname);
    add("cpuinfo", d.cpuinfo);
    add("cpuoccupancy", QString::number(d.cpuoccupancy));
    add("memorysize", d.memorysize);
    add("memoryoccupancy", QString::number(d.memoryoccupancy));
    add("videocardinfo", d.videocardinfo);
    add("osinfo", d.osinfo);
    add("roomid", d.roomid);
    add("networktype", QString::number(d.networktype));
    if (user != nullptr) {
        add("Uid", QString::number(user->GetRelId()));
        add("Role", QString::number(user->GetRoleStyle()));
        add("client_type", QStringLiteral("1"));
    }
    QByteArray text;
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
        if (!text.isEmpty()) {
            text += '&';
        }
        text += it.key() + '=' + Encode(it.value());
    }
    return QString::fromUtf8(text);
}

qint64 CpuLoadPercent(quint64 idle0, quint64 total0, quint64 idle1, quint64 total1)
{
    if (total1 <= total0 || idle1 < idle0) {
        return 0;
    }
    const qint64 total = static_cast<qint64>(total1 - total0);
    const qint64 idle = static_cast<qint64>(idle1 - idle0);
    return (total - idle) * 100 / total;
}

} // namespace devicesetting

QString DeviceSettingSendLogTask::Send(const QString& url, unsigned long requestId)
{
    const QString tag = QStringLiteral("%1_%2").arg(requestId).arg(QDateTime::currentSecsSinceEpoch());
    NetworkManager::GetInstance()->Post(url, QByteArray(), requestId, this, nullptr, 10000, QVariant(tag));
    return tag;
}

void DeviceSettingSendLogTask::OnNetworkResponse(unsigned long requestId, int resultCode, QByteArray body,
                                                 QVariant userData)
{
    // Fire-and-forget reports: the answer changes nothing.
    Q_UNUSED(requestId)
    Q_UNUSED(resultCode)
    Q_UNUSED(body)
    Q_UNUSED(userData)
}
