#pragma once

#include "CdnCandidate.h"
#include "CdnScore.h"

#include <QString>
#include <QVector>

// Measuring one candidate: every test URL, its host replaced by the
// candidate's domain, rounds times in a row over libcurl (the program has
// initialised the library), folded into one scored record.
//
// Threads: probeCandidate runs on any thread and shares nothing.
namespace cdnprobe {

struct CdnProbeTask
{
    CdnCandidate candidate;
    int rounds = 1;
    int request_timeout_ms = 100;
    QString ca_bundle; // extra trust beside the system's; empty for none
};

// The test URL with only its host replaced; empty without "://".
QString replaceUrlHost(const QString& url, const QString& domain);

// A host name or an IP literal ("[...]" for IPv6): what may be put in the
// place of a test URL's host.
bool isProbeableDomain(const QString& domain);

// The request URL when it is http(s) and names exactly the domain as its
// host; empty otherwise (the attempt then fails without a request).
QByteArray requestUrl(const QString& testUrl, const QString& domain);

// The 95th percentile of samples (unsorted), truncated: the value at the
// 1-based position ceil(n * 0.95); 0 for none.
int percentile95(QVector<double> samples);

// One request's timing values, seconds from its start.
struct Sample
{
    bool ok = false;
    double lookup = 0;
    double connect = 0;
    double tls = 0;
    double firstByte = 0;
    double total = 0;
    double bytes = 0;
};

// The record of a candidate's samples (everything but the score).
CdnScore foldSamples(const QString& domain, const QVector<Sample>& samples);

CdnScore probeCandidate(const CdnProbeTask& task);

} // namespace cdnprobe
