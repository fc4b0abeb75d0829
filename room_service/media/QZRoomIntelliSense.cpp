/*
 * Turns the engine's periodic statistics and direct state notices into signals on the broadcast
 * bus. Each statistics call hands the numbers to a detector together with this object as receiver;
 * the private report overrides cast a detector's plain integers to the enums and go out through
 * the virtual detector methods. The Notify methods emit directly. InitQZRoom reloads both
 * detectors' settings.
 */
#include "QZRoomIntelliSense.h"

#include "bus/BroadcastSignalManager.h"
#include "log/LogManager.h"

namespace {

BroadcastSignalManager* Bus()
{
    return BroadcastSignalManager::GetInstance();
}

} // namespace

QZRoomIntelliSense::QZRoomIntelliSense()
{
    QZ_LOG(LogLevel::Info, QString());
}

QZRoomIntelliSense::~QZRoomIntelliSense()
{
    QZ_LOG(LogLevel::Info, QString());
}

void QZRoomIntelliSense::UninitIntelliSense()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will UninitIntelliSense"));
    // Goes through the virtual method, so a subclass override sees these reports too. Sub-states
    // go out in the order 7, 6, 5, all with state 100, and on the audio signal only.
    for (const int sub : {7, 6, 5}) {
        OnAudioDetectorState(EISSUBSTATE(sub), EISSTATE(100));
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("already UninitIntelliSense"));
}

void QZRoomIntelliSense::InitQZRoom()
{
    m_audioState.ReloadConfig();
    m_videoState.Reload();
}

void QZRoomIntelliSense::NotifyAudioStates(EISSUBSTATE subState, EISSTATE state)
{
    emit Bus()->signal_IServiceQZRoomISCallback_OnISAudioStates(subState, state);
}

void QZRoomIntelliSense::NotifyVideoStates(EISSUBSTATE subState, EISSTATE state)
{
    emit Bus()->signal_IServiceQZRoomISCallback_OnISVideoStates(subState, state);
}

void QZRoomIntelliSense::NotifyMicState(EISLocationState location, EISSTATE state)
{
    emit Bus()->signal_IServiceQZRoomISCallback_OnISMicStateCallback(location, state);
}

void QZRoomIntelliSense::NotifyCameraState(EISLocationState location, EISSTATE state)
{
    emit Bus()->signal_IServiceQZRoomISCallback_OnISCameraStateCallback(location, state);
}

void QZRoomIntelliSense::OnAudioDetectorState(EISSUBSTATE subState, EISSTATE state)
{
    emit Bus()->signal_IServiceQZRoomISCallback_OnISAudioStates(subState, state);
}

void QZRoomIntelliSense::OnVideoDetectorState(EISSUBSTATE subState, EISSTATE state)
{
    emit Bus()->signal_IServiceQZRoomISCallback_OnISVideoStates(subState, state);
}

void QZRoomIntelliSense::OnAudioStatistics(std::uint32_t, std::int32_t first, std::int32_t second,
                                           double rateA, double rateB, double rateC)
{
    // The detector takes the rates as A, C, B: input 1, 2, 3 arrives as 1, 3, 2. All are doubles,
    // so the compiler would not notice a swap.
    m_audioState.Evaluate(this, rateA, rateC, rateB, first, second);
}

void QZRoomIntelliSense::OnVideoStatistics(std::uint32_t, std::int32_t first, std::int32_t, double,
                                           double rateB, double rateC)
{
    // Rate C goes before B here too; the second value and rate A are not used.
    m_videoState.Evaluate(this, rateC, rateB, first);
}

void QZRoomIntelliSense::OnAudioStateReport(int kind, int state)
{
    // The casts do no range check, so listeners receive whatever numbers the detector reported.
    OnAudioDetectorState(EISSUBSTATE(kind), EISSTATE(state));
}

void QZRoomIntelliSense::OnVideoState(int subState, int state)
{
    OnVideoDetectorState(EISSUBSTATE(subState), EISSTATE(state));
}
