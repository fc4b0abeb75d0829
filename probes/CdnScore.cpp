#include "CdnScore.h"

#include <QJsonDocument>
#include <algorithm>

namespace cdnprobe {
namespace {

double Reliability(double rate)
{
    const double s = std::clamp(rate, 0.0, 1.0);
    const double w1 = 1 - 0.99;
    const double w2 = 0.99 - 0.98;
    const double w3 = 0.98 - 0.95;
    if (s >= 1) {
        return 100;
    }
    if (s >= 0.99) {
        return 95 + (s - 0.99) * 5 / w1;
    }
    if (s >= 0.98) {
        return 90 + (s - 0.98) * 5 / w2;
    }
    if (s >= 0.95) {
        return 80 + (s - 0.95) * 10 / w3;
    }
    return s * 60 / 0.95;
}

double FirstByte(double t)
{
    if (t < 0) {
        return 0;
    }
    if (t < 50) {
        return 100;
    }
    if (t < 100) {
        return 100 - (t - 50) * 10 / 50;
    }
    if (t < 150) {
        return 90 - (t - 100) * 10 / 50;
    }
    if (t < 300) {
        return 80 - (t - 150) * 20 / 150;
    }
    if (t < 1000) {
        return 60 - (t - 300) * 30 / 700;
    }
    return 30;
}

double Download(int kbps)
{
    if (kbps <= 0) {
        return 0;
    }
    const double v = kbps * 0.0009765625;
    if (v >= 100) {
        return 100;
    }
    if (v >= 80) {
        return 90 + (v - 80) * 10 / 20;
    }
    if (v >= 50) {
        return 80 + (v - 50) * 10 / 30;
    }
    if (v >= 20) {
        return 60 + (v - 20) * 20 / 30;
    }
    if (v >= 10) {
        return 30 + (v - 10) * 30 / 10;
    }
    return v * 30 / 10;
}

double Steadiness(double j)
{
    if (j < 0) {
        return 0;
    }
    if (j < 5) {
        return 100;
    }
    if (j < 10) {
        return 100 - (j - 5) * 10 / 5;
    }
    if (j < 30) {
        return 90 - (j - 10) * 20 / 20;
    }
    if (j < 100) {
        return 70 - (j - 30) * 40 / 70;
    }
    return std::max(0.0, 30 - (j - 100) * 30 / 400);
}

double SetUp(double c)
{
    if (c < 0) {
        return 0;
    }
    if (c < 30) {
        return 100;
    }
    if (c < 50) {
        return 100 - (c - 30) * 10 / 20;
    }
    if (c < 100) {
        return 90 - (c - 50) * 20 / 50;
    }
    if (c < 200) {
        return 70 - (c - 100) * 30 / 100;
    }
    return std::max(0.0, 40 - (c - 200) * 40 / 800);
}

int CandidateOrder(const QString& domain, const CandidateList& candidates)
{
    for (const CdnCandidate& candidate : candidates) {
        if (candidate.domain == domain) {
            return candidate.order;
        }
    }
    return 999;
}

QByteArray General(double value)
{
    // Six significant digits, never the locale's decimal comma.
    return QByteArray::number(value, 'g', 6);
}

} // namespace

void computeScore(CdnScore& score)
{
    if (!score.available) {
        score.score = 0;
        return;
    }
    const double setUp = static_cast<double>(score.dns_ms + score.tcp_ms + score.tls_ms);
    double total = 0.35 * Reliability(score.success_rate);
    total += 0.25 * FirstByte(score.ttfb_ms);
    total += 0.2 * Download(score.download_kbps);
    total += 0.1 * Steadiness(score.std_dev_ms);
    total += 0.1 * SetUp(setUp);
    if (score.success_rate < 0.5) {
        total /= 2;
    }
    score.score = std::clamp(total, 0.0, 100.0);
}

void rankScores(ScoreList& scores, const CandidateList& candidates)
{
    std::sort(scores.begin(), scores.end(), [&candidates](const CdnScore& a, const CdnScore& b) {
        if (a.available != b.available) {
            return a.available;
        }
        if (a.score != b.score) {
            return a.score > b.score;
        }
        return CandidateOrder(a.domain, candidates) < CandidateOrder(b.domain, candidates);
    });
}

QJsonObject fullRecord(const CdnScore& score)
{
    return QJsonObject{
        {"domain", score.domain}, {"available", score.available},   {"success_rate", score.success_rate},
        {"score", score.score},   {"dns_ms", score.dns_ms},         {"tcp_ms", score.tcp_ms},
        {"tls_ms", score.tls_ms}, {"ttfb_ms", score.ttfb_ms},       {"download_kbps", score.download_kbps},
        {"p95_ms", score.p95_ms}, {"std_dev_ms", score.std_dev_ms}, {"sample_count", score.sample_count},
    };
}

QJsonObject shortRecord(const CdnScore& score)
{
    return QJsonObject{{"domain", score.domain}, {"score", score.score}};
}

QByteArray cacheFileText(const ScoreList& ranked)
{
    QByteArray text = "{\"timestamp\":";
    text += QByteArray::number(ranked.isEmpty() ? 0 : ranked.first().measured_at_ms);
    text += ",\"scores\":[";
    for (int i = 0; i < ranked.size(); ++i) {
        const CdnScore& score = ranked[i];
        if (i > 0) {
            text += ',';
        }
        // The domain as a JSON string: a raw one could break the file.
        const QByteArray domain = QJsonDocument(QJsonArray{score.domain}).toJson(QJsonDocument::Compact);
        text += "{\"domain\":" + domain.mid(1, domain.size() - 2);
        text += ",\"score\":" + General(score.score);
        text += ",\"success_rate\":" + General(score.success_rate);
        text += ",\"ttfb_ms\":" + QByteArray::number(score.ttfb_ms) + '}';
    }
    text += "]}";
    return text;
}

} // namespace cdnprobe
