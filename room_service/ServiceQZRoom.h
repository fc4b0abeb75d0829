#pragma once

#include "RoomFaces.h"
#include "room/IServiceQZRoom.h"

#include <QSharedPointer>
#include <memory>

struct RoomSinkParts;

// The room service object: owns the course's media manager and classroom
// sink from InitQZRoom to UninitQZRoom, shares the three capture sources,
// and hands the media operations to the media manager. The sink's parts
// are reached through their handles, which lead to the room's step in front
// of them (its line, then the sink's part) and to the absent parts outside
// InitQZRoom..UninitQZRoom. No lock: one caller thread (see
// IServiceQZRoom).
class ServiceQZRoom final : public IServiceQZRoom
{
public:
    ServiceQZRoom();
    ~ServiceQZRoom() override;
    ServiceQZRoom(const ServiceQZRoom&) = delete;
    ServiceQZRoom& operator=(const ServiceQZRoom&) = delete;

    // IServiceQZRoomVideoCtrl
    void SetPreviewWnd(USERID uid, QZWindowHandle hWnd) override;
    QZWindowHandle GetPreviewWnd(USERID uid) override;
    void StartVideo(bool bPublishVideo) override;
    void StopVideo() override;
    void PublishVideo(bool bPublishVideo) override;
    void SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe) override;
    void GetVideoDeviceList(QZDeviceList* list) override;
    void SetVideoDevice(DEVICEID devid) override;
    DEVICEID GetVideoDevice() override;
    void ResetEncodeResolution(USERID uID, QZWindowHandle hWnd, int nWidth, int nHeight) override;
    bool IsVideoPublished() override;
    bool IsVideoStreamStarted(USERID uid) override;
    void ChangeMirrorMode(bool mirror) override;
    void RaiseDeviceDetectPage() override;

    // IServiceQZRoom
    void InitQZRoom(const IQZUser* lpUser, const IQZCourse* lpCourse, const IQZRoom* lpRoom) override;
    void UninitQZRoom() override;
    void EnterQZRoom() override;
    void LeaveQZRoom() override;
    void StartCaptureScreen() override;
    void StopCaptureScreen() override;
    void ResponseSwitchAVSDK(EAVSDKType engine) override;
    void RequestSwitchAVSDK(EAVSDKType engine) override;
    void ReconnectAVSDK() override;
    EAVSDKType GetCurrentSDK() override;
    void SendMsg(int n, const QString& first, const QString& second) override;
    void EnableFaceBeauty(bool enable) override;
    void EnableMirrorMode(bool enable) override;
    void SetSwitchMode(ESDKSwitchMode mode) override;
    void GetSDKVersion(QString& version) override;
    void updateVirtualBackground(const QString& imagePath) override;
    void updateBeautyValue(int type, float value) override;
    void updateThirdVirtualBackground(bool enable, const QString& imagePath) override;
    void CloseRoomDeviceDetect() override;
    RoomPart<IServiceQZRoomUsersCtrl2> Users() override { return RoomPart<IServiceQZRoomUsersCtrl2>(users_); }
    RoomPart<IServiceQZRoomHandsCtrl> Hands() override { return RoomPart<IServiceQZRoomHandsCtrl>(hands_); }
    RoomPart<IServiceQZRoomTextCtrl> Text() override { return RoomPart<IServiceQZRoomTextCtrl>(text_); }
    RoomPart<IServiceQZSubClassRoomTextCtrl> SubClassText() override
    {
        return RoomPart<IServiceQZSubClassRoomTextCtrl>(subclass_text_);
    }
    RoomPart<IServiceQZRoomWBControl> Board() override { return RoomPart<IServiceQZRoomWBControl>(board_); }

    // IServiceQZRoomAudioCtrl
    void GetAudioDeviceList(EDeviceDirect dir, QZDeviceList* list) override;
    void SetAudioDevice(EDeviceDirect dir, DEVICEID devid) override;
    DEVICEID GetAudioDevice(EDeviceDirect dir) override;
    void SetVolume(EDeviceDirect dir, int nVol) override;
    int GetVolume(EDeviceDirect dir) override;
    void SetMgrVolume(EDeviceDirect dir, int nVol) override;
    int GetMgrVolume(EDeviceDirect dir) override;
    void SetMicEnhanceLevel(long lLevel) override;
    long GetMicEnhanceLevel() override;
    void RecordAudio(bool bRecord, const QString& lpwsPath, const QString& lpwsName) override;
    void SetKaraokeSetup(bool enable, const QString& music, bool second) override;
    void ResetKaraoke() override;
    void MuteUser(USERID uid, bool bEnable) override;
    void StartAudio(bool bEnable, bool bPublish) override;
    void PublishAudio(bool bEnable) override;
    void ScribleAudio(USERID uid, bool bEnable) override;
    bool IsAudioPublished() override;
    bool SetQZPlayerStatus(bool playing) override;
    void SetEnableAiDeNoise(bool& enable) override;
    void SetEnableAiKrisp(bool& enable) override;

    // IServiceQZRoomSpeechGrading
    void BeginSpeechGrading(const QString& lpwsInfo) override;
    void EndSpeechGrading(const QString& lpwsReason) override;
    void StarPlayAudioFile(const QString& lpwsInfo) override;
    void StopPlayAudioFile() override;
    void StarPlayAudioUrl(const QString& url) override;
    void StopPlayAudioUrl() override;

    // IServiceQZWBStreamSender
    void OpenWBStreamSender(ESnapshotReason reason) override;
    void CloseWBStreamSender() override;
    EWBSenderState GetSenderState() override;
    void SendWBStream(IRingBuffer* frame, int size, int width, int height) override;

    // IServiceQZRoomNetworkCtrl
    void StartRTTMonitor(quint32 interval) override;
    void StopRTTMonitor() override;

    // IServiceQZCallback
    void OnPingTest(bool result) override;
    void OnOnlineStateChanged(EOnlineState state) override;
    void OnSubstituteNotify(quint32 number, const QString& text) override;

    // IServiceQZRoomAudioDetectCtrl
    void StartAudioDetect() override;
    void StopAudioDetect() override;

    // IServiceQZRoomIntelliSenseCtrl
    EISSTATE GetLocalCameraState() override;
    void IntelliSense() override;

    // IServiceQZRoomTest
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
    void GetRTTStatics(qint32* first, quint32 firstLength, qint32* second, quint32 secondLength) override;
    void SetAutoTest(bool on) override;
    void SetAutoTestLang(const QString& lang) override;

    // IServiceQZRoomAudioCtrlAsync, IServiceQZRoomVideoCtrlAsync
    void AsyncGetAudioDeviceList(EDeviceDirect side) override;
    void AsyncGetVideoDeviceList() override;

    // IServiceQZRoomVideoDecorate
    bool RDC_ResetDecorations(const char* data) override;
    bool RDC_ClearAll() override;
    bool RegisterReInitDecoration(std::function<void()> callback) override;

    // IServiceQZScreenSharing
    void SetCaptureSize(const int& width, const int& height) override;
    void StartScreenSharing() override;
    void StopScreenSharing() override;
    void SwitchScreenSharing(const EAVSDKType& engine) override;
    ICaptureExtendVideoSource* getCaptureVideoSource() override;
    void setCaptureRender(ICaptureRender* render) override;

    // IServiceQZRecordPlayBack
    void SetCaptureRect(const QZWindowHandle& window, const int& x, const int& y, const int& w, const int& h,
                        const int& dst_w, const int& dst_h) override;
    void StartRecordPlayBack() override;
    void StopRecordPlayBack() override;
    void StartScreenShot(QZWindowHandle window, std::string path, const int& left, const int& top,
                         const int& right, const int& bottom) override;
    void StopScreenShot() override;
    void UpdateScreenShotRegion(const int& left, const int& top, const int& right,
                                const int& bottom) override;

    // IServiceQZWindowRecord
    void SetWindowCaptureSize(const int& width, const int& height, QZWindowHandle window) override;
    void StartWindowRecord() override;
    void StopWindowRecord() override;
    ICaptureExtendVideoSource* getCaptureWindowVideoSource() override;

    // The screen facts of SetRoomScreenFacts.
    static QSharedPointer<IScreenFacts> ScreenFacts();

