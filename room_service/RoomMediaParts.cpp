/*
 * Puts a logging and null-checking step between the room's callers and the jobs of its media
 * manager. A call is typically logged under the room's own name, then the job pointer is checked,
 * then the call goes on with its arguments unchanged; without a job it ends here, with an answer
 * such as 0 or false where one is due. RoomMediaParts takes the pointers from one manager, or
 * nulls without one; the device-test pointer is also null for a manager of another kind. The parts
 * hold plain pointers into the manager, so they must not be used once it is gone.
 */
#include "RoomMediaParts.h"

#include "RoomLines.h"
#include "utils/Tools.h"

#include <utility>

using namespace roomlines;

namespace {

// Second line of the white-board stream calls when the capture job is absent; it follows
// kMediaNull, so one failed call shows both texts.
const QString kNoEngine = QStringLiteral("Failed[NoMediaEngine]");

// Whether the job is there; the line of a missing media manager when not.
template <class Job> bool Present(const char* op, Job* job)
{
    // The qualification is needed: inside this namespace the two-argument Present hides the
    // three-argument one of roomlines from an unqualified call.
    return roomlines::Present(op, job, kMediaNull);
}

// The same for the device-test media manager.
bool PresentTest(const char* op, IRoomMediaDeviceTest* test)
{
    // The null here does not prove that the media manager is missing: a manager of an ordinary
    // room answers null from AsTest, and its calls end with this text too.
    return roomlines::Present(op, test, kTestNull);
}

} // namespace

// ---------------------------------------------------------------- devices

void RoomDevicesPart::GetVideoDeviceList(QZDeviceList* list)
{
    // The call is logged before the check, so a call without a manager leaves two lines: this one
    // and the one with kMediaNull.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetVideoDeviceList"), LogLevel::Info, QString());
    if (!Present("GetVideoDeviceList", m_part)) {
        // The list is not touched on this path, so the caller finds in it whatever it held before
        // the call.
        return;
    }
    m_part->GetVideoDeviceList(list);
}

void RoomDevicesPart::SetVideoDevice(DEVICEID devid)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetVideoDevice"), LogLevel::Plain,
              QStringLiteral("(devid=%1)").arg(N(devid)));
    if (!Present("SetVideoDevice", m_part)) {
        return;
    }
    m_part->SetVideoDevice(devid);
}

DEVICEID RoomDevicesPart::GetVideoDevice()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetVideoDevice"), LogLevel::Info, QString());
    if (!Present("GetVideoDevice", m_part)) {
        // 0 is the answer for a missing manager; only the extra log line tells it apart from a 0
        // that the job itself returns.
        return 0;
    }
    return m_part->GetVideoDevice();
}

void RoomDevicesPart::RaiseDeviceDetectPage()
{
    // The call itself has no line; the log shows it only when the manager is missing.
    if (!Present("RaiseDeviceDetectPage", m_part)) {
        return;
    }
    m_part->RaiseDeviceDetectPage();
}

void RoomDevicesPart::CloseRoomDeviceDetect()
{
    // Without a job this does nothing and logs nothing, so it can be called whether or not a media
    // manager was ever made.
    if (m_part != nullptr) {
        m_part->CloseRoomDeviceDetect();
    }
}

void RoomDevicesPart::GetAudioDeviceList(EDeviceDirect dir, QZDeviceList* list)
{
    // The direction is logged as the number of its enum value, here and in the other calls that
    // take one.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetAudioDeviceList"), LogLevel::Plain,
              QStringLiteral("(dir=%1)").arg(int(dir)));
    if (!Present("GetAudioDeviceList", m_part)) {
        return;
    }
    m_part->GetAudioDeviceList(dir, list);
}

void RoomDevicesPart::SetAudioDevice(EDeviceDirect dir, DEVICEID devid)
{
    // Both values go in as strings through one arg() call. The form of arg() that fills several
    // places takes strings; with a number first, the second argument would be its field width
    // instead.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetAudioDevice"), LogLevel::Plain,
              QStringLiteral("(dir=%1,devid=%2)").arg(QString::number(int(dir)), N(devid)));
    if (!Present("SetAudioDevice", m_part)) {
        return;
    }
    m_part->SetAudioDevice(dir, devid);
}

DEVICEID RoomDevicesPart::GetAudioDevice(EDeviceDirect dir)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetAudioDevice"), LogLevel::Plain,
              QStringLiteral("(dir=%1)").arg(int(dir)));
    if (!Present("GetAudioDevice", m_part)) {
        return 0;
    }
    return m_part->GetAudioDevice(dir);
}

