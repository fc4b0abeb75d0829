/*
 * Collects facts about the machine, writes the lists and the route trace into the "config" folder
 * and hands back values for the online log. The list writers start system tools through ToolOutput
 * and read the desktop menu through DesktopEntries, then store the result with WriteWhole. The
 * trace has two halves: WriteRouteTraceApart starts the report program in trace mode and waits,
 * while WriteRouteTrace makes the library call and writes the file. Values that cannot be found
 * are left empty, so a missing tool or adapter does not stop the rest.
 */
#include "DeviceSurvey.h"

#include "IniHelper.h"
#include "ReportMain.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "logrecords/DeviceProbes.h"
#include "report/RealLogModel.h"
#include "strell/strell_api.h"
#include "utils/LateLibrary.h"
#include "utils/MachineInfo.h"
#include "utils/ProgramRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>

namespace qzreport {

namespace {

constexpr int kXdgSettingsLimitMs = 5000;
constexpr int kDpkgQueryLimitMs = 20000;
// Caps a tool's output in ToolOutput and the size of a configuration file in CachedOssEndpoint.
constexpr int kMaxListBytes = 4 * 1024 * 1024;
// The route: at most 20 hops of two echoes of 300 ms, some 12 s at worst.
constexpr int kTraceHops = 20;
constexpr int kTraceProbes = 2;
constexpr int kTraceTimeoutMs = 300;
constexpr int kMaxTraceBytes = 256 * 1024;
// The trace's program: the route's worst case and a start under load.
constexpr int kTraceProgramLimitMs = 60000;

QString ConfigFolder()
{
    QString base;
    IniManager::GetCommonConfigPath(base);
    return base + QStringLiteral("/config");
}

bool WriteWhole(const QString& path, const QByteArray& bytes)
{
    // QSaveFile does not create folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place only at commit(). After a failed
    // or short write, an earlier file at this path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return true;
}

// A system tool by its absolute path: only the system's folders, not the
// caller's PATH.
QString SystemTool(const QString& name)
{
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// The tool's standard output, or empty (logged) when it is absent, fails or
// runs past its limit.
QByteArray ToolOutput(const QString& name, const QStringList& arguments, int limitMs)
{
    const QString program = SystemTool(name);
    if (program.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("%1 not found: its field stays empty").arg(name));
        return {};
    }
    ProgramRun::Options options;
    options.timeoutMs = limitMs;
    const ProgramRun::Result result = ProgramRun::RunAndWait(program, arguments, options);
    if (!result.Ok()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("%1 %2 failed (exit %3%4%5)")
                   .arg(program, arguments.join(QLatin1Char(' ')))
                   .arg(result.exitCode)
                   .arg(result.timedOut ? QStringLiteral(", timed out") : QString())
                   .arg(result.error.isEmpty() ? QString() : QStringLiteral(", ") + result.error));
        return {};
    }
    // Output beyond the limit is cut at that byte, which may fall inside a line.
    return result.output.left(kMaxListBytes);
}

// The keys of a .desktop file that the lists need. The id is the file's path below its folder with
// '-' for '/'.
struct DesktopEntry
{
    QString id;
    QString name;
    QString exec;
    QStringList categories;
};

// Every visible desktop entry, each id once (the first folder's wins).
QList<DesktopEntry> DesktopEntries()
{
    QList<DesktopEntry> entries;
    QSet<QString> seen;
    // The order of the folders matters: the user's come first, so a user's entry replaces the
    // system's entry of the same id.
    for (const QString& dir : DesktopEntryDirs()) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // For example, "kde/viewer.desktop" below the folder becomes "kde-viewer.desktop".
            const QString id = QDir(dir).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id)) {
                continue;
            }
            // Marked as seen before the file is read. A user's entry that is hidden thus also
            // hides the system's entry of the same id, which is how menus let a user remove one.
            seen.insert(id);
            QFile file(path);
            // Files over 1 MiB are passed over unread.
            if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly)) {
                continue;
            }
            DesktopEntry entry;
            entry.id = id;
            bool inMain = false;
            bool hidden = false;
            for (const QByteArray& raw : file.readAll().split('\n')) {
                const QString line = QString::fromUtf8(raw).trimmed();
                if (line.startsWith(QLatin1Char('['))) {
                    // Other groups, such as those of an entry's actions, have a Name and Exec of
                    // their own that must not overwrite the main ones.
                    inMain = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                // Only the first '=' splits the line, so "Exec=env A=1 prog" keeps "env A=1 prog"
                // as its value. A line without a key before the '=' is dropped below.
                const int eq = line.indexOf(QLatin1Char('='));
                if (!inMain || eq <= 0) {
                    continue;
                }
                const QString key = line.left(eq).trimmed();
                const QString value = line.mid(eq + 1).trimmed();
                // The match is exact, so translated names such as "Name[de]" are ignored and the
                // list does not vary with the language.
                if (key == QLatin1String("Name")) {
                    entry.name = value;
                } else if (key == QLatin1String("Exec")) {
                    entry.exec = value;
                } else if (key == QLatin1String("Categories")) {
                    entry.categories = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                } else if (key == QLatin1String("Hidden") || key == QLatin1String("NoDisplay")) {
                    // Either key set to "true" is enough, and a later "false" for the other does
                    // not undo it.
                    hidden = hidden || value == QLatin1String("true");
                }
            }
            if (!hidden && !entry.name.isEmpty()) {
                entries.append(entry);
            }
        }
    }
    return entries;
}

