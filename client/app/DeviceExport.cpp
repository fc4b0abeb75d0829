/*
 * Gathers facts about the machine from Qt and from system text files, and saves them once as XML.
 * ExportDxDiagOnce decides on the caller's thread whether a write is needed and leaves the reading
 * and writing to a private thread pool. The existence of the file is the mark that the export was
 * done, so deleting it makes the next call write it anew. WaitForExport waits on that same pool.
 */
#include "app/DeviceExport.h"

#include "config/IniManager.h"
#include "log/LogManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QThreadPool>
#include <QXmlStreamWriter>

namespace deviceexport {

namespace {

QThreadPool& Pool()
{
    // Built at first use and kept apart from Qt's global pool, so waiting on it waits for exports
    // alone.
    static QThreadPool pool;
    return pool;
}

// The value of the first line of a file that starts with key, after the
// separator; empty when there is none.
QString FieldOf(const QString& path, const QString& key, QChar separator)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(key)) {
            // Section 1 runs to the end of the line, so later separators stay in the value:
            // PRETTY_NAME="A=B" yields "A=B", and the quotes come off below.
            QString value = line.section(separator, 1).trimmed();
            // The size check keeps a lone quote character from counting as both the opening and
            // the closing one.
            if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2) {
                value = value.mid(1, value.size() - 2);
            }
            return value;
        }
    }
    return QString();
}

QStringList GraphicsCards()
{
    QStringList cards;
    const QDir drm(QStringLiteral("/sys/class/drm"));
    // The pattern takes exactly one character after "card", so card0 matches while connector
    // entries such as card0-DP-1 do not.
    for (const QString& entry :
         drm.entryList(QStringList{QStringLiteral("card?")}, QDir::Dirs | QDir::System)) {
        QFile vendor(drm.filePath(entry + QStringLiteral("/device/vendor")));
        QFile device(drm.filePath(entry + QStringLiteral("/device/device")));
        // A card is listed when both files open; texts of 0x1234 and 0x5678 become 0x1234:0x5678.
        if (vendor.open(QIODevice::ReadOnly) && device.open(QIODevice::ReadOnly)) {
            cards << QStringLiteral("%1:%2").arg(QString::fromLatin1(vendor.readAll().trimmed()),
                                                 QString::fromLatin1(device.readAll().trimmed()));
        }
    }
    return cards;
}

} // namespace

QString ExportPath()
{
    QString base;
    IniManager::GetCommonConfigPath(base);
    return base + QStringLiteral("/config/dxdiag2.xml");
}

QByteArray FactsXml()
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("DxDiag"));
    writer.writeStartElement(QStringLiteral("SystemInformation"));
    writer.writeTextElement(QStringLiteral("Time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    writer.writeTextElement(QStringLiteral("OperatingSystem"),
                            FieldOf(QStringLiteral("/etc/os-release"), QStringLiteral("PRETTY_NAME="), '='));
    writer.writeTextElement(QStringLiteral("Kernel"),
                            QSysInfo::kernelType() + ' ' + QSysInfo::kernelVersion());
    writer.writeTextElement(QStringLiteral("Architecture"), QSysInfo::currentCpuArchitecture());
    writer.writeTextElement(QStringLiteral("Processor"),
                            FieldOf(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"), ':'));
    writer.writeTextElement(QStringLiteral("Memory"),
                            FieldOf(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal:"), ':'));
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("DisplayDevices"));
    for (const QString& card : GraphicsCards()) {
        writer.writeStartElement(QStringLiteral("DisplayDevice"));
        writer.writeTextElement(QStringLiteral("DeviceId"), card);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

bool ExportDxDiagOnce()
{
    const QString path = ExportPath();
    // QSaveFile does not create missing folders, so this must come before the write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFile::exists(path)) {
        return false;
    }
    // The path is captured by value because this function may return before the task runs.
    Pool().start([path]() {
        // The text reaches the final path only at commit, so a failed write leaves no partial file
        // there that would stop a later attempt.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(FactsXml()) < 0 || !file.commit()) {
            QZ_LOG_FN(QStringLiteral("ExportDxDiagOnce"), LogLevel::Error,
                      QStringLiteral("cannot write %1").arg(path));
        }
    });
    return true;
}

void WaitForExport(int timeoutMs)
{
    Pool().waitForDone(timeoutMs);
}

} // namespace deviceexport
