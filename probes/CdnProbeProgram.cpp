#include "CdnProbeProgram.h"

#include "CdnCandidate.h"
#include "CdnScoreManager.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "redact/LogLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <curl/curl.h>

namespace cdnprobe {
namespace {

// Fixed: the main program sends the signed-in user's own id instead.
constexpr const char* kUserId = "100000001";

void WriteLine(const QByteArray& line)
{
    logline::Line(logline::Stream::Out, line.toStdString());
}

QByteArray Compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void WriteError(const char* message)
{
    WriteLine(Compact(QJsonObject{{"type", "log"}, {"level", "error"}, {"message", message}}));
}

QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096).trimmed() : QByteArray();
}

} // namespace

int readLeadingInt(const QString& text)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        value = std::min<long long>(value * 10 + (text[i].unicode() - '0'), 1LL + INT_MAX);
    }
    if (!digits) {
        return 0;
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int clampRounds(const QString& text)
{
    return std::max(readLeadingInt(text), 1);
}

int clampRequestTimeout(const QString& text)
{
    return std::max(readLeadingInt(text), 100);
}

QString detectNetworkType(const QString& sysClassNet)
{
    const QDir folder(sysClassNet);
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    if (!folder.exists() || names.isEmpty()) {
        return QStringLiteral("unknown");
    }
    QMap<long long, QString> byIndex;
    for (const QString& name : names) {
        bool ok = false;
        const long long index = ReadSmallFile(folder.filePath(name + "/ifindex")).toLongLong(&ok);
        byIndex.insert(ok ? index : LLONG_MAX - byIndex.size(), name);
    }
    for (const QString& name : byIndex) {
        const QString base = folder.filePath(name);
        bool ok = false;
        const int flags = ReadSmallFile(base + "/flags").toInt(&ok, 16);
        constexpr int kUp = 0x1;
        constexpr int kLoopback = 0x8;
        // Some drivers (tunnels, virtual links) never say "up", only that
        // the link is administratively up.
        const QByteArray state = ReadSmallFile(base + "/operstate");
        const bool up = state == "up" || (state == "unknown" && ok && (flags & kUp) != 0);
        if (!up || (ok && (flags & kLoopback) != 0) || ReadSmallFile(base + "/type") == "772") {
            continue;
        }
        QByteArray devtype;
        for (const QByteArray& line : ReadSmallFile(base + "/uevent").split('\n')) {
            if (line.startsWith("DEVTYPE=")) {
                devtype = line.mid(8).trimmed();
            }
        }
        if (QFileInfo::exists(base + "/wireless") || devtype == "wlan") {
            return QStringLiteral("wifi");
        }
        if (devtype == "wwan") {
            return QStringLiteral("cellular");
        }
    }
    return QStringLiteral("other");
}

QByteArray resultLine(const ScoreList& ranked, int candidateCount, qint64 durationMs,
                      const QString& networkType)
{
    QJsonArray full;
    QJsonArray brief;
    for (const CdnScore& score : ranked) {
        full.append(fullRecord(score));
        brief.append(shortRecord(score));
    }
    const QJsonObject inner{
        {"duration_ms", static_cast<double>(durationMs)},
        {"candidate_count", candidateCount},
        {"winner", ranked.isEmpty() ? QString() : ranked.first().domain},
        {"scores", full},
        {"winner_score", ranked.isEmpty() ? 0.0 : ranked.first().score},
        {"trigger", "cold_start"},
        {"network_type", networkType},
        {"domain_list", brief},
    };
    const QJsonObject outer{
        {"type", "result"},    {"probe_result", QString::fromUtf8(Compact(inner))},
        {"role", "student"},   {"user_id", kUserId},
        {"domain_list", full},
    };
    return Compact(outer);
}

QString cacheFilePath()
{
    return AppPaths::UserDataDir() + QStringLiteral("/Cache/") + QString::fromLatin1(kCacheFileName);
}

int runCdnProbe(int argc, char** argv)
{
    // Before any other thread exists.
    curl_global_init(CURL_GLOBAL_ALL);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3) {
        WriteError("missing_response_json");
        curl_global_cleanup();
        return 2;
    }
    const int rounds = clampRounds(args[0]);
    const int requestTimeout = clampRequestTimeout(args[1]);
    const QByteArray raw = args[2].toUtf8();
    CandidateList candidates = parseCandidateList(raw);
    if (candidates.isEmpty()) {
        candidates = parseCandidateList(QByteArray::fromBase64(raw));
    }
    if (candidates.isEmpty()) {
        WriteError("invalid_response_json");
        curl_global_cleanup();
        return 2;
    }
    CdnProbeConfig config;
    config.rounds = rounds;
    config.request_timeout_ms = requestTimeout;
    config.overall_timeout_ms = kOverallTimeoutMs;
    config.cache_file = cacheFilePath();
    AppPaths::EnsureDir(QFileInfo(config.cache_file).path());
    QString ca;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), ca);
    config.ca_bundle = ca.trimmed();
    int exitCode = 0;
    {
        CdnScoreManager manager(config);
        WriteLine("{\"type\":\"log\",\"level\":\"info\",\"message\":\"probe_started\",\"candidate_count\":" +
                  QByteArray::number(candidates.size()) + '}');
        QElapsedTimer started;
        started.start();
        const QString networkType = detectNetworkType();
        const int count = candidates.size();
        bool reported = false;
        QObject::connect(&manager, &CdnScoreManager::scoresReady, &app,
                         [&started, &reported, count, networkType](const ScoreList& ranked) {
                             WriteLine(resultLine(ranked, count, started.elapsed(), networkType));
                             reported = true;
                             QCoreApplication::exit(0);
                         });
        manager.start(candidates);
        if (!reported) {
            exitCode = app.exec();
        }
        manager.wait();
    }
    curl_global_cleanup();
    return exitCode;
}

} // namespace cdnprobe
