#include "RoomMediaParts.h"

#include "RoomLines.h"
#include "utils/Tools.h"

#include <utility>

using namespace roomlines;

namespace {

const QString kNoEngine = QStringLiteral("Failed[NoMediaEngine]");

// Whether the job is there; the line of a missing media manager when not.
template <class Job> bool Present(const char* op, Job* job)
{
    return roomlines::Present(op, job, kMediaNull);
}

// The same for the device-test media manager.
bool PresentTest(const char* op, IRoomMediaDeviceTest* test)
{
    return roomlines::Present(op, test, kTestNull);
}

} // namespace

// ---------------------------------------------------------------- devices

void RoomDevicesPart::GetVideoDeviceList(QZDeviceList* list)
{
    Info("GetVideoDeviceList");
    if (!Present("GetVideoDeviceList", m_part)) {
        return;
    }
    m_part->GetVideoDeviceList(list);
}

void RoomDevicesPart::SetVideoDevice(DEVICEID devid)
{
    Line("SetVideoDevice", QStringLiteral("(devid=%1)").arg(N(devid)));
    if (!Present("SetVideoDevice", m_part)) {
        return;
    }
    m_part->SetVideoDevice(devid);
}

DEVICEID RoomDevicesPart::GetVideoDevice()
{
    Info("GetVideoDevice");
    if (!Present("GetVideoDevice", m_part)) {
        return 0;
    }
    return m_part->GetVideoDevice();
}

void RoomDevicesPart::RaiseDeviceDetectPage()
{
    if (!Present("RaiseDeviceDetectPage", m_part)) {
        return;
    }
    m_part->RaiseDeviceDetectPage();
}

void RoomDevicesPart::CloseRoomDeviceDetect()
{
    if (m_part != nullptr) {
        m_part->CloseRoomDeviceDetect();
    }
}

void RoomDevicesPart::GetAudioDeviceList(EDeviceDirect dir, QZDeviceList* list)
{
    Line("GetAudioDeviceList", QStringLiteral("(dir=%1)").arg(int(dir)));
    if (!Present("GetAudioDeviceList", m_part)) {
        return;
    }
    m_part->GetAudioDeviceList(dir, list);
}

void RoomDevicesPart::SetAudioDevice(EDeviceDirect dir, DEVICEID devid)
{
    Line("SetAudioDevice", QStringLiteral("(dir=%1,devid=%2)").arg(QString::number(int(dir)), N(devid)));
    if (!Present("SetAudioDevice", m_part)) {
        return;
    }
    m_part->SetAudioDevice(dir, devid);
}

DEVICEID RoomDevicesPart::GetAudioDevice(EDeviceDirect dir)
{
    Line("GetAudioDevice", QStringLiteral("(dir=%1)").arg(int(dir)));
    if (!Present("GetAudioDevice", m_part)) {
        return 0;
    }
    return m_part->GetAudioDevice(dir);
}

// ---------------------------------------------------------------- video

void RoomVideoPart::SetPreviewWnd(USERID uid, QZWindowHandle hWnd)
{
    Line("SetPreviewWnd", QStringLiteral("(uid=%1, hWnd=0x%2)").arg(N(uid), Hex(hWnd)));
    if (!Present("SetPreviewWnd", m_part)) {
        return;
    }
    m_part->SetPreviewWnd(uid, hWnd);
}

QZWindowHandle RoomVideoPart::GetPreviewWnd(USERID uid)
{
    Line("GetPreviewWnd", QStringLiteral("(uid=%1)").arg(N(uid)));
    if (!Present("GetPreviewWnd", m_part)) {
        return 0;
    }
    return m_part->GetPreviewWnd(uid);
}

void RoomVideoPart::StartVideo(bool bPublishVideo)
{
    Line("StartVideo", QStringLiteral("(bPublishVideo=%1)").arg(B(bPublishVideo)));
    if (!Present("StartVideo", m_part)) {
        return;
    }
    m_part->StartVideo(bPublishVideo);
}

void RoomVideoPart::StopVideo()
{
    Info("StopVideo");
    if (!Present("StopVideo", m_part)) {
        return;
    }
    m_part->StopVideo();
}

void RoomVideoPart::PublishVideo(bool bPublishVideo)
{
    Line("PublishVideo", QStringLiteral("(bPublishVideo=%1)").arg(B(bPublishVideo)));
    if (!Present("PublishVideo", m_part)) {
        return;
    }
    m_part->PublishVideo(bPublishVideo);
}

