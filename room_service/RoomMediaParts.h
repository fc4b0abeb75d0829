#pragma once

#include "RoomFaces.h"

#include <tuple>

// The room's own step in front of each job of the media manager that it
// hands out (RoomPart): the room's line of the call ("ServiceQZRoom::<op>"),
// then the job, or, with no job behind it, the room's answer for a missing
// media manager (its lines, the face's zero, out-arguments left as they
// are). The room makes one set per media manager; the set with none behind
// it is of static storage (RoomPartSlots), so a handle kept past its room still
// reaches one.
class RoomDevicesPart final : public IRoomMediaDevices
{
public:
    explicit RoomDevicesPart(IRoomMediaDevices* part) : m_part(part) {}

    void GetVideoDeviceList(QZDeviceList* list) override;
    void SetVideoDevice(DEVICEID devid) override;
    DEVICEID GetVideoDevice() override;
    void GetAudioDeviceList(EDeviceDirect dir, QZDeviceList* list) override;
    void SetAudioDevice(EDeviceDirect dir, DEVICEID devid) override;
    DEVICEID GetAudioDevice(EDeviceDirect dir) override;
    // Without a media manager: its line only.
    void RaiseDeviceDetectPage() override;
    // Without a media manager: nothing.
    void CloseRoomDeviceDetect() override;

private:
    IRoomMediaDevices* const m_part;
};

class RoomVideoPart final : public IRoomMediaVideo
{
public:
    explicit RoomVideoPart(IRoomMediaVideo* part) : m_part(part) {}

    bool RDC_ResetDecorations(const char* data) override;
    bool RDC_ClearAll() override;
    bool RegisterReInitDecoration(std::function<void()> callback) override;
    void EnableFaceBeauty(bool enable) override;
    void updateVirtualBackground(const QString& imagePath) override;
    void updateBeautyValue(int type, float value) override;
    void updateThirdVirtualBackground(bool enable, const QString& imagePath) override;
    void SetPreviewWnd(USERID uid, QZWindowHandle hWnd) override;
    QZWindowHandle GetPreviewWnd(USERID uid) override;
    void StartVideo(bool bPublishVideo) override;
    void StopVideo() override;
    void PublishVideo(bool bPublishVideo) override;
    void SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe) override;
    void ResetEncodeResolution(USERID uID, QZWindowHandle hWnd, int nWidth, int nHeight) override;
    // The answer's line comes after the job's answer.
    bool IsVideoPublished() override;
    bool IsVideoStreamStarted(USERID uid) override;
    void EnableMirrorMode(bool enable) override;
    void ChangeMirrorMode(bool mirror) override;

private:
    IRoomMediaVideo* const m_part;
};

class RoomAudioPart final : public IRoomMediaAudio
{
public:
    explicit RoomAudioPart(IRoomMediaAudio* part) : m_part(part) {}

    void BeginSpeechGrading(const QString& lpwsInfo) override;
    void EndSpeechGrading(const QString& lpwsReason) override;
    void StarPlayAudioFile(const QString& lpwsInfo) override;
    void StopPlayAudioFile() override;
    void StarPlayAudioUrl(const QString& url) override;
    void StopPlayAudioUrl() override;
    void SetVolume(EDeviceDirect dir, int nVol) override;
    int GetVolume(EDeviceDirect dir) override;
    void SetMgrVolume(EDeviceDirect dir, int nVol) override;
    int GetMgrVolume(EDeviceDirect dir) override;
    void SetMicEnhanceLevel(long lLevel) override;
    long GetMicEnhanceLevel() override;
    // A recording starts only into a folder that exists.
    void RecordAudio(bool bRecord, const QString& lpwsPath, const QString& lpwsName) override;
    void SetKaraokeSetup(bool enable, const QString& music, bool second) override;
    void ResetKaraoke() override;
    void MuteUser(USERID uid, bool bEnable) override;
    void StartAudio(bool bEnable, bool bPublish) override;
    void PublishAudio(bool bEnable) override;
    void ScribbleAudio(USERID uid, bool bEnable) override;
    bool IsAudioPublished() override;
    bool SetQZPlayerStatus(bool playing) override;
    void SetEnableAiDeNoise(bool enable) override;
    void SetEnableAiKrisp(bool enable) override;

private:
    IRoomMediaAudio* const m_part;
};

class RoomDetectionPart final : public IRoomMediaDetection
{
public:
    explicit RoomDetectionPart(IRoomMediaDetection* part) : m_part(part) {}

    void StartRTTMonitor(quint32 interval) override;
    void StopRTTMonitor() override;
    void StartAudioDetect() override;
    void StopAudioDetect() override;

private:
    IRoomMediaDetection* const m_part;
};

class RoomCapturePart final : public IRoomMediaCapture
{
public:
    explicit RoomCapturePart(IRoomMediaCapture* part) : m_part(part) {}

    // Without a media manager: its line and the stream's failure.
    void OpenWBStreamSender(ESnapshotReason reason) override;
    void CloseWBStreamSender() override;
    EWBSenderState GetSenderState() override;
    void SendWBStream(IRingBuffer* frame, int size, int width, int height) override;
    // Without a media manager: nothing.
    void StartScreenShot(QZWindowHandle window, std::string path, int left, int top, int right,
                         int bottom) override;
    void StopScreenShot() override;
    void UpdateScreenShotRegion(ScreenShotRegion region) override;

private:
    IRoomMediaCapture* const m_part;
};

// The device tests: no line of their own, only the missing test manager's
// (also in a room whose media manager has none): "pMediaManagerTest null",
// or, for SwitchToTestMode and StartMicrophoneWizard, the bare line.
class RoomDeviceTestPart final : public IRoomMediaDeviceTest
{
public:
    explicit RoomDeviceTestPart(IRoomMediaDeviceTest* part) : m_part(part) {}

    void SwitchToTestMode(bool on) override;
    void StartMicrophoneWizard(DEVICEID mic, DEVICEID speaker) override;
    void StopMicrophoneWizard() override;
    void SetMicWizardEnhanceLevel(quint32 level) override;
    void StartSpeakerWizard(DEVICEID speaker, const QString& soundFile) override;
    void StopSpeakerWizard() override;
    void StartCameraPreview(DEVICEID camera, QZWindowHandle hWnd) override;
    void StopCameraPreview() override;
    void StartAudioWizard(DEVICEID mic, DEVICEID speaker) override;
    void StopAudioWizard() override;
    void StartVideoWizard(DEVICEID camera, QZWindowHandle hWnd) override;
    void StopVideoWizard() override;
    // Without a test manager the arrays are left as they are.
    void GetRTTStatics(qint32* first, quint32 firstLength, qint32* second, quint32 secondLength) override;
    void SetAutoTest(bool on) override;
    void SetAutoTestLang(const QString& lang) override;
    void AsyncGetAudioDeviceList(EDeviceDirect side) override;
    void AsyncGetVideoDeviceList() override;

private:
    IRoomMediaDeviceTest* const m_part;
};

// The six in front of one media manager's jobs (none: the absent media
// manager's).
struct RoomMediaParts
{
    explicit RoomMediaParts(IRoomMediaManager* media);
    RoomMediaParts(const RoomMediaParts&) = delete;
    RoomMediaParts& operator=(const RoomMediaParts&) = delete;

    // The parts in the order of the room's slots.
    auto All() { return std::tie(devices, video, audio, detection, capture, deviceTest); }

    RoomDevicesPart devices;
    RoomVideoPart video;
    RoomAudioPart audio;
    RoomDetectionPart detection;
    RoomCapturePart capture;
    RoomDeviceTestPart deviceTest;
};
