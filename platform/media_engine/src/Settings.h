#pragma once

#include "Codecs.h"
#include "korbo/MediaEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korbo {

// One rule of the fault script: fires once at a time after InitializeSdk
// (atMs) or at the first call of a named operation (onCall).
//   deviceMissing    no camera: the list is empty, OpenCamera fails
//   deviceUnplugged  the open camera stops sending; a device event follows
//   initializeFail   InitializeSdk is accepted, its event reports code 2
//   joinRefused      the next session entry ends 1 -> 6 at once
//   joinTimeout      the next session entry gets no answer: 1 -> 6 later
//   sessionLost      the session goes 3 -> 6; the next `count` entries fail
//   enterError       the next `count` (at least one) EnterSession calls
//                    return -1 at once, without a state change
//   crash            the engine's threads stop; later calls fail
struct FaultRule
{
    std::string fault;
    std::string onCall;
    int64_t atMs = -1;
    int count = 0;
    int kind = 0; // only the engine of this kind; 0: every engine
};

struct Settings
{
    // The tone of the microphone with this id.
    double ToneFor(const std::string& micId) const
    {
        for (const auto& entry : micToneHz) {
            if (entry.first == micId) {
                return entry.second;
            }
        }
        return toneHz;
    }

    // Which road a class session takes: the stand-in's relay, or the
    // real-time signalling library ("road": "relay" | "strell"; without it,
    // the library's when "strell" is given, else the relay).
    enum class Road
    {
        Relay,
        Strell,
    };
    Road road = Road::Relay;
    // "strell": {"lbs": "host:port|...", "timeoutMs": N}: the LBS of the
    // signalling service; each step of the entry waits timeoutMs. The engine
    // signs in under the member's uid with the member's own sign-in token.
    std::string strellLbs;
    int strellTimeoutMs = 15000;
    std::string relayHost = "127.0.0.1";
    uint16_t relayPort = 0; // 0: no relay, sessions fail
    std::vector<QZ::Media::DeviceInfo> cameras{{"synthetic-camera-0", "Synthetic camera"}};
    std::vector<QZ::Media::DeviceInfo> microphones{{"synthetic-mic-0", "Synthetic microphone"}};
    std::vector<QZ::Media::DeviceInfo> speakers{{"synthetic-speaker-0", "Synthetic speaker"}};
    double toneHz = 440.0;
    // A microphone's own tone ("toneHz" in its entry), by device id; the
    // others play toneHz.
    std::vector<std::pair<std::string, double>> micToneHz;
    double toneAmplitude = 0.3; // of full scale
    // The speech engine records the microphone itself while the media
    // engine gives it nothing ("asrMicrophone": true).
    bool asrMicrophone = false;
    // White noise added to the microphone (of full scale, RMS), and the
    // tone in bursts of 300 ms with 200 ms pauses ("toneBursts": true).
    double noiseAmplitude = 0.0;
    bool toneBursts = false;
    int frameRate = 15;
    // The synthetic camera's picture ("cameraSize": "WxH"); external frames
    // are scaled to it.
    int cameraWidth = 640;
    int cameraHeight = 360;
    // A picture file the camera shows (scaled to its size) under the
    // counter blocks instead of the plain pattern ("cameraPicture").
    std::string cameraPicture;
    // Raw I420 pictures of the camera's size, one after another, that the
    // camera shows in turn under its counter blocks ("cameraFrames"); in
    // place of the picture.
    std::string cameraFrames;
    // Capture as fast as the encoder goes (throughput measurements only).
    bool unpaced = false;
    int videoKbps = 800;
    int joinTimeoutMs = 3000;
    int lostAfterMs = 3000; // no answer to keep-alives for this long: lost
    int ioTimeoutMs = 5000; // a played address that gives no data for this long fails
    CodecNames codecs;
    std::vector<FaultRule> faults;
};

// TAVLO_MEDIA_ENGINE_CONFIG, else config/media_engine.json in the per-user
// Tavlo folder ($XDG_DATA_HOME or ~/.local/share, then Tavlo).
std::string SettingsPath();
// A missing file gives the defaults; false with *error for a file that
// cannot be read or does not parse into the fields above.
bool LoadSettings(const std::string& path, Settings* out, std::string* error);
bool ParseSettings(const std::string& text, Settings* out, std::string* error);

} // namespace korbo