// ---------------------------------------------------------------- video

void RoomVideoPart::SetPreviewWnd(USERID uid, QZWindowHandle hWnd)
{
    // The handle is written in hexadecimal after a literal 0x, the user id in decimal: user 5 with
    // window 255 gives (uid=5, hWnd=0xff).
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetPreviewWnd"), LogLevel::Plain,
              QStringLiteral("(uid=%1, hWnd=0x%2)").arg(N(uid), Hex(hWnd)));
    if (!Present("SetPreviewWnd", m_part)) {
        return;
    }
    m_part->SetPreviewWnd(uid, hWnd);
}

QZWindowHandle RoomVideoPart::GetPreviewWnd(USERID uid)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetPreviewWnd"), LogLevel::Plain,
              QStringLiteral("(uid=%1)").arg(N(uid)));
    if (!Present("GetPreviewWnd", m_part)) {
        // 0 stands for no window, so a caller must check the handle before using it.
        return 0;
    }
    return m_part->GetPreviewWnd(uid);
}

void RoomVideoPart::StartVideo(bool bPublishVideo)
{
    // The flag reaches the job unchanged; starting the camera and publishing its picture stay
    // separate, as PublishVideo can be called on its own.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StartVideo"), LogLevel::Plain,
              QStringLiteral("(bPublishVideo=%1)").arg(B(bPublishVideo)));
    if (!Present("StartVideo", m_part)) {
        return;
    }
    m_part->StartVideo(bPublishVideo);
}

void RoomVideoPart::StopVideo()
{
    // Nothing here remembers whether StartVideo ran, so a stop without a start is passed on as
    // well, and the job has to cope with it.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StopVideo"), LogLevel::Info, QString());
    if (!Present("StopVideo", m_part)) {
        return;
    }
    m_part->StopVideo();
}

void RoomVideoPart::PublishVideo(bool bPublishVideo)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::PublishVideo"), LogLevel::Plain,
              QStringLiteral("(bPublishVideo=%1)").arg(B(bPublishVideo)));
    if (!Present("PublishVideo", m_part)) {
        return;
    }
    m_part->PublishVideo(bPublishVideo);
}

void RoomVideoPart::SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe)
{
    // The values are logged by position, without names: user id, window, subscribe flag. User 7
    // leaving window 16 gives (7, 0x10, 0).
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SubscribeVideo"), LogLevel::Plain,
              QStringLiteral("(%1, 0x%2, %3)").arg(N(uid), Hex(hWnd), B(subscribe)));
    if (!Present("SubscribeVideo", m_part)) {
        return;
    }
    m_part->SubscribeVideo(uid, hWnd, subscribe);
}

void RoomVideoPart::ResetEncodeResolution(USERID uID, QZWindowHandle hWnd, int nWidth, int nHeight)
{
    // The handle is hexadecimal here too, but without the 0x in front: window 256 is logged as
    // hWnd=100. Width and height are decimal and go to the job without a range check.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::ResetEncodeResolution"), LogLevel::Plain,
              QStringLiteral("uID=%1, hWnd=%2, nWidth=%3, nHeight=%4")
                  .arg(N(uID), Hex(hWnd), QString::number(nWidth), QString::number(nHeight)));
    if (!Present("ResetEncodeResolution", m_part)) {
        return;
    }
    m_part->ResetEncodeResolution(uID, hWnd, nWidth, nHeight);
}

bool RoomVideoPart::IsVideoPublished()
{
    // The check comes first because the line below carries the answer, which exists only after the
    // job was asked. Without a manager the log holds the missing line alone and the caller gets
    // false.
    if (!Present("IsVideoPublished", m_part)) {
        return false;
    }
    const bool published = m_part->IsVideoPublished();
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::IsVideoPublished"), LogLevel::Plain,
              QStringLiteral("IsVideoPublished = %1").arg(B(published)));
    return published;
}

bool RoomVideoPart::IsVideoStreamStarted(USERID uid)
{
    if (!Present("IsVideoStreamStarted", m_part)) {
        return false;
    }
    // Asked once and kept, so that the logged state and the returned one are the same even if the
    // stream starts or stops in between. User 7 with a running stream gives (7) = 1.
    const bool started = m_part->IsVideoStreamStarted(uid);
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::IsVideoStreamStarted"), LogLevel::Plain,
              QStringLiteral("(%1) = %2").arg(N(uid), B(started)));
    return started;
}

