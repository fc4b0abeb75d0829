#include "common/DeviceInfo.h"

#include "common/Crt.h"
#include "common/Digest.h"
#include "cpu_id/Cpu.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <cstring>

namespace setup {
namespace {

QByteArray ReadSmall(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096).trimmed() : QByteArray();
}

QMap<QByteArray, QByteArray> OsRelease(const QString& etcRoot)
{
    QMap<QByteArray, QByteArray> fields;
    QFile f(etcRoot + QStringLiteral("/os-release"));
    if (!f.open(QIODevice::ReadOnly)) {
        return fields;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0) {
            QByteArray v = line.mid(eq + 1).trimmed();
            v.replace('"', "");
            fields.insert(line.left(eq).trimmed(), v);
        }
    }
    return fields;
}

// "aa:bb:cc:dd:ee:ff" into the first bytes of an 8-byte slot.
void PutAddress(QByteArray& record, int slot, const QByteArray& text)
{
    if (slot < 0 || slot > 5) {
        return;
    }
    const QList<QByteArray> parts = text.split(':');
    for (int i = 0; i < parts.size() && i < 8; ++i) {
        bool ok = false;
        const uint v = parts[i].toUInt(&ok, 16);
        record[slot * 8 + i] = ok ? static_cast<char>(v & 0xFF) : '\0';
    }
}

void PutUtf16(QByteArray& record, int offset, const QString& text, int maxUnits)
{
    const QString cut = text.left(maxUnits);
    for (int i = 0; i < cut.size(); ++i) {
        const ushort u = cut.at(i).unicode();
        record[offset + i * 2] = static_cast<char>(u & 0xFF);
        record[offset + i * 2 + 1] = static_cast<char>(u >> 8);
    }
}

void PutU32(QByteArray& record, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

bool ReadStoredId(HKEY root, QString& out)
{
    // Any length is found; the id is cut to its buffer of 128 characters.
    const std::optional<QString> v = registry::ReadString(root, kDeviceIdKey, kDeviceIdValue);
    if (!v) {
        return false;
    }
    out = v->left(kDeviceIdMaxChars);
    return true;
}

} // namespace

CGetDeviceInfo::CGetDeviceInfo(QString sysRoot, QString etcRoot)
    : m_sysRoot(std::move(sysRoot)), m_etcRoot(std::move(etcRoot))
{
}

bool CGetDeviceInfo::GetMacAddresses(QByteArray& record) const
{
    const QDir net(m_sysRoot + QStringLiteral("/class/net"));
    if (!net.exists()) {
        return false;
    }
    QMap<int, QString> byIndex;
    int spare = 1 << 20;
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        bool ok = false;
        const int index = ReadSmall(net.filePath(name + QStringLiteral("/ifindex"))).toInt(&ok);
        byIndex.insert(ok ? index : spare++, name);
    }
    int wired = 0;
    int wireless = 3;
    int copied = 0;
    for (const QString& name : byIndex) {
        if (copied >= 6) {
            break;
        }
        const QString dir = net.filePath(name);
        if (ReadSmall(dir + QStringLiteral("/type")) != "1") {
            continue;
        }
        const QByteArray address = ReadSmall(dir + QStringLiteral("/address"));
        if (QFileInfo(dir + QStringLiteral("/wireless")).isDir()) {
            PutAddress(record, wireless++, address);
        } else {
            PutAddress(record, wired++, address);
        }
        ++copied;
    }
    return true;
}

void CGetDeviceInfo::GetProcessorText(QByteArray& record) const
{
    const machine::CCPU cpu;
    PutUtf16(record, 48, QString::fromLatin1(cpu.BrandString().c_str()), 50);
    PutUtf16(record, 148, QString::fromLatin1(cpu.VendorString().c_str()), 16);
}

bool CGetDeviceInfo::GetOsVersion(uint32_t* major, uint32_t* minor) const
{
    const QList<QByteArray> parts = OsRelease(m_etcRoot).value("VERSION_ID").split('.');
    bool ok = false;
    const uint32_t mj = parts.value(0).toUInt(&ok);
    if (major != nullptr) {
        *major = ok ? mj : 0;
    }
    if (minor != nullptr) {
        *minor = parts.value(1).toUInt();
    }
    return ok;
}

bool CGetDeviceInfo::BuildMachineRecord(QByteArray& record) const
{
    record = QByteArray(kMachineRecordBytes, '\0');
    if (!GetMacAddresses(record)) {
        return false;
    }
    GetProcessorText(record);
    uint32_t major = 0;
    uint32_t minor = 0;
    GetOsVersion(&major, &minor);
    PutU32(record, 180, major);
    PutU32(record, 184, minor);
    return true;
}

bool CGetDeviceInfo::ComputeDeviceId(QString& id) const
{
    id.clear();
    QByteArray record;
    if (!BuildMachineRecord(record)) {
        return false;
    }
    // A machine without any adapter has no identity of its own: every such
    // machine would share one id.
    if (record.left(48).count('\0') == 48) {
        return false;
    }
    id = CMD5Checksum::GetMD5(record);
    return id.size() == 32;
}

QString CGetDeviceInfo::GetOsName() const
{
    const QMap<QByteArray, QByteArray> fields = OsRelease(m_etcRoot);
    const QByteArray name = fields.value("ID");
    const QByteArray major = fields.value("VERSION_ID").split('.').value(0);
    if (name.isEmpty()) {
        return QStringLiteral("other");
    }
    return QString::fromUtf8(name + major + "-64");
}

QString GetDeviceId(const CGetDeviceInfo& info)
{
    QString id;
    if (ReadStoredId(HKEY_CURRENT_USER, id) || ReadStoredId(HKEY_LOCAL_MACHINE, id)) {
        return id;
    }
    QString fresh;
    if (!info.ComputeDeviceId(fresh)) {
        return QString();
    }
    const bool user = CrtRegSetString(HKEY_CURRENT_USER, kDeviceIdKey, kDeviceIdValue, fresh);
    const bool machine = CrtRegSetString(HKEY_LOCAL_MACHINE, kDeviceIdKey, kDeviceIdValue, fresh);
    if (!user && !machine) {
        return QString();
    }
    id.clear();
    if (ReadStoredId(HKEY_CURRENT_USER, id) || ReadStoredId(HKEY_LOCAL_MACHINE, id)) {
        return id;
    }
    return QString();
}

} // namespace setup
