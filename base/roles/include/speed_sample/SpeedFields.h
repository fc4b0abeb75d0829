#pragma once

// The thirteen figures of one speed-monitor sample, by place. The engine
// writes them once a second; the adapter, the out-of-class engine manager
// and the bus copy them in order; the classic check, the device check, the
// channel indicator and the intellisense panel read them. Every one of
// them names a figure here rather than counting places, so a writer and a
// reader can never mean two things by one place.
//
// Threads: constants and pure functions.

namespace speedfield {

enum : int
{
    OutgoingBytesPerSec = 0, // everything the session sent, audio and video
    IncomingBytesPerSec = 1,
    Quality = 2,     // one of the quality words below
    AudioUpLoss = 4, // percent
    AudioDownLoss = 5,
    AudioRttMs = 6,
    VideoUpLoss = 7,
    VideoDownLoss = 8,
    VideoRttMs = 9,
    ChoppyRate = 10, // percent of the last second's frames that arrived late
    Count = 13,
};

// The quality words: unknown until the relay first answered.
enum : int
{
    QualityUnknown = 0,
    QualityGood = 1,
    QualityNormal = 2,
    QualityPoor = 3,
};

// The word for a second of the link: good up to 5 % loss and 200 ms, normal
// up to 15 % and 400 ms, poor beyond.
constexpr int QualityOf(bool answered, int lossPercent, int rttMs)
{
    if (!answered) {
        return QualityUnknown;
    }
    if (lossPercent <= 5 && rttMs <= 200) {
        return QualityGood;
    }
    if (lossPercent <= 15 && rttMs <= 400) {
        return QualityNormal;
    }
    return QualityPoor;
}

} // namespace speedfield