void RoomVideoPart::EnableFaceBeauty(bool enable)
{
    // The line names the call but not the flag, so the log does not tell switching on from
    // switching off.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::EnableFaceBeauty"), LogLevel::Info, QString());
    if (!Present("EnableFaceBeauty", m_part)) {
        return;
    }
    m_part->EnableFaceBeauty(enable);
}

void RoomVideoPart::EnableMirrorMode(bool enable)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::EnableMirrorMode"), LogLevel::Plain,
              QStringLiteral("(%1)").arg(B(enable)));
    if (!Present("EnableMirrorMode", m_part)) {
        return;
    }
    m_part->EnableMirrorMode(enable);
}

void RoomVideoPart::ChangeMirrorMode(bool mirror)
{
    // Has no line of its own for a call that goes through; EnableMirrorMode is the one whose use
    // and value can be followed in the log.
    if (!Present("ChangeMirrorMode", m_part)) {
        return;
    }
    // Ends in the same job method as EnableMirrorMode, so both calls change one setting and the
    // later one wins.
    m_part->EnableMirrorMode(mirror);
}

void RoomVideoPart::updateVirtualBackground(const QString& imagePath)
{
    // Written before the manager is checked: it shows that the call was made, not that the
    // background changed. The path is not in the line.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::updateVirtualBackground"), LogLevel::Info,
              QStringLiteral("begine updateVirtualBackground"));
    if (!Present("updateVirtualBackground", m_part)) {
        return;
    }
    m_part->updateVirtualBackground(imagePath);
}

void RoomVideoPart::updateBeautyValue(int type, float value)
{
    // Neither the type nor the value is logged, and neither is checked against a range here; both
    // reach the job as given.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::updateBeautyValue"), LogLevel::Info,
              QStringLiteral("begine updateBeautyValue"));
    if (!Present("updateBeautyValue", m_part)) {
        return;
    }
    m_part->updateBeautyValue(type, value);
}

void RoomVideoPart::updateThirdVirtualBackground(bool enable, const QString& imagePath)
{
    // The flag and the path go on together. A call with enable false still passes its path, and an
    // empty path is not filtered out here.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::updateThirdVirtualBackground"), LogLevel::Info,
              QStringLiteral("begine updateThirdVirtualBackground"));
    if (!Present("updateThirdVirtualBackground", m_part)) {
        return;
    }
    m_part->updateThirdVirtualBackground(enable, imagePath);
}

bool RoomVideoPart::RDC_ResetDecorations(const char* data)
{
    // False has two meanings, a missing manager or a refusal by the job; only the first leaves a
    // line here. The data pointer is passed on without being read, checked for null or copied.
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
        // The callback is dropped with the parameter on this path and will not be called; false is
        // the caller's only sign of that.
        return false;
    }
    // Moved on, so what the callback captured is not copied again; the parameter must not be used
    // after this line.
    return m_part->RegisterReInitDecoration(std::move(callback));
}

// ---------------------------------------------------------------- audio

void RoomAudioPart::SetVolume(EDeviceDirect dir, int nVol)
{
    // Chained arg() calls fill the lowest place left: the direction takes %1, then the volume %2.
    // That is sound here because a number's digits cannot contain a place mark; texts from callers
    // need the single call used in RecordAudio.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetVolume"), LogLevel::Plain,
              QStringLiteral("(dir=%1,nVol=%2)").arg(int(dir)).arg(nVol));
    if (!Present("SetVolume", m_part)) {
        return;
    }
    m_part->SetVolume(dir, nVol);
}

int RoomAudioPart::GetVolume(EDeviceDirect dir)
{
    // An answered query leaves no line, unlike GetMgrVolume. The 0 for a missing manager looks the
    // same as a volume of zero.
    if (!Present("GetVolume", m_part)) {
        return 0;
    }
    return m_part->GetVolume(dir);
}

void RoomAudioPart::SetMgrVolume(EDeviceDirect dir, int nVol)
{
    // Kept apart from SetVolume down to the job, which has a method for each; a change to one pair
    // must not be routed to the other.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetMgrVolume"), LogLevel::Plain,
              QStringLiteral("(dir=%1,nVol=%2)").arg(int(dir)).arg(nVol));
    if (!Present("SetMgrVolume", m_part)) {
        return;
    }
    m_part->SetMgrVolume(dir, nVol);
}

