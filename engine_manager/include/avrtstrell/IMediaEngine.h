#pragma once

// The media engine of the out-of-class engine library: device tests,
// previews and the echo test, for the device setting dialogs and the device
// check. The order of the operations is part of the interface.

#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct EngineDevice;

// The engine's speed monitor report: thirteen measurements (RTT ms, loss up
// and down in hundredths, audio and video kbit/s sent and received, frames
// per second sent and received, members, keyframe requests, send queue) and
// the audio and video traceroute texts.
struct SpeedMonitorInfo
{
    int32_t values[13] = {};
    QString audioTraceroute;
    QString videoTraceroute;
};

struct AV_Data
{
    int32_t kind = 0;
    int32_t value = 0;
    QByteArray data;
    QByteArray format;
};

class IMediaEngine
{
public:
    virtual ~IMediaEngine() = default;
    virtual void doInitSDK(int sdkType) = 0;
    virtual void doUnInitSDK() = 0;
    virtual void Login(uint64_t uid, uint64_t cid, int courseStyle, int roleStyle) = 0;
    virtual void Logout() = 0;
    // Camera flip: 1 upright, 3 upside down (also called SetCameraFlipMode).
    virtual int CheckCamera(int value) = 0;
    virtual void GetCameraList(std::vector<EngineDevice>* out) = 0; // GetCameraDevices
    virtual void GetSpeakerList(std::vector<EngineDevice>* out) = 0;
    virtual void GetMicList(std::vector<EngineDevice>* out) = 0;
    virtual int SetCameraDevice(int index) = 0;
    virtual int SetRecordDevice(int index) = 0;
    virtual int SetPlayoutDevice(int index) = 0;
    // Plays a WAV file (UTF-8 path) endlessly on the speaker.
    virtual int StartSpeakerTest(const char* wavPath) = 0;
    virtual void StopSpeakerTest() = 0;
    virtual int StartMicTest() = 0;
    virtual void StopMicTest() = 0;
    virtual void ReservedOperation() = 0;
    virtual int SetMicVolume(int volume) = 0;
    virtual int GetMicVolume() = 0;
    virtual int SetSpeakerVolume(int volume) = 0;
    virtual int GetSpeakerVolume() = 0;
    virtual void SetMicSwitch(bool on) = 0;
    virtual int OpenCamera() = 0;
    virtual int CloseCamera() = 0;
    // window: a render target id (platform/render), 64 bits wide.
    virtual int StartPreview(uint64_t window) = 0; // StartCameraPreview
    virtual int StopPreview() = 0;
    virtual int ChangeMirrorMode(bool on) = 0;
    virtual void SetCameraType(int* type) = 0;
    virtual void SetAiNoiseEnable(bool* on) = 0;
    virtual void SetAiNoiseVisible(bool* on) = 0;
    virtual int EnterSession(const std::string& session,
                             std::vector<std::pair<std::string, std::string>> options) = 0;
    virtual void LeaveSession() = 0;
    virtual void SetEchoOption1(bool on) = 0;
    virtual int StartRender(const std::string& userId, uint64_t window) = 0; // SetPreviewWindow
    virtual void StopRender(const std::string& userId) = 0;
    virtual void SetEchoOption2(bool on) = 0;
    virtual void SetEchoOption3(bool on) = 0;
    virtual int GetEngineValue(int key) = 0;
    virtual int OpenMic() = 0;
    virtual int CloseMic() = 0;
    virtual void EnableVideoDataCallBack(bool on) = 0;
};

// What the caller implements; every call comes on the thread that created
// the engine. A call the caller does not override does nothing.
class IMediaEngineCallback
{
public:
    virtual ~IMediaEngineCallback() = default;
    virtual void OnLogin(unsigned int /*result*/) {}
    virtual void OnLogout(unsigned int /*result*/) {}
    virtual void OnRoomIDChanged(QString /*roomId*/) {}
    virtual void OnAudioPublishedStatus(bool /*published*/) {}
    virtual void OnVideoPublishedStatus(bool /*published*/) {}
    // The frame is the caller's only during the call.
    virtual void OnAvInputData(unsigned char* /*frame*/, int /*width*/, int /*height*/, int /*stride*/) {}
    virtual void OnAudioData(uint64_t /*endpoint*/, uint64_t /*stream*/, QSharedPointer<AV_Data> /*data*/) {}
    virtual void OnVideoData(uint64_t /*endpoint*/, uint64_t /*stream*/, QSharedPointer<AV_Data> /*data*/) {}
    virtual void OnAudioStreamSubscribed(uint64_t /*endpoint*/, uint64_t /*stream*/, bool /*cancel*/) {}
    virtual void OnVideoStreamSubscribed(uint64_t /*endpoint*/, uint64_t /*stream*/, bool /*cancel*/) {}
    virtual void OnAudioOnStreamPublished(uint64_t /*endpoint*/, uint64_t /*stream*/) {}
    virtual void OnVideoOnStreamPublished(uint64_t /*endpoint*/, uint64_t /*stream*/) {}
    virtual void OnRuntimeReconnecting() {}
    virtual void OnEnterRoom(uint64_t /*room*/, unsigned int /*error*/) {}
    virtual void OnAudioLeavel(int /*state*/, int /*level*/, int /*speaking*/) {}
    virtual void OnDeviceChanged(int /*status*/, const wchar_t* /*device*/) {}
    virtual void OnEnterRoomSetEnableEcho() {}
    virtual void OnSpeedMonitor(SpeedMonitorInfo /*info*/) {}
};
