/*
 * Adds switch callbacks to the recording sink, writing to the same CallLog so that both kinds of
 * call keep one order. IsLeaving is answered but not recorded.
 */
#pragma once

#include "RecordingFaces.h"

#include <atomic>

// A sink that records the switch's calls into it.
class SwitchSink : public RecordingSink
{
public:
    explicit SwitchSink(CallLog& log) : RecordingSink(log), m_calls(log) {}
    void OnFirstAVSDKSwitched() override { m_calls.Add(QStringLiteral("OnFirstAVSDKSwitched")); }
    bool ChangeSDKList(const QVector<EAVSDKType>& list) override
    {
        QStringList s;
        for (EAVSDKType e : list) {
            s << QString::number(e);
        }
        // A list of 1 and 2 gives "ChangeSDKList 1,2"; an empty one leaves the trailing space.
        m_calls.Add(QStringLiteral("ChangeSDKList ") + s.join(','));
        return true;
    }
    bool IsLeaving() override { return leaving; }
    void SVCReportAVQualityData(int rtt, int p2p, double loss) override
    {
        m_calls.Add(QStringLiteral("quality %1 %2 %3").arg(rtt).arg(p2p).arg(loss));
    }
    void SVCReportDotData(int rtt, int p2p, double loss, double up, double down) override
    {
        m_calls.Add(QStringLiteral("dot %1 %2 %3 %4 %5").arg(rtt).arg(p2p).arg(loss).arg(up).arg(down));
    }

    // Atomic, so a test can change it while another thread asks.
    std::atomic<bool> leaving{false};

private:
    CallLog& m_calls;
};
