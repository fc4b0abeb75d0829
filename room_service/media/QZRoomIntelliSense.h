#pragma once

// The room's intelligent-sense object: holds the audio and video network
// detectors, feeds them the engine's periodic statistics and speaks for them
// and for the local camera and microphone on the broadcast bus. Keeps no
// state of its own; each detector guards its own windows.

#include "VideoState.h"
#include "bus/ServiceTypes.h"
#include "media/AudioNetEvaluator.h"

#include <cstdint>

class IServiceQZRoomIntelliSense
{
public:
    virtual ~IServiceQZRoomIntelliSense() = default;
    virtual void InitIntelliSense() = 0;
    virtual void UninitIntelliSense() = 0;
    virtual void InitQZRoom() = 0;
    virtual void UninitQZRoom() = 0;
    virtual void NotifyAudioStates(EISSUBSTATE subState, EISSTATE state) = 0;
    virtual void NotifyVideoStates(EISSUBSTATE subState, EISSTATE state) = 0;
    virtual void NotifyMicState(EISLocationState location, EISSTATE state) = 0;
    virtual void NotifyCameraState(EISLocationState location, EISSTATE state) = 0;
};

class QZRoomIntelliSense : public IServiceQZRoomIntelliSense,
                           private IAudioStateReceiver,
                           private IVideoStateReport
{
public:
    QZRoomIntelliSense();
    ~QZRoomIntelliSense() override;

    void InitIntelliSense() override {}
    void UninitIntelliSense() override;
    void InitQZRoom() override;
    void UninitQZRoom() override {}
    void NotifyAudioStates(EISSUBSTATE subState, EISSTATE state) override;
    void NotifyVideoStates(EISSUBSTATE subState, EISSTATE state) override;
    void NotifyMicState(EISLocationState location, EISSTATE state) override;
    void NotifyCameraState(EISLocationState location, EISSTATE state) override;
    virtual void OnAudioDetectorState(EISSUBSTATE subState, EISSTATE state);
    virtual void OnVideoDetectorState(EISSUBSTATE subState, EISSTATE state);

    // tick (unused), first value (delay ms), second value, rates A, B
    // (upload loss), C (download loss).
    void OnAudioStatistics(std::uint32_t tick, std::int32_t first, std::int32_t second, double rateA,
                           double rateB, double rateC);
    void OnVideoStatistics(std::uint32_t tick, std::int32_t first, std::int32_t second, double rateA,
                           double rateB, double rateC);

private:
    void OnAudioStateReport(int kind, int state) override;
    void OnVideoState(int subState, int state) override;

    AudioState m_audioState;
    VideoState m_videoState;
};
