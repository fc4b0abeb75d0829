/*
 * Gathers the stalls of one client across repeated looks, keyed by their running number, so one
 * seen in several replies is kept once. WaitQuiet polls through Look, From drops what came before
 * a chosen number, and Check takes a last look before it prints and judges the collection. A test
 * has to look often enough that no stall leaves the reply's list between two looks.
 */
#include "harness/StallNotes.h"

#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace roomharness {

StallNotes::StallNotes(RoomClient& client, int quietBeats, int waitMs)
    : m_client(client), m_quietBeats(quietBeats), m_waitMs(waitMs)
{
}

int StallNotes::Look()
{
    const QJsonObject report = m_client.Ask({{"cmd", "stalls"}});
    if (!report.contains(QStringLiteral("count"))) {
        return -1;
    }
    const QJsonArray kept = report.value("stalls").toArray();
    const int count = report.value("count").toInt();
    // The reply lists the newest stalls: a count of 60 with 50 kept makes the first kept one
    // number 10.
    const int first = count - kept.size();
    // Stalls that dropped out of the list before a look saw them.
    m_missed = m_missed || first > std::max(m_seen, m_first);
    for (int i = 0; i < kept.size(); ++i) {
        if (first + i >= m_first) {
            m_stalls.emplace(first + i, kept.at(i).toObject());
        }
    }
    m_seen = std::max(m_seen, count);
    m_beats = report.value("beats").toInt();
    return count;
}

bool StallNotes::WaitQuiet()
{
    // A new stall restarts the beat count. The starting -1 equals Look's failure value, so the
    // check for now >= 0 keeps a silent client from passing as quiet.
    int count = -1;
    int beats = 0;
    return testsupport::WaitFor(
        [&]() {
            const int now = Look();
            if (now != count) {
                count = now;
                beats = m_beats;
                return false;
            }
            return now >= 0 && m_beats >= beats + m_quietBeats;
        },
        m_waitMs);
}

void StallNotes::From(int first)
{
    // Look keeps to this bound too, as a later reply may still list older stalls.
    m_first = first;
    m_stalls.erase(m_stalls.begin(), m_stalls.lower_bound(first));
    m_missed = false;
}

void StallNotes::Check(const char* road, Missed missed)
{
    Look();
    const QString name = QDir(m_client.ProfileDir()).dirName();
    QStringList lines;
    QStringList over;
    qint64 longest = 0;
    for (const auto& noted : m_stalls) {
        const QJsonObject& stall = noted.second;
        const qint64 own = testsupport::OwnMs(stall);
        longest = std::max(longest, own);
        const QString line = QString::fromUtf8(QJsonDocument(stall).toJson(QJsonDocument::Compact));
        lines << line;
        if (own > testsupport::ResponsiveLimitMs()) {
            over << line;
        }
    }
    std::fprintf(stderr, "%s, %s: longest own stall %lld ms of %d noted\n  %s\n", road, qPrintable(name),
                 static_cast<long long>(longest), int(m_stalls.size()),
                 qPrintable(lines.join(QStringLiteral("\n  "))));
    if (missed == Missed::Fails) {
        EXPECT_FALSE(m_missed) << name.toStdString() << ": stalls went out of the watch's list unseen";
    }
    EXPECT_TRUE(over.isEmpty()) << road << ", " << name.toStdString() << " held its GUI thread over "
                                << testsupport::ResponsiveLimitMs() << " ms:\n"
                                << over.join(QLatin1Char('\n')).toStdString();
}

} // namespace roomharness