int RoomAudioPart::GetMgrVolume(EDeviceDirect dir)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetMgrVolume"), LogLevel::Info,
              QStringLiteral("(dir=%1)").arg(int(dir)));
    if (!Present("GetMgrVolume", m_part)) {
        return 0;
    }
    return m_part->GetMgrVolume(dir);
}

void RoomAudioPart::SetMicEnhanceLevel(long lLevel)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetMicEnhanceLevel"), LogLevel::Plain,
              QStringLiteral("(lLevel=%1)").arg(lLevel));
    if (!Present("SetMicEnhanceLevel", m_part)) {
        return;
    }
    m_part->SetMicEnhanceLevel(lLevel);
}

long RoomAudioPart::GetMicEnhanceLevel()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetMicEnhanceLevel"), LogLevel::Info, QString());
    if (!Present("GetMicEnhanceLevel", m_part)) {
        // 0 also serves as the answer without a manager, so it is no proof that the enhancement
        // was read.
        return 0;
    }
    return m_part->GetMicEnhanceLevel();
}

void RoomAudioPart::RecordAudio(bool bRecord, const QString& lpwsPath, const QString& lpwsName)
{
    // One arg() call fills all three places at once, so a path that contains %3 is logged as it
    // is. With chained calls the recording's name would be put into the path as well.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::RecordAudio"), LogLevel::Plain,
              QStringLiteral("bRecord=%1, lpwsPath=%2, lpwsName=%3").arg(B(bRecord), lpwsPath, lpwsName));
    if (!Present("RecordAudio", m_part)) {
        return;
    }
    // Only a start needs the path. A stop must pass whatever path it brings, or a running
    // recording could not be ended after its folder was removed. The test comes after the manager
    // check, so the disk is not asked when there is nobody to record.
    if (bRecord && !Tools::IsExist(lpwsPath)) {
        // Marks a start refused for its path; bRecord is true whenever this line is written. The
        // caller gets no result, so the log is the only trace.
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::RecordAudio"), LogLevel::Info,
                  QStringLiteral("bRecord null"));
        return;
    }
    m_part->RecordAudio(bRecord, lpwsPath, lpwsName);
}

void RoomAudioPart::SetKaraokeSetup(bool enable, const QString& music, bool second)
{
    // The music text and both flags are left out of the line; they go to the job in the same order
    // as they came.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetKaraokeSetup"), LogLevel::Info, QString());
    if (!Present("SetKaraokeSetup", m_part)) {
        return;
    }
    m_part->SetKaraokeSetup(enable, music, second);
}

void RoomAudioPart::ResetKaraoke()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::ResetKaraoke"), LogLevel::Info, QString());
    if (!Present("ResetKaraoke", m_part)) {
        return;
    }
    m_part->ResetKaraoke();
}

void RoomAudioPart::MuteUser(USERID uid, bool bEnable)
{
    // bEnable is passed on as given and not turned round into a mute flag, so its sense is the one
    // the job gives it.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::MuteUser"), LogLevel::Plain,
              QStringLiteral("(uid=%1,bEnable=%2)").arg(N(uid), B(bEnable)));
    if (!Present("MuteUser", m_part)) {
        return;
    }
    m_part->MuteUser(uid, bEnable);
}

void RoomAudioPart::StartAudio(bool bEnable, bool bPublish)
{
    // The two flags are independent here: even enable false with publish true is handed on, and
    // the job decides what the pair means.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StartAudio"), LogLevel::Plain,
              QStringLiteral("(bEnable=%1,bPublish=%2)").arg(B(bEnable), B(bPublish)));
    if (!Present("StartAudio", m_part)) {
        return;
    }
    m_part->StartAudio(bEnable, bPublish);
}

void RoomAudioPart::PublishAudio(bool bEnable)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::PublishAudio"), LogLevel::Plain,
              QStringLiteral("(bEnable=%1)").arg(B(bEnable)));
    if (!Present("PublishAudio", m_part)) {
        return;
    }
    m_part->PublishAudio(bEnable);
}

void RoomAudioPart::ScribbleAudio(USERID uid, bool bEnable)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::ScribbleAudio"), LogLevel::Info,
              QStringLiteral("(uid=%1,bEnable=%2)").arg(N(uid), B(bEnable)));
    if (!Present("ScribbleAudio", m_part)) {
        return;
    }
    m_part->ScribbleAudio(uid, bEnable);
}

