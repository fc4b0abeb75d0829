#include "room_ui/IntellisenseMachine.h"

#include "utils/BaseUtils.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QNetworkInterface>

namespace {

bool ReadProcStat(IntellisenseMachine::CpuTimes& out)
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    if (fields.size() < 8 || fields[0] != "cpu") {
        return false;
    }
    auto at = [&fields](int i) { return i < fields.size() ? fields[i].toULongLong() : 0ULL; };
    // user nice system idle iowait irq softirq steal: the system-times
    // shape counts idle inside kernel time.
    const quint64 idle = at(4) + at(5);
    out.user = at(1) + at(2);
    out.idle = idle;
    out.kernel = at(3) + at(6) + at(7) + at(8) + idle;
    return true;
}

bool ReadMemInfo(quint64& total, quint64& available)
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    bool haveTotal = false;
    bool haveAvailable = false;
    // /proc files report no size: read them whole, not up to atEnd().
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) {
            continue;
        }
        if (fields[0] == "MemTotal:") {
            total = fields[1].toULongLong() * 1024;
            haveTotal = true;
        } else if (fields[0] == "MemAvailable:") {
            available = fields[1].toULongLong() * 1024;
            haveAvailable = true;
        }
    }
    return haveTotal && haveAvailable;
}

QString FirstAdapterAddress()
{
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        if (adapter.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        const QString address = adapter.hardwareAddress();
        if (!address.isEmpty()) {
            return address.toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
        }
    }
    return QString();
}

} // namespace

IntellisenseMachine IntellisenseMachine::Local()
{
    IntellisenseMachine machine;
    machine.readCpuTimes = ReadProcStat;
    machine.readMemory = ReadMemInfo;
    machine.adapterAddress = FirstAdapterAddress;
    machine.systemVolume = [] { return BaseUtils::GetInstance()->GetSystemAudioVolume(); };
    machine.nowSec = [] { return QDateTime::currentSecsSinceEpoch(); };
    return machine;
}
