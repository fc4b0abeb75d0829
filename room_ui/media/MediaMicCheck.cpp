/*
 * Latches the first loud enough level while a check is armed, and decides on the tip when the
 * matching timer fires.
 */
#include "MediaMicCheck.h"

#include "data/DataProvider.h"
#include "widgets/Toast.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int kVoiceLevel = 10;
constexpr int kMicToastMs = 3000;

} // namespace

void MediaMicCheck::Arm()
{
    m_armed = true;
    m_voiceSeen = false;
    const int generation = ++m_generation;
    QTimer::singleShot(kMicCheckMs, m_owner, [this, generation]() { OnTimeOut(generation); });
}

void MediaMicCheck::Cancel()
{
    m_armed = false;
    m_voiceSeen = false;
    ++m_generation;
}

void MediaMicCheck::OnLevel(int volume)
{
    // A level of 10 counts as a voice and 9 does not; one hit settles the check.
    if (m_armed && volume >= kVoiceLevel) {
        m_voiceSeen = true;
    }
}

void MediaMicCheck::OnTimeOut(int generation)
{
    // Started timers are not stopped: once Arm() moves the generation from 4 to 5, the timer
    // holding 4 ends here.
    if (!m_armed || generation != m_generation || !DataProvider::GetInstance()->GetMicOpenStatus()) {
        return;
    }
    m_armed = false;
    if (!m_voiceSeen) {
        // The tile's catalogue context.
        Toast::showTopTip(QCoreApplication::translate("MediaManager", "#MIC_VOLUME_LOW"), kMicToastMs,
                          nullptr);
    }
}
