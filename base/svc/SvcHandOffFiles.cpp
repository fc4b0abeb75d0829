/*
 * Turns service replies into ini sections for other programs and starts one such program. Both
 * writers check the reply first, collect key and value pairs in memory and pass them to WriteGroup
 * in one go, so a refused reply leaves the file untouched. Where the service sends a count beside
 * a list, the two are compared and the size of the list wins. Refusals and failed writes come back
 * to the caller as false.
 */
#include "svc/SvcHandOffFiles.h"

#include "common/AppPaths.h"
#include "imora/ConnectRecords.h"
#include "imora/SessionRecords.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <arpa/inet.h>
#include <cstdlib>

namespace svc {
namespace {

// A host name or address as the service sends it: no blanks, no control
// characters, nothing an ini line could mistake.
bool IsPlainHost(const std::string& text)
{
    if (text.empty() || text.size() > static_cast<size_t>(kMaxAddressChars)) {
        return false;
    }
    for (const char c : text) {
        // The ranges are spelled out in ASCII, so the result does not depend on the locale and
        // bytes above 127 fail. The colon lets IPv6 text through, while '=', ';', '[', '/' and
        // line breaks are refused.
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        c == '.' || c == '-' || c == ':' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Puts the group's values through the settings layer's one writer thread
// (the caller may be the interface thread, which never waits on the disk
// sync); an empty value takes its key out. False (logged) when the file
// cannot be written.
bool WriteGroup(const QString& path, const QString& group, const QList<QPair<QString, QString>>& values,
                const QStringList& removed, const char* function)
{
    bool ok = true;
    for (const QString& key : removed) {
        // The call stands left of "&& ok" so that a failure on one key does not stop the attempts
        // on the rest. Removals run before the writes: a key in both lists ends up with its new
        // value.
        ok = Tools::RemoveIni(path, group + QLatin1Char('/') + key) == 0 && ok;
    }
    for (const auto& value : values) {
        ok = Tools::WriteIni(path, group + QLatin1Char('/') + value.first, value.second) == 0 && ok;
    }
    if (!ok) {
        QZ_LOG_FN(function, LogLevel::Error, QStringLiteral("write %1 failed").arg(path));
    }
    return ok;
}

} // namespace

// The sign comes from the untouched offset because the hour alone can lose it: -1800 has 0 whole
// hours but must give "UTC-00:30". For -12600 the absolute value 12600 gives 3 hours with 1800
// seconds left, so 30 minutes, hence "UTC-03:30". Seconds below a full minute are dropped.
QString UtcZoneText(int offsetSeconds)
{
    const int absolute = std::abs(offsetSeconds);
    return QStringLiteral("UTC%1%2:%3")
        .arg(offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(absolute / 3600, 2, 10, QLatin1Char('0'))
        .arg((absolute % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString NetTestIniPath()
{
    return AppPaths::ConfigDir() + QStringLiteral("/nettest.ini");
}

bool WriteNetTestIni(const QString& path, const GetNetTestCfg_S2C& cfg, quint64 uid, const QString& uname,
                     qint64 nowSeconds)
{
    const char* const function = "SVCServer::OnGetNetTestCfg";
    if (cfg.VecTestIP.size() > static_cast<size_t>(kMaxTestAddresses)) {
        QZ_LOG_FN(function, LogLevel::Error,
                  QStringLiteral("%1 test addresses refused").arg(cfg.VecTestIP.size()));
        return false;
    }
    // All addresses are checked before the first write, so one bad entry refuses the whole
    // configuration instead of leaving half of it in the file.
    for (const std::string& address : cfg.VecTestIP) {
        if (!IsPlainHost(address)) {
            // A refused address may be of any length and hold any bytes, so the log takes at most
            // 64 of them, read as Latin-1, which has a character for each byte value.
            QZ_LOG_FN(function, LogLevel::Error,
                      QStringLiteral("test address refused: %1")
                          .arg(QString::fromLatin1(address.data(),
                                                   static_cast<int>(std::min<size_t>(address.size(), 64)))));
            return false;
        }
    }
    const int count = static_cast<int>(cfg.VecTestIP.size());
    // A wrong count is no reason to refuse: with TestIPNum 5 and 3 addresses, 3 is written, so the
    // count in the file matches the VecTestIP keys below.
    if (cfg.TestIPNum != count) {
        QZ_LOG_FN(
            function, LogLevel::Warning,
            QStringLiteral("address count %1 but %2 addresses; writing %2").arg(cfg.TestIPNum).arg(count));
    }
    // The folder is created just when the file is missing; mkpath also succeeds if the folder is
    // already there.
    if (!QFileInfo::exists(path) && !QDir().mkpath(QFileInfo(path).absolutePath())) {
        QZ_LOG_FN(function, LogLevel::Error, QStringLiteral("cannot create the folder of %1").arg(path));
        return false;
    }

    // The casts fix the width and sign of each number as it appears in the file; Port, for
    // instance, is written as 0 to 65535.
    QList<QPair<QString, QString>> values{
        {QStringLiteral("time"), QString::number(nowSeconds)},
        {QStringLiteral("uid"), QString::number(uid)},
        {QStringLiteral("uname"), uname},
        {QStringLiteral("TestIPNum"), QString::number(count)},
        {QStringLiteral("Port"), QString::number(static_cast<quint16>(cfg.Port))},
        {QStringLiteral("TestType"), QString::number(static_cast<quint8>(cfg.TestType))},
        {QStringLiteral("RunTime"), QString::number(static_cast<quint16>(cfg.RunTime))},
        {QStringLiteral("SendBandwidth"), QString::number(static_cast<qint32>(cfg.SendBandwidth))},
        {QStringLiteral("SendSize"), QString::number(static_cast<quint16>(cfg.SendSize))},
        {QStringLiteral("ReceiveBandwidth"), QString::number(static_cast<qint32>(cfg.ReceiveBandwidth))},
        {QStringLiteral("ReceiveSize"), QString::number(static_cast<quint16>(cfg.ReceiveSize))},
        {QStringLiteral("WorkingMode"), QString::number(static_cast<quint8>(cfg.WorkingMode))},
        {QStringLiteral("Reserved"), QString::number(static_cast<qint32>(cfg.Reserved))},
    };
    for (int i = 0; i < count; ++i) {
        // The keys count from 0, so 3 addresses give VecTestIP0 to VecTestIP2.
        values.append({QStringLiteral("VecTestIP%1").arg(i), QString::fromStdString(cfg.VecTestIP[i])});
    }
    return WriteGroup(path, QStringLiteral("NET_TEST"), values, {}, function);
}

bool WriteLbsHttpList(const QString& path, const ClassGetLbsIpList_S2C& list)
{
    const char* const function = "SVCServer::OnGetLbsIpList";
    if (list.httpCount == 0 || list.servers.empty()) {
        return false;
    }
    // Unlike WriteNetTestIni, this one does not create the file; it adds to a configuration that
    // must already exist.
    if (!QFileInfo::exists(path)) {
        QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("%1 missing, server list not written").arg(path));
        return false;
    }
    if (list.httpCount != list.servers.size()) {
        QZ_LOG_FN(function, LogLevel::Warning,
                  QStringLiteral("server count %1 but %2 servers; writing %2")
                      .arg(list.httpCount)
                      .arg(list.servers.size()));
    }

    // The old server keys go, the new ones replace them; those of a list
    // still on its way to the disk count as old too.
    QStringList removed;
    for (const QString& key : Tools::ReadIniKeys(path, QStringLiteral("UPDATE"))) {
        if (key.startsWith(QStringLiteral("httpserveraddr"))) {
            removed << key;
        }
    }
    // This is the number of servers received, whereas the address keys are numbered per port: 2
    // servers with 3 usable ports each give httpaddrnum 2 and httpserveraddr0 to httpserveraddr5.
    QList<QPair<QString, QString>> values{
        {QStringLiteral("httpaddrnum"), QString::number(list.servers.size())}};
    int written = 0;
    for (const HttpServerAddr& server : list.servers) {
        if (written >= kMaxHttpAddrKeys) {
            QZ_LOG_FN(
                function, LogLevel::Warning,
                QStringLiteral("more than %1 server addresses, the rest dropped").arg(kMaxHttpAddrKeys));
            break;
        }
        QString scheme;
        if (server.scheme == 0) {
            scheme = QStringLiteral("http://");
        } else if (server.scheme == 1) {
            scheme = QStringLiteral("https://");
        } else {
            QZ_LOG_FN(function, LogLevel::Warning,
                      QStringLiteral("unknown scheme %1 ends the list").arg(server.scheme));
            // An unknown scheme stops the loop, but the servers before it are still written. An
            // unusable address further down costs just that one server.
            break;
        }
        char dotted[INET_ADDRSTRLEN] = {};
        const in_addr address{htonl(server.address)};
        if (server.address == 0 || inet_ntop(AF_INET, &address, dotted, sizeof(dotted)) == nullptr) {
            QZ_LOG_FN(function, LogLevel::Warning,
                      QStringLiteral("server address %1 skipped").arg(server.address));
            continue;
        }
        for (const uint16_t port : server.ports) {
            // Port 0 is passed over without using up a number, and so are the ports left once the
            // limit is reached.
            if (port == 0 || written >= kMaxHttpAddrKeys) {
                continue;
            }
            // The counter moves on here alone, so the key numbers have no gaps even when servers
            // or ports were skipped.
            values.append({QStringLiteral("httpserveraddr%1").arg(written++),
                           QStringLiteral("%1%2:%3").arg(scheme, QLatin1String(dotted)).arg(port)});
        }
    }
    // Old keys and new values go in the same call, and WriteGroup removes first, so a reused name
    // such as httpserveraddr0 survives with its new address.
    return WriteGroup(path, QStringLiteral("UPDATE"), values, removed, function);
}

bool StartDiagnosisProgram(const QString& programDir)
{
    const QString program = programDir + QStringLiteral("/QZDoctor");
    const QFileInfo info(program);
    // isFile rules out a folder of the same name, which could also count as executable.
    if (!info.isFile() || !info.isExecutable()) {
        QZ_LOG_FN("SVCServer::OnUploadLogNow", LogLevel::Info,
                  QStringLiteral("QZDoctor not available: %1").arg(program));
        return false;
    }
    Tools::RunProcessCmdNoWait(program, {QStringLiteral("ShowWindow=0")}, qApp, [](bool started) {
        QZ_LOG_FN("SVCServer::OnUploadLogNow", LogLevel::Info,
                  QStringLiteral("QZDoctor %1")
                      .arg(started ? QStringLiteral("started") : QStringLiteral("did not start")));
    });
    // True means that the start was requested; whether the program really came up is known later,
    // in the callback, and goes to the log alone.
    return true;
}

} // namespace svc