void RoomVideoPart::SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe)
{
    Line("SubscribeVideo", QStringLiteral("(%1, 0x%2, %3)").arg(N(uid), Hex(hWnd), B(subscribe)));
    if (!Present("SubscribeVideo", m_part)) {
        return;
    }
    m_part->SubscribeVideo(uid, hWnd, subscribe);
}

void RoomVideoPart::ResetEncodeResolution(USERID uID, QZWindowHandle hWnd, int nWidth, int nHeight)
{
    Line("ResetEncodeResolution",
         QStringLiteral("uID=%1, hWnd=%2, nWidth=%3, nHeight=%4")
             .arg(N(uID), Hex(hWnd), QString::number(nWidth), QString::number(nHeight)));
    if (!Present("ResetEncodeResolution", m_part)) {
        return;
    }
    m_part->ResetEncodeResolution(uID, hWnd, nWidth, nHeight);
}

bool RoomVideoPart::IsVideoPublished()
{
    if (!Present("IsVideoPublished", m_part)) {
        return false;
    }
    const bool published = m_part->IsVideoPublished();
    Line("IsVideoPublished", QStringLiteral("IsVideoPublished = %1").arg(B(published)));
    return published;
}

bool RoomVideoPart::IsVideoStreamStarted(USERID uid)
{
    if (!Present("IsVideoStreamStarted", m_part)) {
        return false;
    }
    const bool started = m_part->IsVideoStreamStarted(uid);
    Line("IsVideoStreamStarted", QStringLiteral("(%1) = %2").arg(N(uid), B(started)));
    return started;
}

void RoomVideoPart::EnableFaceBeauty(bool enable)
{
    Info("EnableFaceBeauty");
    if (!Present("EnableFaceBeauty", m_part)) {
        return;
    }
    m_part->EnableFaceBeauty(enable);
}

void RoomVideoPart::EnableMirrorMode(bool enable)
{
    Line("EnableMirrorMode", QStringLiteral("(%1)").arg(B(enable)));
    if (!Present("EnableMirrorMode", m_part)) {
        return;
    }
    m_part->EnableMirrorMode(enable);
}

void RoomVideoPart::ChangeMirrorMode(bool mirror)
{
    if (!Present("ChangeMirrorMode", m_part)) {
        return;
    }
    m_part->EnableMirrorMode(mirror);
}

void RoomVideoPart::updateVirtualBackground(const QString& imagePath)
{
    Info("updateVirtualBackground", QStringLiteral("begine updateVirtualBackground"));
    if (!Present("updateVirtualBackground", m_part)) {
        return;
    }
    m_part->updateVirtualBackground(imagePath);
}

void RoomVideoPart::updateBeautyValue(int type, float value)
{
    Info("updateBeautyValue", QStringLiteral("begine updateBeautyValue"));
    if (!Present("updateBeautyValue", m_part)) {
        return;
    }
    m_part->updateBeautyValue(type, value);
}

void RoomVideoPart::updateThirdVirtualBackground(bool enable, const QString& imagePath)
{
    Info("updateThirdVirtualBackground", QStringLiteral("begine updateThirdVirtualBackground"));
    if (!Present("updateThirdVirtualBackground", m_part)) {
        return;
    }
    m_part->updateThirdVirtualBackground(enable, imagePath);
}

bool RoomVideoPart::RDC_ResetDecorations(const char* data)
{
    if (!Present("RDC_ResetDecorations", m_part)) {
        return false;
    }
    return m_part->RDC_ResetDecorations(data);
}

bool RoomVideoPart::RDC_ClearAll()
{
    if (!Present("RDC_ClearAll", m_part)) {
        return false;
    }
    return m_part->RDC_ClearAll();
}

bool RoomVideoPart::RegisterReInitDecoration(std::function<void()> callback)
{
    if (!Present("RegisterReInitDecoration", m_part)) {
        return false;
    }
    return m_part->RegisterReInitDecoration(std::move(callback));
}

// ---------------------------------------------------------------- audio

void RoomAudioPart::SetVolume(EDeviceDirect dir, int nVol)
{
    Line("SetVolume", QStringLiteral("(dir=%1,nVol=%2)").arg(int(dir)).arg(nVol));
    if (!Present("SetVolume", m_part)) {
        return;
    }
    m_part->SetVolume(dir, nVol);
}

int RoomAudioPart::GetVolume(EDeviceDirect dir)
{
    if (!Present("GetVolume", m_part)) {
        return 0;
    }
    return m_part->GetVolume(dir);
}

void RoomAudioPart::SetMgrVolume(EDeviceDirect dir, int nVol)
{
    Line("SetMgrVolume", QStringLiteral("(dir=%1,nVol=%2)").arg(int(dir)).arg(nVol));
    if (!Present("SetMgrVolume", m_part)) {
        return;
    }
    m_part->SetMgrVolume(dir, nVol);
}