private:
    IRoomMediaManagerTest* TestMediaManager() const;
    // Points the sink parts' handles at the room's step in front of the
    // sink's parts, or at the absent parts.
    void AttachSinkParts(IRoomSinkManager* sink);

    bool b_init_qzroom_ = false;
    IRoomMediaManager* media_manager_ = nullptr;
    IRoomSinkManager* sink_manager_ = nullptr;
    quint64 course_key_ = 0;
    // Whether this room holds a registration of course_key_'s thread (key 0
    // included).
    bool course_thread_held_ = false;
    QSharedPointer<ICaptureSource> screen_sharing_;
    QSharedPointer<ICaptureSource> courseware_recording_;
    QSharedPointer<ICaptureSource> window_record_;
    // The sink parts' slots; the handles share them, so they outlive the
    // room as long as a handle does.
    std::shared_ptr<RoomPart<IServiceQZRoomUsersCtrl2>::Slot> users_;
    std::shared_ptr<RoomPart<IServiceQZRoomHandsCtrl>::Slot> hands_;
    std::shared_ptr<RoomPart<IServiceQZRoomTextCtrl>::Slot> text_;
    std::shared_ptr<RoomPart<IServiceQZSubClassRoomTextCtrl>::Slot> subclass_text_;
    std::shared_ptr<RoomPart<IServiceQZRoomWBControl>::Slot> board_;
    // What the slots reach while the room has its sink.
    std::unique_ptr<RoomSinkParts> sink_parts_;
};
