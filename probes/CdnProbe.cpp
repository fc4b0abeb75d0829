#include "CdnProbe.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <algorithm>
#include <cmath>
#include <curl/curl.h>

namespace cdnprobe {
namespace {

size_t DiscardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

Sample Request(const QByteArray& url, const CdnProbeTask& task)
{
    Sample sample;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return sample;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Connection: close");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(task.request_timeout_ms));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(task.request_timeout_ms));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = QFile::encodeName(task.ca_bundle);
    if (!ca.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    }
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_NAMELOOKUP_TIME, &sample.lookup);
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME, &sample.connect);
    curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME, &sample.tls);
    curl_easy_getinfo(curl, CURLINFO_STARTTRANSFER_TIME, &sample.firstByte);
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &sample.total);
    curl_off_t bytes = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    sample.bytes = static_cast<double>(bytes);
    sample.ok = code == CURLE_OK && status >= 200 && status <= 399;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return sample;
}

bool IsHostNameText(const QString& text)
{
    if (text.isEmpty() || text.size() > 253 || text.startsWith('.') || text.startsWith('-')) {
        return false;
    }
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '-' || u == '.' || u == '_';
        if (!ok) {
            return false;
        }
    }
    return !text.contains(QLatin1String(".."));
}

} // namespace

QString replaceUrlHost(const QString& url, const QString& domain)
{
    const int scheme = url.indexOf(QLatin1String("://"));
    if (url.size() < 3 || scheme < 0) {
        return QString();
    }
    const int hostStart = scheme + 3;
    int authorityEnd = url.size();
    for (int i = hostStart; i < url.size(); ++i) {
        const QChar c = url[i];
        if (c == '/' || c == '?' || c == '#') {
            authorityEnd = i;
            break;
        }
    }
    const QString authority = url.mid(hostStart, authorityEnd - hostStart);
    const int colon = authority.indexOf(':');
    const QString port = colon < 0 ? QString() : authority.mid(colon);
    return url.left(hostStart) + domain + port + url.mid(authorityEnd);
}

bool isProbeableDomain(const QString& domain)
{
    if (domain.startsWith('[') && domain.endsWith(']')) {
        QHostAddress address;
        return address.setAddress(domain.mid(1, domain.size() - 2)) &&
               address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    return IsHostNameText(domain);
}

QByteArray requestUrl(const QString& testUrl, const QString& domain)
{
    if (!isProbeableDomain(domain)) {
        return QByteArray();
    }
    const QByteArray url = replaceUrlHost(testUrl, domain).toUtf8();
    if (url.isEmpty()) {
        return url;
    }
    // Read back the way the transfer will: the scheme and host it would use
    // must be the ones meant (user information or odd ports could name
    // another host).
    CURLU* parsed = curl_url();
    bool meant = false;
    if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url.constData(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* user = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const QString s = QString::fromUtf8(scheme).toLower();
            meant = (s == QLatin1String("http") || s == QLatin1String("https")) &&
                    QString::fromUtf8(host).compare(domain, Qt::CaseInsensitive) == 0 &&
                    curl_url_get(parsed, CURLUPART_USER, &user, 0) == CURLUE_NO_USER;
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(user);
    }
    curl_url_cleanup(parsed);
    return meant ? url : QByteArray();
}

int percentile95(QVector<double> samples)
{
    if (samples.isEmpty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const int n = samples.size();
    const int k = static_cast<int>(std::ceil(n * 0.95));
    return static_cast<int>(samples[std::min(k, n) - 1]);
}

CdnScore foldSamples(const QString& domain, const QVector<Sample>& samples)
{
    CdnScore score;
    score.domain = domain;
    int successes = 0;
    double lookup = 0;
    double connect = 0;
    double tls = 0;
    double speed = 0;
    QVector<double> firstBytes;
    for (const Sample& sample : samples) {
        if (!sample.ok) {
            continue;
        }
        ++successes;
        lookup += sample.lookup * 1000;
        connect += (sample.connect - sample.lookup) * 1000;
        tls += (sample.tls - sample.connect) * 1000;
        firstBytes << sample.firstByte * 1000;
        const double transfer = sample.total - sample.firstByte;
        if (transfer > 0) {
            speed += (sample.bytes / 1024) / transfer;
        }
    }
    score.sample_count = samples.size();
    score.success_rate = samples.isEmpty() ? 0 : static_cast<double>(successes) / samples.size();
    score.available = successes > 0;
    if (successes > 0) {
        const double n = successes;
        score.dns_ms = static_cast<int>(lookup / n);
        score.tcp_ms = static_cast<int>(connect / n);
        score.tls_ms = static_cast<int>(tls / n);
        double sum = 0;
        for (double value : firstBytes) {
            sum += value;
        }
        const double mean = sum / n;
        score.ttfb_ms = static_cast<int>(mean);
        score.download_kbps = static_cast<int>(speed / n);
        score.p95_ms = percentile95(firstBytes);
        double squares = 0;
        for (double value : firstBytes) {
            squares += (value - mean) * (value - mean);
        }
        score.std_dev_ms = static_cast<int>(std::sqrt(squares / n));
    }
    return score;
}

CdnScore probeCandidate(const CdnProbeTask& task)
{
    QVector<Sample> samples;
    const int rounds = std::max(task.rounds, 1);
    for (const QString& testUrl : task.candidate.test_urls) {
        const QByteArray url = requestUrl(testUrl, task.candidate.domain);
        for (int round = 0; round < rounds; ++round) {
            samples << (url.isEmpty() ? Sample{} : Request(url, task));
        }
    }
    CdnScore score = foldSamples(task.candidate.domain, samples);
    score.measured_at_ms = QDateTime::currentMSecsSinceEpoch();
    computeScore(score);
    return score;
}

} // namespace cdnprobe