int RoomAudioPart::GetMgrVolume(EDeviceDirect dir)
{
    Info("GetMgrVolume", QStringLiteral("(dir=%1)").arg(int(dir)));
    if (!Present("GetMgrVolume", m_part)) {
        return 0;
    }
    return m_part->GetMgrVolume(dir);
}

void RoomAudioPart::SetMicEnhanceLevel(long lLevel)
{
    Line("SetMicEnhanceLevel", QStringLiteral("(lLevel=%1)").arg(lLevel));
    if (!Present("SetMicEnhanceLevel", m_part)) {
        return;
    }
    m_part->SetMicEnhanceLevel(lLevel);
}

long RoomAudioPart::GetMicEnhanceLevel()
{
    Info("GetMicEnhanceLevel");
    if (!Present("GetMicEnhanceLevel", m_part)) {
        return 0;
    }
    return m_part->GetMicEnhanceLevel();
}

void RoomAudioPart::RecordAudio(bool bRecord, const QString& lpwsPath, const QString& lpwsName)
{
    Line("RecordAudio",
         QStringLiteral("bRecord=%1, lpwsPath=%2, lpwsName=%3").arg(B(bRecord), lpwsPath, lpwsName));
    if (!Present("RecordAudio", m_part)) {
        return;
    }
    if (bRecord && !Tools::IsExist(lpwsPath)) {
        Info("RecordAudio", QStringLiteral("bRecord null"));
        return;
    }
    m_part->RecordAudio(bRecord, lpwsPath, lpwsName);
}

void RoomAudioPart::SetKaraokeSetup(bool enable, const QString& music, bool second)
{
    Info("SetKaraokeSetup");
    if (!Present("SetKaraokeSetup", m_part)) {
        return;
    }
    m_part->SetKaraokeSetup(enable, music, second);
}

void RoomAudioPart::ResetKaraoke()
{
    Info("ResetKaraoke");
    if (!Present("ResetKaraoke", m_part)) {
        return;
    }
    m_part->ResetKaraoke();
}

void RoomAudioPart::MuteUser(USERID uid, bool bEnable)
{
    Line("MuteUser", QStringLiteral("(uid=%1,bEnable=%2)").arg(N(uid), B(bEnable)));
    if (!Present("MuteUser", m_part)) {
        return;
    }
    m_part->MuteUser(uid, bEnable);
}

void RoomAudioPart::StartAudio(bool bEnable, bool bPublish)
{
    Line("StartAudio", QStringLiteral("(bEnable=%1,bPublish=%2)").arg(B(bEnable), B(bPublish)));
    if (!Present("StartAudio", m_part)) {
        return;
    }
    m_part->StartAudio(bEnable, bPublish);
}

void RoomAudioPart::PublishAudio(bool bEnable)
{
    Line("PublishAudio", QStringLiteral("(bEnable=%1)").arg(B(bEnable)));
    if (!Present("PublishAudio", m_part)) {
        return;
    }
    m_part->PublishAudio(bEnable);
}

void RoomAudioPart::ScribleAudio(USERID uid, bool bEnable)
{
    Info("ScribleAudio", QStringLiteral("(uid=%1,bEnable=%2)").arg(N(uid), B(bEnable)));
    if (!Present("ScribleAudio", m_part)) {
        return;
    }
    m_part->ScribleAudio(uid, bEnable);
}

bool RoomAudioPart::IsAudioPublished()
{
    Info("IsAudioPublished");
    if (!Present("IsAudioPublished", m_part)) {
        return false;
    }
    return m_part->IsAudioPublished();
}

bool RoomAudioPart::SetQZPlayerStatus(bool playing)
{
    Info("SetQZPlayerStatus");
    if (!Present("SetQZPlayerStatus", m_part)) {
        return false;
    }
    return m_part->SetQZPlayerStatus(playing);
}

void RoomAudioPart::SetEnableAiDeNoise(bool enable)
{
    Info("SetEnableAiDeNoise");
    if (!Present("SetEnableAiDeNoise", m_part)) {
        return;
    }
    m_part->SetEnableAiDeNoise(enable);
}

void RoomAudioPart::SetEnableAiKrisp(bool enable)
{
    Info("SetEnableAiKrisp");
    if (!Present("SetEnableAiKrisp", m_part)) {
        return;
    }
    m_part->SetEnableAiKrisp(enable);
}

