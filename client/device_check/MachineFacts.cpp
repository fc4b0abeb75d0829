/*
 * Gathers machine facts from Linux system folders and the sound server: a hash that identifies the
 * hardware, whether the network is wireless, and the free disk space. The work is done by
 * functions that take their roots as arguments. The thin wrappers below pass them the shared Roots
 * of Current(), so replacing that object redirects the hash and the connection type together.
 */
#include "device_check/MachineFacts.h"

#include "config/ConfigManager.h"
#include "device_check/DeviceCheckManager.h"
#include "report/RealLogModel.h"
#include "utils/SystemVolume.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

namespace devicefacts {
namespace {

// A file that can't be opened gives a null string, which matches none of the values compared
// below. Trimming drops the newline that ends a sysfs value; with it "up" would not match.
QString ReadLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readLine()).trimmed();
}

} // namespace

// Built on the first call and returned by reference, so a change made through it holds for later
// calls.
Roots& Current()
{
    static Roots roots = [] {
        Roots r;
        // Kept by the sound server's reader from its own events: no wait here.
        r.audioSources = [] { return SystemVolume::Instance()->SourceNames(); };
        r.audioSinks = [] { return SystemVolume::Instance()->SinkNames(); };
        return r;
    }();
    return roots;
}

QString HardwareId(const Roots& roots, const QString& onlyId)
{
    QStringList parts;
    QDir drm(roots.sys + QStringLiteral("/class/drm"));
    // The anchors keep "card0" but drop connector entries such as "card0-HDMI-A-1".
    static const QRegularExpression kCard(QStringLiteral("^card[0-9]+$"));
    QStringList cards = drm.entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    cards.sort();
    for (const QString& card : cards) {
        if (!kCard.match(card).hasMatch()) {
            continue;
        }
        const QFileInfo device(drm.filePath(card) + QStringLiteral("/device"));
        // Resolves the link to the real device folder; a card without one gives an empty path and
        // is left out.
        const QString path = device.canonicalFilePath();
        if (!path.isEmpty()) {
            parts << path.mid(roots.sys.size());
        }
    }
    if (roots.audioSources) {
        parts << roots.audioSources();
    }
    if (roots.audioSinks) {
        parts << roots.audioSinks();
    }
    // QDir::System is needed because these entries are links to device nodes, which are neither
    // plain files nor folders. A missing folder gives an empty list.
    QStringList cameras = QDir(roots.dev + QStringLiteral("/v4l/by-id"))
                              .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    cameras.sort();
    parts << cameras;
    parts << onlyId;
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Md5).toHex());
}

// One wireless interface that is up decides, even beside a cable that is up too. "wired" is also
// the answer when no interface is up.
QString ConnectionType(const QString& sysRoot)
{
    const QDir net(sysRoot + QStringLiteral("/class/net"));
    QStringList names = net.entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    for (const QString& name : names) {
        const QString dir = net.filePath(name);
        if (name == QLatin1String("lo") || ReadLine(dir + QStringLiteral("/type")) == QLatin1String("772")) {
            continue;
        }
        if (ReadLine(dir + QStringLiteral("/operstate")) != QLatin1String("up")) {
            continue;
        }
        if (QFileInfo::exists(dir + QStringLiteral("/wireless")) ||
            QFileInfo::exists(dir + QStringLiteral("/phy80211"))) {
            return QStringLiteral("wireless");
        }
    }
    return QStringLiteral("wired");
}

} // namespace devicefacts

QString GetNetConnectionType()
{
    return devicefacts::ConnectionType(devicefacts::Current().sys);
}

QString MergeDeviceSettingManager::GetHardwareId() const
{
    return devicefacts::HardwareId(devicefacts::Current(), RealLogModel::GetInstance()->GetNewDeviceOnlyId());
}

quint64 MergeDeviceSettingManager::GetDiskFreeSpaceMB() const
{
    // The filesystem of the per-user folder stands for drive C:.
    QDir folder(QFileInfo(ConfigManager::GetInstance()->GetLocalDevicePath(EMediaDevType(0))).absolutePath());
    // QStorageInfo needs an existing path, so a folder not created yet gives way to its parent.
    while (!folder.exists() && folder.cdUp()) {
    }
    const QStorageInfo storage(folder.absolutePath());
    // An unknown size is reported as -1, which would turn into a huge number in the unsigned cast
    // below.
    if (!storage.isValid() || storage.bytesAvailable() < 0) {
        return 0;
    }
    return static_cast<quint64>(storage.bytesAvailable()) / 1024 / 1024;
}
