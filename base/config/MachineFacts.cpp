#include "config/MachineFacts.h"

#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>
#include <sys/utsname.h>

namespace {

QString Unquote(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) &&
        value.endsWith(value.at(0))) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

// "12", "22.04", "6.1.0-18-amd64": the first two numbers.
bool LeadingNumbers(const QString& text, long& major, long& minor)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    bool ok = false;
    const long first = match.captured(1).toLong(&ok);
    if (!ok) {
        return false;
    }
    const long second = match.captured(2).isEmpty() ? 0 : match.captured(2).toLong(&ok);
    if (!ok) {
        return false;
    }
    major = first;
    minor = second;
    return true;
}

} // namespace

MachineFacts::MachineFacts() = default;

MachineFacts::MachineFacts(Sources sources) : m_sources(std::move(sources)) {}

QString MachineFacts::OsReleaseValue(const QString& key) const
{
    QFile file(m_sources.osReleasePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QString();
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    const QString prefix = key + "=";
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(prefix)) {
            return Unquote(line.mid(prefix.size()));
        }
    }
    return QString();
}

bool MachineFacts::OsVersion(long& major, long& minor) const
{
    if (LeadingNumbers(OsReleaseValue(QStringLiteral("VERSION_ID")), major, minor)) {
        return true;
    }
    QString release = m_sources.kernelRelease;
    if (release.isEmpty()) {
        struct utsname names
        {
        };
        if (uname(&names) == 0) {
            release = QString::fromLocal8Bit(names.release);
        }
    }
    if (LeadingNumbers(release, major, minor)) {
        return true;
    }
    QZ_LOG(LogLevel::Warning, QStringLiteral("no OS version in %1 or uname").arg(m_sources.osReleasePath));
    return false;
}

QString MachineFacts::OsName() const
{
    QString id = OsReleaseValue(QStringLiteral("ID"));
    // Only the characters an identifier may carry go into requests.
    id.remove(QRegularExpression(QStringLiteral("[^a-z0-9._-]")));
    if (id.isEmpty()) {
        id = OsFamily();
    }
    QString version = OsReleaseValue(QStringLiteral("VERSION_ID"));
    version.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")));
    return id + version;
}

QString MachineFacts::BitSuffix()
{
    return Tools::Is64BitOS() ? QStringLiteral("-64") : QStringLiteral("-32");
}

QString MachineFacts::ReadDmi(const QString& name) const
{
    QFile file(m_sources.dmiDir + "/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // The tables are short; cap the read so a strange file cannot grow a request.
    return QString::fromUtf8(file.read(256)).simplified();
}

QString MachineFacts::MakerAndModel() const
{
    const QString maker = ReadDmi(QStringLiteral("sys_vendor"));
    const QString model = ReadDmi(QStringLiteral("product_name"));
    if (maker.isEmpty() && model.isEmpty()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no maker or model in %1").arg(m_sources.dmiDir));
        return QString();
    }
    if (model.isEmpty()) {
        return maker;
    }
    return maker + " " + model;
}

QString MachineFacts::PercentEncode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
