// Operations of the media manager whose Parts are not built yet: each logs
// that it is not available and does nothing. The preview windows are kept,
// since the entry re-subscribes them.
#include "MediaManager.h"

namespace {
const QString kNotAvailable = QStringLiteral("not available");
}

#define NOT_BUILT(op) Info(op, kNotAvailable)

void MediaManager::SetPreviewWnd(USERID uid, QZWindowHandle hWnd)
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    m_previewWindows[uid] = hWnd;
}
QZWindowHandle MediaManager::GetPreviewWnd(USERID uid)
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    const auto it = m_previewWindows.find(uid);
    return it == m_previewWindows.end() ? QZWindowHandle() : it->second;
}
void MediaManager::UpdateAudioDetectConfig()
{
    NOT_BUILT("UpdateAudioDetectConfig");
}
void MediaManager::StartVideo(bool)
{
    NOT_BUILT("StartVideo");
}
void MediaManager::StopVideo()
{
    NOT_BUILT("StopVideo");
}
void MediaManager::PublishVideo(bool)
{
    NOT_BUILT("PublishVideo");
}
void MediaManager::SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe)
{
    if (subscribe) {
        SetPreviewWnd(uid, hWnd);
    }
    NOT_BUILT("SubscribeVideo");
}
void MediaManager::GetVideoDeviceList(QZDeviceList*)
{
    NOT_BUILT("GetVideoDeviceList");
}
void MediaManager::SetVideoDevice(DEVICEID devid)
{
    m_videoDevice.store(devid);
}
void MediaManager::ResetEncodeResolution(USERID, QZWindowHandle, int, int)
{
    NOT_BUILT("ResetEncodeResolution");
}
void MediaManager::EnableMirrorMode(bool)
{
    NOT_BUILT("EnableMirrorMode");
}
void MediaManager::RaiseDeviceDetectPage()
{
    NOT_BUILT("RaiseDeviceDetectPage");
}
void MediaManager::SendMsg(int, const QString&, const QString&)
{
    NOT_BUILT("SendMsg");
}
void MediaManager::EnableFaceBeauty(bool)
{
    NOT_BUILT("EnableFaceBeauty");
}
void MediaManager::updateVirtualBackground(const QString&)
{
    NOT_BUILT("updateVirtualBackground");
}
void MediaManager::updateBeautyValue(int, float)
{
    NOT_BUILT("updateBeautyValue");
}
void MediaManager::updateThirdVirtualBackground(bool, const QString&)
{
    NOT_BUILT("updateThirdVirtualBackground");
}
void MediaManager::CloseRoomDeviceDetect()
{
    NOT_BUILT("CloseRoomDeviceDetect");
}
void MediaManager::GetAudioDeviceList(EDeviceDirect, QZDeviceList*)
{
    NOT_BUILT("GetAudioDeviceList");
}
void MediaManager::SetAudioDevice(EDeviceDirect, DEVICEID)
{
    NOT_BUILT("SetAudioDevice");
}
DEVICEID MediaManager::GetAudioDevice(EDeviceDirect)
{
    return 0;
}
void MediaManager::SetVolume(EDeviceDirect, int)
{
    NOT_BUILT("SetVolume");
}
int MediaManager::GetVolume(EDeviceDirect dir)
{
    return dir == EDD_Input ? m_micVolume->level.load() : m_speakerVolume->level.load();
}
void MediaManager::SetMgrVolume(EDeviceDirect, int)
{
    NOT_BUILT("SetMgrVolume");
}
int MediaManager::GetMgrVolume(EDeviceDirect dir)
{
    return GetVolume(dir);
}
void MediaManager::SetMicEnhanceLevel(long)
{
    NOT_BUILT("SetMicEnhanceLevel");
}
long MediaManager::GetMicEnhanceLevel()
{
    return 0;
}
void MediaManager::RecordAudio(bool, const QString&, const QString&)
{
    NOT_BUILT("RecordAudio");
}
void MediaManager::SetKaraokeSetup(bool, const QString&, bool)
{
    NOT_BUILT("SetKaraokeSetup");
}
void MediaManager::ResetKaraoke()
{
    NOT_BUILT("ResetKaraoke");
}
void MediaManager::MuteUser(USERID, bool)
{
    NOT_BUILT("MuteUser");
}
void MediaManager::StartAudio(bool, bool)
{
    NOT_BUILT("StartAudio");
}
void MediaManager::PublishAudio(bool)
{
    NOT_BUILT("PublishAudio");
}
void MediaManager::ScribleAudio(USERID, bool)
{
    NOT_BUILT("ScribleAudio");
}
bool MediaManager::SetQZPlayerStatus(bool)
{
    NOT_BUILT("SetQZPlayerStatus");
    return false;
}
void MediaManager::SetEnableAiDeNoise(bool)
{
    NOT_BUILT("SetEnableAiDeNoise");
}
void MediaManager::SetEnableAiKrisp(bool)
{
    NOT_BUILT("SetEnableAiKrisp");
}
void MediaManager::OpenWBStreamSender(ESnapshotReason)
{
    NOT_BUILT("OpenWBStreamSender");
}
void MediaManager::CloseWBStreamSender()
{
    NOT_BUILT("CloseWBStreamSender");
}
EWBSenderState MediaManager::GetSenderState()
{
    return EWBSenderState(0);
}
void MediaManager::SendWBStream(IRingBuffer*, int, int, int) {}
void MediaManager::StartScreenShot(QZWindowHandle, std::string, int, int, int, int)
{
    NOT_BUILT("StartScreenShot");
}
void MediaManager::StopScreenShot()
{
    NOT_BUILT("StopScreenShot");
}
void MediaManager::UpdateScreenShotRegion(ScreenShotRegion)
{
    NOT_BUILT("UpdateScreenShotRegion");
}
void MediaManager::BeginSpeechGrading(const QString&)
{
    NOT_BUILT("BeginSpeechGrading");
}
void MediaManager::EndSpeechGrading(const QString&)
{
    NOT_BUILT("EndSpeechGrading");
}
void MediaManager::StarPlayAudioFile(const QString&)
{
    NOT_BUILT("StarPlayAudioFile");
}
void MediaManager::StopPlayAudioFile()
{
    NOT_BUILT("StopPlayAudioFile");
}
void MediaManager::StarPlayAudioUrl(const QString&)
{
    NOT_BUILT("StarPlayAudioUrl");
}
void MediaManager::StopPlayAudioUrl()
{
    NOT_BUILT("StopPlayAudioUrl");
}
void MediaManager::StartRTTMonitor(quint32)
{
    NOT_BUILT("StartRTTMonitor");
}
void MediaManager::StopRTTMonitor()
{
    NOT_BUILT("StopRTTMonitor");
}
void MediaManager::StartAudioDetect()
{
    NOT_BUILT("StartAudioDetect");
}
void MediaManager::StopAudioDetect()
{
    NOT_BUILT("StopAudioDetect");
}
EISSTATE MediaManager::GetLocalCameraState()
{
    return EISSTATE(m_cameraStreamState.load());
}
bool MediaManager::RDC_ResetDecorations(const char*)
{
    return false;
}
bool MediaManager::RDC_ClearAll()
{
    return false;
}
bool MediaManager::RegisterReInitDecoration(std::function<void()>)
{
    return false;
}