bool RoomAudioPart::IsAudioPublished()
{
    // Logged before the job is asked, so the line does not hold the answer; the video counterpart
    // logs afterwards and does.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::IsAudioPublished"), LogLevel::Info, QString());
    if (!Present("IsAudioPublished", m_part)) {
        return false;
    }
    return m_part->IsAudioPublished();
}

bool RoomAudioPart::SetQZPlayerStatus(bool playing)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetQZPlayerStatus"), LogLevel::Info, QString());
    if (!Present("SetQZPlayerStatus", m_part)) {
        // False for a missing manager, the same value the job may give for its own reasons.
        return false;
    }
    return m_part->SetQZPlayerStatus(playing);
}

void RoomAudioPart::SetEnableAiDeNoise(bool enable)
{
    // This switch and the one of SetEnableAiKrisp are passed on separately: turning one on does
    // not turn the other off here.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetEnableAiDeNoise"), LogLevel::Info, QString());
    if (!Present("SetEnableAiDeNoise", m_part)) {
        return;
    }
    m_part->SetEnableAiDeNoise(enable);
}

void RoomAudioPart::SetEnableAiKrisp(bool enable)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetEnableAiKrisp"), LogLevel::Info, QString());
    if (!Present("SetEnableAiKrisp", m_part)) {
        return;
    }
    m_part->SetEnableAiKrisp(enable);
}

void RoomAudioPart::BeginSpeechGrading(const QString& lpwsInfo)
{
    // The text is logged in full and unparsed, before the check, so it can be read in the log even
    // when no manager took it.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::BeginSpeechGrading"), LogLevel::Plain,
              QStringLiteral("lpwsInfo=%1").arg(lpwsInfo));
    if (!Present("BeginSpeechGrading", m_part)) {
        return;
    }
    m_part->BeginSpeechGrading(lpwsInfo);
}

void RoomAudioPart::EndSpeechGrading(const QString& lpwsReason)
{
    // No matching BeginSpeechGrading is required here; an end without a begin still reaches the
    // job.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::EndSpeechGrading"), LogLevel::Plain,
              QStringLiteral("lpwsReason=%1").arg(lpwsReason));
    if (!Present("EndSpeechGrading", m_part)) {
        return;
    }
    m_part->EndSpeechGrading(lpwsReason);
}

void RoomAudioPart::StarPlayAudioFile(const QString& lpwsInfo)
{
    // Playback from a file and from an address have separate start and stop calls.
    // StopPlayAudioFile does not stop what StarPlayAudioUrl began unless the job does so itself.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StarPlayAudioFile"), LogLevel::Plain,
              QStringLiteral("lpwsInfo=%1").arg(lpwsInfo));
    if (!Present("StarPlayAudioFile", m_part)) {
        return;
    }
    m_part->StarPlayAudioFile(lpwsInfo);
}

void RoomAudioPart::StopPlayAudioFile()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StopPlayAudioFile"), LogLevel::Info, QString());
    if (!Present("StopPlayAudioFile", m_part)) {
        return;
    }
    m_part->StopPlayAudioFile();
}

void RoomAudioPart::StarPlayAudioUrl(const QString& url)
{
    // The address is not part of the line, unlike the file information above.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StarPlayAudioUrl"), LogLevel::Info, QString());
    if (!Present("StarPlayAudioUrl", m_part)) {
        return;
    }
    m_part->StarPlayAudioUrl(url);
}

void RoomAudioPart::StopPlayAudioUrl()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StopPlayAudioUrl"), LogLevel::Info, QString());
    if (!Present("StopPlayAudioUrl", m_part)) {
        return;
    }
    m_part->StopPlayAudioUrl();
}

// ---------------------------------------------------------------- detection

void RoomDetectionPart::StartRTTMonitor(quint32 interval)
{
    // The interval is neither logged nor checked; 0 is passed on like any other value.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StartRTTMonitor"), LogLevel::Info, QString());
    if (!Present("StartRTTMonitor", m_part)) {
        return;
    }
    m_part->StartRTTMonitor(interval);
}

void RoomDetectionPart::StopRTTMonitor()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StopRTTMonitor"), LogLevel::Info, QString());
    if (!Present("StopRTTMonitor", m_part)) {
        return;
    }
    m_part->StopRTTMonitor();
}