// Tabs and line ends would break the list's lines.
QString Field(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Prefers the adapter marked as the local address, wherever it comes in the list. Otherwise the
// first with a usable MAC is taken; with none, the result is empty. Blank and all-zero MACs are
// passed over even on the local adapter.
QString MacAddress()
{
    QList<ns_qz_assistant::NetworkAdapterInfo> adapters;
    if (!ns_qz_assistant::EnumNetworkAdapters(adapters)) {
        return {};
    }
    QString first;
    for (const auto& adapter : adapters) {
        const QString mac = QString::fromStdString(adapter.mac_address);
        if (mac.isEmpty() || mac == QLatin1String("00:00:00:00:00:00")) {
            continue;
        }
        if (adapter.is_local_address) {
            return mac;
        }
        if (first.isEmpty()) {
            first = mac;
        }
    }
    return first;
}

// Gives the property of the first instance only: a machine with two graphics adapters reports one.
// Empty when there is no instance, which lets OnlineLogDeviceValues fall back to other sources.
QString FirstInstance(const char* className, const char* property)
{
    const QList<ns_qz_assistant::WmiPropertyMap> instances =
        ns_qz_assistant::WmiQueryer::Instances(QLatin1String(className));
    return instances.isEmpty() ? QString() : instances.first().value(QLatin1String(property));
}

// "DEVID" of [Device] in the common config.ini; when empty, the product's
// hash of the machine id, kept there for the next start.
QString ClientId()
{
    IniHelper& common = IniHelper::GetCommonConfigIni();
    // A stored id is cut to 99 characters.
    QString id = common.ReadString(QStringLiteral("Device"), QStringLiteral("DEVID"), QString()).left(99);
    if (id.isEmpty()) {
        const QByteArray machine = MachineInfo::MachineId();
        if (!machine.isEmpty()) {
            id = RealLogModel::MakeDeviceOnlyId(machine);
            // A failed write is only logged. The id is still returned and is made again from the
            // machine id at the next call.
            if (!common.WriteString(QStringLiteral("Device"), QStringLiteral("DEVID"), id)) {
                QZ_LOG(LogLevel::Plain,
                       QStringLiteral("the device id could not be kept in %1").arg(common.Path()));
            }
        }
    }
    return id;
}

} // namespace

QString DxDiagPath()
{
    return ConfigFolder() + QStringLiteral("/dxdiag2.xml");
}

QString BrowserListPath()
{
    return ConfigFolder() + QStringLiteral("/browserlist.log");
}

QString UninstallListPath()
{
    return ConfigFolder() + QStringLiteral("/uninstall.reg");
}

// The user id is part of the name, so traces of different users do not overwrite each other.
// WriteRouteTraceApart looks for its result under this same path.
QString TraceFilePath(uint64_t userId)
{
    return ConfigFolder() + QStringLiteral("/trace_%1.log").arg(userId);
}

QStringList DesktopEntryDirs()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

bool WriteBrowserList(const QString& path)
{
    const QByteArray defaultBrowser =
        ToolOutput(QStringLiteral("xdg-settings"),
                   {QStringLiteral("get"), QStringLiteral("default-web-browser")}, kXdgSettingsLimitMs)
            .trimmed();
    // This line is written even when the tool gave nothing, so the browsers always start at the
    // second line. The answer is cut to 1024 bytes and passed through Field, which keeps it on one
    // line.
    QByteArray text = "default\t" + Field(QString::fromUtf8(defaultBrowser.left(1024))).toUtf8() + '\n';
    for (const DesktopEntry& entry : DesktopEntries()) {
        if (entry.categories.contains(QLatin1String("WebBrowser"))) {
            text += Field(entry.id).toUtf8() + '\t' + Field(entry.name).toUtf8() + '\t' +
                    Field(entry.exec).toUtf8() + '\n';
        }
    }
    return WriteWhole(path, text);
}

bool WriteInstalledPrograms(const QString& path)
{
    // The doubled backslashes leave "\t" and "\n" as two characters each in the argument;
    // dpkg-query itself turns them into a tab and a line end.
    QByteArray text = ToolOutput(QStringLiteral("dpkg-query"),
                                 {QStringLiteral("-W"), QStringLiteral("-f=${Package}\\t${Version}\\n")},
                                 kDpkgQueryLimitMs);
    // Reached on systems without dpkg and also when the query failed or timed out. The second
    // column then holds a menu name in place of a version.
    if (text.isEmpty()) {
        for (const DesktopEntry& entry : DesktopEntries()) {
            text += Field(entry.id).toUtf8() + '\t' + Field(entry.name).toUtf8() + '\n';
        }
    }
    return WriteWhole(path, text);
}

