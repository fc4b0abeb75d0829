#pragma once

#include "CdnScore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// QZCdnProbe's entry: QZCdnProbe <rounds> <request time-out ms> <candidate
// list as JSON or Base64>. Prints JSON lines on standard output (a start
// line, then one result line; or one error line and exit code 2).
namespace cdnprobe {

constexpr int kOverallTimeoutMs = 15000;
constexpr const char* kCacheFileName = "cdn-score-cache.json";

// Where the scores are kept between runs: the user's cache folder, never
// the program's own folder (an install there is the installer's alone).
QString cacheFilePath();

// A leading decimal integer (optional sign, digits); 0 when the text does
// not start with one; saturated at the int range.
int readLeadingInt(const QString& text);
int clampRounds(const QString& text);
int clampRequestTimeout(const QString& text);

// "wifi", "cellular", "other" (up interfaces, none of those kinds) or
// "unknown" (no interface list): read from the folder /sys/class/net is.
QString detectNetworkType(const QString& sysClassNet = QStringLiteral("/sys/class/net"));

// The result line for the ranked records.
QByteArray resultLine(const ScoreList& ranked, int candidateCount, qint64 durationMs,
                      const QString& networkType);

// The whole program; args without the program name.
int runCdnProbe(int argc, char** argv);

} // namespace cdnprobe