void RoomDetectionPart::StartAudioDetect()
{
    // Only forwarded: the permission that UpdateAudioDetectConfig reads is a matter of the job,
    // not of this step.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StartAudioDetect"), LogLevel::Info, QString());
    if (!Present("StartAudioDetect", m_part)) {
        return;
    }
    m_part->StartAudioDetect();
}

void RoomDetectionPart::StopAudioDetect()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StopAudioDetect"), LogLevel::Info, QString());
    if (!Present("StopAudioDetect", m_part)) {
        return;
    }
    m_part->StopAudioDetect();
}

// ---------------------------------------------------------------- capture

void RoomCapturePart::OpenWBStreamSender(ESnapshotReason reason)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::OpenWBStreamSender"), LogLevel::Info, QString());
    // Tested by hand rather than through Present because a failure here writes a second line.
    // Reason 2 without a manager gives kMediaNull, then OpenWBStreamSender(2)
    // Failed[NoMediaEngine].
    if (m_part == nullptr) {
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::OpenWBStreamSender"), LogLevel::Info, kMediaNull);
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::OpenWBStreamSender"), LogLevel::Info,
                  QStringLiteral("OpenWBStreamSender(%1) Failed[NoMediaEngine]").arg(int(reason)));
        return;
    }
    m_part->OpenWBStreamSender(reason);
}

void RoomCapturePart::CloseWBStreamSender()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::CloseWBStreamSender"), LogLevel::Info, QString());
    if (m_part == nullptr) {
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::CloseWBStreamSender"), LogLevel::Info, kMediaNull);
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::CloseWBStreamSender"), LogLevel::Info, kNoEngine);
        return;
    }
    m_part->CloseWBStreamSender();
}

EWBSenderState RoomCapturePart::GetSenderState()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetSenderState"), LogLevel::Info, QString());
    if (m_part == nullptr) {
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetSenderState"), LogLevel::Info, kMediaNull);
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetSenderState"), LogLevel::Info, kNoEngine);
        // A state of its own for the missing manager, so the caller can tell it from what a
        // present job reports, which the 0 or false of other queries does not allow.
        return WB_SENDER_NO_MEDIA_MANAGER;
    }
    return m_part->GetSenderState();
}

void RoomCapturePart::SendWBStream(IRingBuffer* frame, int size, int width, int height)
{
    // A frame that is passed on leaves no line here; without a manager each frame writes two. The
    // buffer is then neither read nor released, so it stays as the caller handed it over.
    if (m_part == nullptr) {
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SendWBStream"), LogLevel::Info, kMediaNull);
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SendWBStream"), LogLevel::Info, kNoEngine);
        return;
    }
    m_part->SendWBStream(frame, size, width, height);
}

void RoomCapturePart::StartScreenShot(QZWindowHandle window, std::string path, int left, int top, int right,
                                      int bottom)
{
    // Silent both ways: neither the call nor a missing manager is logged, and the caller gets no
    // sign that no shot was started. The same holds for the stop and the region update.
    if (m_part != nullptr) {
        // The path is the function's own copy and is moved on, so it must not be read after this
        // call.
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
    // The empty line marks the missing test manager, not the call: with a manager there is no line
    // at all. Elsewhere an empty text means that a call came in.
    if (m_part == nullptr) {
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SwitchToTestMode"), LogLevel::Info, QString());
        return;
    }
    m_part->SwitchToTestMode(on);
}

void RoomDeviceTestPart::StartMicrophoneWizard(DEVICEID mic, DEVICEID speaker)
{
    // Reports the absence as SwitchToTestMode does, with an empty text, so a search for kTestNull
    // does not find this call.
    if (m_part == nullptr) {
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::StartMicrophoneWizard"), LogLevel::Info, QString());
        return;
    }
    m_part->StartMicrophoneWizard(mic, speaker);
}

void RoomDeviceTestPart::StopMicrophoneWizard()
{
    // From here on the test calls are logged only when they fail, with kTestNull; a successful one
    // leaves no trace in this part.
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
    // The sound file is not looked up here, unlike the path in RecordAudio; a missing file is left
    // to the job.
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
    // The preview and the video wizard take the same arguments but end in different job methods,
    // so each must be stopped by its own stop call.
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
    // On this path neither array is written, so the caller must fill them beforehand to have
    // defined values. The lengths belong to the array before them and are passed on unchecked.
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
    // The caller gets nothing back here, so without a test manager it learns only from the log
    // that the request went nowhere; code that waits for the list must allow for that.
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
