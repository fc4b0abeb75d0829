#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The CDN probe's candidates: the back-end's domain-list reply turned into
// one record per domain to measure.
//
// Threads: any (plain values).
namespace cdnprobe {

struct CdnCandidate
{
    QString domain;
    QStringList test_urls;
    int order = 0; // position in the domain list, the ranking's last tie-break
};

using CandidateList = QVector<CdnCandidate>;

// The string entries of an array, in order; other entries are skipped.
QStringList readStringArray(const QJsonArray& array);

// {"res": {"domain_list": [...], "test_url_list": [...]}}; without domains
// they come from the test URLs' hosts. Empty when the text holds no usable
// candidate.
CandidateList parseCandidateList(const QByteArray& json);

} // namespace cdnprobe