bool WriteRouteTrace(const QString& host, const QString& path)
{
    // Held in a variable because the call below gets a pointer into these bytes.
    const QByteArray name = host.toUtf8();
    if (name.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("route trace: no host"));
        return false;
    }
    // Allocated on the heap at full size, as the library fills it in place.
    QByteArray buffer(kMaxTraceBytes, '\0');
    // Opened here, not linked: only the trace's own process maps it.
    const int length = TAVLO_LATE_CALL("libstrell_ua8.so", strell_traceroute)(
        name.constData(), kTraceHops, kTraceProbes, kTraceTimeoutMs, buffer.data(), buffer.size());
    // A negative result is the library's failure. A length that reaches the buffer's size is
    // refused too, so a text that may have been cut is not stored.
    if (length < 0 || length >= buffer.size()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("route trace towards %1 failed (%2)").arg(host).arg(length));
        return false;
    }
    // Drops the unused zero bytes behind the text, which would otherwise land in the file.
    buffer.truncate(length);
    return WriteWhole(path, buffer + '\n');
}

bool WriteRouteTraceApart(uint64_t userId)
{
    ProgramRun::Options options;
    options.timeoutMs = kTraceProgramLimitMs;
    // The child's output goes straight to this process's own output and is not collected in the
    // result; the trace itself comes back as a file.
    options.channels = QProcess::ForwardedChannels;
    const ProgramRun::Result result = ProgramRun::RunAndWait(
        ReportProgramPath(), {QStringLiteral("/mode=trace"), QStringLiteral("/uid=%1").arg(userId)}, options);
    if (!result.Ok()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("route trace's program failed (exit %1%2%3)")
                   .arg(result.exitCode)
                   .arg(result.timedOut ? QStringLiteral(", timed out") : QString())
                   .arg(result.error.isEmpty() ? QString() : QStringLiteral(", ") + result.error));
        return false;
    }
    // A good exit alone is not enough: the file must be there as well.
    return QFileInfo(TraceFilePath(userId)).isFile();
}

std::map<int, std::string> OnlineLogDeviceValues()
{
    QString shortName;
    const QString os = ns_qz_assistant::GetOsName(shortName);
    // Three sources in falling order of detail: the full processor name, the model from
    // MachineInfo, then just the architecture, such as "x86_64".
    QString cpu = FirstInstance("Win32_Processor", "Name");
    if (cpu.isEmpty()) {
        cpu = MachineInfo::CpuModel();
    }
    if (cpu.isEmpty()) {
        cpu = QSysInfo::currentCpuArchitecture();
    }
    const int memoryMiB = ns_qz_assistant::GetMemoryMiB();
    const QString language =
        IniHelper::GetCommonConfigIni()
            .ReadString(QStringLiteral("LANGUAGE"), QStringLiteral("userlang"), QStringLiteral("Cn"))
            .left(16);
    return {
        {0, Utf8(ClientId())},
        {2, Utf8(os)},
        {3, Utf8(MacAddress())},
        {4, Utf8(cpu)},
        {6, Utf8(FirstInstance("Win32_VideoController", "Name"))},
        {7, memoryMiB > 0 ? std::to_string(memoryMiB) : std::string()},
        {9, Utf8(language)},
        {10, TAVLO_PRODUCT_VERSION},
    };
}

// The first of the two files that exists decides. If it cannot be read, or its value is missing or
// malformed, the result is empty and the second file is not tried.
QString CachedOssEndpoint()
{
    static const QRegularExpression hostPort(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})(:[0-9]{1,5})?$"));
    for (const char* name : {"ConfigInfo.json", "DefConfigInfo.json"}) {
        QFile file(ConfigFolder() + QLatin1Char('/') + QLatin1String(name));
        if (!file.exists()) {
            continue;
        }
        if (file.size() > kMaxListBytes || !file.open(QIODevice::ReadOnly)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("cannot read %1").arg(file.fileName()));
            return {};
        }
        // A missing "res" or one that is not an object turns into an empty object, so the endpoint
        // read from it is empty and no check is needed here.
        const QJsonObject res =
            jsontext::Parse(file.readAll()).object().value(QStringLiteral("res")).toObject();
        const QString endpoint = res.value(QStringLiteral("oss_endpoint")).toString().trimmed();
        if (endpoint.isEmpty()) {
            return {};
        }
        if (!hostPort.match(endpoint).hasMatch()) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("oss_endpoint of %1 is not a host[:port]; ignored").arg(file.fileName()));
            return {};
        }
        return endpoint;
    }
    return {};
}

} // namespace qzreport
