/*
 * Both facts are read afresh on each call, and the address taken is the first match in Qt's own
 * listing order, not ranked by interface.
 */
#include "device_setting/classic/HardwareInfo.h"

#include "utils/MachineInfo.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace HardWare {

QString DisplayCardName()
{
    return MachineInfo::GraphicChip();
}

QString LocalIP()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            return address.toString();
        }
    }
    return QString();
}

} // namespace HardWare
