#pragma once

#include "CdnCandidate.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVector>
#include <QtGlobal>

// One measured (or timed-out) candidate, its 0-100 score and the ranking.
//
// Threads: any (plain values).
namespace cdnprobe {

struct CdnScore
{
    QString domain;
    bool available = false;
    double success_rate = 0;
    int dns_ms = 0;
    int tcp_ms = 0;
    int tls_ms = 0;
    int ttfb_ms = 0;
    int download_kbps = 0;
    int p95_ms = 0;
    int std_dev_ms = 0;
    double score = 0;
    qint64 measured_at_ms = 0;
    int sample_count = 0;
};

using ScoreList = QVector<CdnScore>;

// Reliability first, then time to first byte, speed, steadiness and set-up;
// halved below a 50 % success rate.
void computeScore(CdnScore& score);

// Available first, then higher score, then the candidate's order (999 for a
// domain no candidate has).
void rankScores(ScoreList& scores, const CandidateList& candidates);

// The result line's record forms.
QJsonObject fullRecord(const CdnScore& score);
QJsonObject shortRecord(const CdnScore& score);

// The score cache file's text: {"timestamp":..,"scores":[{"domain",..}]}
// with six significant digits for the two numbers.
QByteArray cacheFileText(const ScoreList& ranked);

} // namespace cdnprobe

Q_DECLARE_METATYPE(cdnprobe::ScoreList)