void RoomAudioPart::BeginSpeechGrading(const QString& lpwsInfo)
{
    Line("BeginSpeechGrading", QStringLiteral("lpwsInfo=%1").arg(lpwsInfo));
    if (!Present("BeginSpeechGrading", m_part)) {
        return;
    }
    m_part->BeginSpeechGrading(lpwsInfo);
}

void RoomAudioPart::EndSpeechGrading(const QString& lpwsReason)
{
    Line("EndSpeechGrading", QStringLiteral("lpwsReason=%1").arg(lpwsReason));
    if (!Present("EndSpeechGrading", m_part)) {
        return;
    }
    m_part->EndSpeechGrading(lpwsReason);
}

void RoomAudioPart::StarPlayAudioFile(const QString& lpwsInfo)
{
    Line("StarPlayAudioFile", QStringLiteral("lpwsInfo=%1").arg(lpwsInfo));
    if (!Present("StarPlayAudioFile", m_part)) {
        return;
    }
    m_part->StarPlayAudioFile(lpwsInfo);
}

void RoomAudioPart::StopPlayAudioFile()
{
    Info("StopPlayAudioFile");
    if (!Present("StopPlayAudioFile", m_part)) {
        return;
    }
    m_part->StopPlayAudioFile();
}

void RoomAudioPart::StarPlayAudioUrl(const QString& url)
{
    Info("StarPlayAudioUrl");
    if (!Present("StarPlayAudioUrl", m_part)) {
        return;
    }
    m_part->StarPlayAudioUrl(url);
}

void RoomAudioPart::StopPlayAudioUrl()
{
    Info("StopPlayAudioUrl");
    if (!Present("StopPlayAudioUrl", m_part)) {
        return;
    }
    m_part->StopPlayAudioUrl();
}

// ---------------------------------------------------------------- detection

void RoomDetectionPart::StartRTTMonitor(quint32 interval)
{
    Info("StartRTTMonitor");
    if (!Present("StartRTTMonitor", m_part)) {
        return;
    }
    m_part->StartRTTMonitor(interval);
}

void RoomDetectionPart::StopRTTMonitor()
{
    Info("StopRTTMonitor");
    if (!Present("StopRTTMonitor", m_part)) {
        return;
    }
    m_part->StopRTTMonitor();
}

void RoomDetectionPart::StartAudioDetect()
{
    Info("StartAudioDetect");
    if (!Present("StartAudioDetect", m_part)) {
        return;
    }
    m_part->StartAudioDetect();
}

void RoomDetectionPart::StopAudioDetect()
{
    Info("StopAudioDetect");
    if (!Present("StopAudioDetect", m_part)) {
        return;
    }
    m_part->StopAudioDetect();
}

// ---------------------------------------------------------------- capture

void RoomCapturePart::OpenWBStreamSender(ESnapshotReason reason)
{
    Info("OpenWBStreamSender");
    if (m_part == nullptr) {
        Info("OpenWBStreamSender", kMediaNull);
        Info("OpenWBStreamSender",
             QStringLiteral("OpenWBStreamSender(%1) Failed[NoMediaEngine]").arg(int(reason)));
        return;
    }
    m_part->OpenWBStreamSender(reason);
}

void RoomCapturePart::CloseWBStreamSender()
{
    Info("CloseWBStreamSender");
    if (m_part == nullptr) {
        Info("CloseWBStreamSender", kMediaNull);
        Info("CloseWBStreamSender", kNoEngine);
        return;
    }
    m_part->CloseWBStreamSender();
}

EWBSenderState RoomCapturePart::GetSenderState()
{
    Info("GetSenderState");
    if (m_part == nullptr) {
        Info("GetSenderState", kMediaNull);
        Info("GetSenderState", kNoEngine);
        return WB_SENDER_NO_MEDIA_MANAGER;
    }
    return m_part->GetSenderState();
}

void RoomCapturePart::SendWBStream(IRingBuffer* frame, int size, int width, int height)
{
    if (m_part == nullptr) {
        Info("SendWBStream", kMediaNull);
        Info("SendWBStream", kNoEngine);
        return;
    }
    m_part->SendWBStream(frame, size, width, height);
}

void RoomCapturePart::StartScreenShot(QZWindowHandle window, std::string path, int left, int top, int right,
                                      int bottom)
{
    if (m_part != nullptr) {
        m_part->StartScreenShot(window, std::move(path), left, top, right, bottom);
    }
}

void RoomCapturePart::StopScreenShot()
{
    if (m_part != nullptr) {
        m_part->StopScreenShot();
    }
}

void RoomCapturePart::UpdateScreenShotRegion(ScreenShotRegion region)
{
    if (m_part != nullptr) {
        m_part->UpdateScreenShotRegion(region);
    }
}

// ---------------------------------------------------------------- device test

void RoomDeviceTestPart::SwitchToTestMode(bool on)
{
    if (m_part == nullptr) {
        Info("SwitchToTestMode");
        return;
    }
    m_part->SwitchToTestMode(on);
}

void RoomDeviceTestPart::StartMicrophoneWizard(DEVICEID mic, DEVICEID speaker)
{
    if (m_part == nullptr) {
        Info("StartMicrophoneWizard");
        return;
    }
    m_part->StartMicrophoneWizard(mic, speaker);
}

void RoomDeviceTestPart::StopMicrophoneWizard()
{
    if (!PresentTest("StopMicrophoneWizard", m_part)) {
        return;
    }
    m_part->StopMicrophoneWizard();
}

void RoomDeviceTestPart::SetMicWizardEnhanceLevel(quint32 level)
{
    if (!PresentTest("SetMicWizardEnhanceLevel", m_part)) {
        return;
    }
    m_part->SetMicWizardEnhanceLevel(level);
}

void RoomDeviceTestPart::StartSpeakerWizard(DEVICEID speaker, const QString& soundFile)
{
    if (!PresentTest("StartSpeakerWizard", m_part)) {
        return;
    }
    m_part->StartSpeakerWizard(speaker, soundFile);
}

void RoomDeviceTestPart::StopSpeakerWizard()
{
    if (!PresentTest("StopSpeakerWizard", m_part)) {
        return;
    }
    m_part->StopSpeakerWizard();
}

void RoomDeviceTestPart::StartCameraPreview(DEVICEID camera, QZWindowHandle hWnd)
{
    if (!PresentTest("StartCameraPreview", m_part)) {
        return;
    }
    m_part->StartCameraPreview(camera, hWnd);
}

void RoomDeviceTestPart::StopCameraPreview()
{
    if (!PresentTest("StopCameraPreview", m_part)) {
        return;
    }
    m_part->StopCameraPreview();
}

void RoomDeviceTestPart::StartAudioWizard(DEVICEID mic, DEVICEID speaker)
{
    if (!PresentTest("StartAudioWizard", m_part)) {
        return;
    }
    m_part->StartAudioWizard(mic, speaker);
}

void RoomDeviceTestPart::StopAudioWizard()
{
    if (!PresentTest("StopAudioWizard", m_part)) {
        return;
    }
    m_part->StopAudioWizard();
}

void RoomDeviceTestPart::StartVideoWizard(DEVICEID camera, QZWindowHandle hWnd)
{
    if (!PresentTest("StartVideoWizard", m_part)) {
        return;
    }
    m_part->StartVideoWizard(camera, hWnd);
}

void RoomDeviceTestPart::StopVideoWizard()
{
    if (!PresentTest("StopVideoWizard", m_part)) {
        return;
    }
    m_part->StopVideoWizard();
}

void RoomDeviceTestPart::GetRTTStatics(qint32* first, quint32 firstLength, qint32* second,
                                       quint32 secondLength)
{
    if (!PresentTest("GetRTTStatics", m_part)) {
        return;
    }
    m_part->GetRTTStatics(first, firstLength, second, secondLength);
}

void RoomDeviceTestPart::SetAutoTest(bool on)
{
    if (!PresentTest("SetAutoTest", m_part)) {
        return;
    }
    m_part->SetAutoTest(on);
}

void RoomDeviceTestPart::SetAutoTestLang(const QString& lang)
{
    if (!PresentTest("SetAutoTestLang", m_part)) {
        return;
    }
    m_part->SetAutoTestLang(lang);
}

void RoomDeviceTestPart::AsyncGetAudioDeviceList(EDeviceDirect side)
{
    if (!PresentTest("AsyncGetAudioDeviceList", m_part)) {
        return;
    }
    m_part->AsyncGetAudioDeviceList(side);
}

void RoomDeviceTestPart::AsyncGetVideoDeviceList()
{
    if (!PresentTest("AsyncGetVideoDeviceList", m_part)) {
        return;
    }
    m_part->AsyncGetVideoDeviceList();
}

// ---------------------------------------------------------------- the set

RoomMediaParts::RoomMediaParts(IRoomMediaManager* media)
    : devices(media != nullptr ? &media->Devices() : nullptr),
      video(media != nullptr ? &media->Video() : nullptr),
      audio(media != nullptr ? &media->Audio() : nullptr),
      detection(media != nullptr ? &media->Detection() : nullptr),
      capture(media != nullptr ? &media->Capture() : nullptr),
      deviceTest(media != nullptr ? media->AsTest() : nullptr)
{
}
