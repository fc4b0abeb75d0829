#include "helpers/RoomFixture.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

const QString M = QStringLiteral("[Info] media_manager_ null");
const QString S = QStringLiteral("[Info] sink_manager_ null");
const QString T = QStringLiteral("[Info] pMediaManagerTest null");
const QString E = QStringLiteral("[Info] ");
const QString F = QStringLiteral("[Info] Failed[NoMediaEngine]");

QString B(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// One operation: the call (rendering its result and out-arguments), its
// entry lines, what it does without its target and what it hands to the
// target. A line without "|" belongs to the row's own operation.
struct Op
{
    const char* name;
    std::function<QString(IServiceQZRoom&)> call;
    QStringList entry;
    QStringList absentTail;
    QString absentResult;
    QStringList forwarded;
    QStringList presentTail;
    QString presentResult;
};

QStringList Qualified(const char* name, const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines) {
        out << (l.contains('|') ? "ServiceQZRoom::" + l
                                : QStringLiteral("ServiceQZRoom::%1|%2").arg(name, l));
    }
    return out;
}

std::vector<Op> Operations(const QString& existingDir)
{
    QZDeviceList list;
    return {
        // Video control.
        {"SetPreviewWnd",
         [](IServiceQZRoom& r) { return r.SetPreviewWnd(5, 0xAB), QString(); },
         {"(uid=5, hWnd=0xab)"},
         {M},
         "",
         {"SetPreviewWnd(5,171)"},
         {},
         ""},
        {"GetPreviewWnd",
         [](IServiceQZRoom& r) { return QString::number(r.GetPreviewWnd(5)); },
         {"(uid=5)"},
         {M},
         "0",
         {"GetPreviewWnd(5)"},
         {},
         "48879"},
        {"StartVideo",
         [](IServiceQZRoom& r) { return r.StartVideo(true), QString(); },
         {"(bPublishVideo=1)"},
         {M},
         "",
         {"StartVideo(true)"},
         {},
         ""},
        {"StopVideo",
         [](IServiceQZRoom& r) { return r.StopVideo(), QString(); },
         {E},
         {M},
         "",
         {"StopVideo()"},
         {},
         ""},
        {"PublishVideo",
         [](IServiceQZRoom& r) { return r.PublishVideo(false), QString(); },
         {"(bPublishVideo=0)"},
         {M},
         "",
         {"PublishVideo(false)"},
         {},
         ""},
        {"SubscribeVideo",
         [](IServiceQZRoom& r) { return r.SubscribeVideo(7, 0x1F, true), QString(); },
         {"(7, 0x1f, 1)"},
         {M},
         "",
         {"SubscribeVideo(7,31,true)"},
         {},
         ""},
        {"GetVideoDeviceList",
         [](IServiceQZRoom& r) {
             QZDeviceList l;
             r.GetVideoDeviceList(&l);
             return QString();
         },
         {E},
         {M},
         "",
         {"GetVideoDeviceList(true)"},
         {},
         ""},
        {"SetVideoDevice",
         [](IServiceQZRoom& r) { return r.SetVideoDevice(9), QString(); },
         {"(devid=9)"},
         {M},
         "",
         {"SetVideoDevice(9)"},
         {},
         ""},
        {"GetVideoDevice",
         [](IServiceQZRoom& r) { return QString::number(r.GetVideoDevice()); },
         {E},
         {M},
         "0",
         {"GetVideoDevice()"},
         {},
         "77"},
        {"ResetEncodeResolution",
         [](IServiceQZRoom& r) { return r.ResetEncodeResolution(5, 0xAB, 640, 480), QString(); },
         {"uID=5, hWnd=ab, nWidth=640, nHeight=480"},
         {M},
         "",
         {"ResetEncodeResolution(5,171,640,480)"},
         {},
         ""},
        {"IsVideoPublished",
         [](IServiceQZRoom& r) { return B(r.IsVideoPublished()); },
         {},
         {M},
         "false",
         {"IsVideoPublished()"},
         {"IsVideoPublished = 1"},
         "true"},
        {"ChangeMirrorMode",
         [](IServiceQZRoom& r) { return r.ChangeMirrorMode(true), QString(); },
         {},
         {M},
         "",
         {"EnableMirrorMode(true)"},
         {},
         ""},
        {"RaiseDeviceDetectPage",
         [](IServiceQZRoom& r) { return r.RaiseDeviceDetectPage(), QString(); },
         {},
         {M},
         "",
         {"RaiseDeviceDetectPage()"},
         {},
         ""},
        // Room level.
        {"StartCaptureScreen",
         [](IServiceQZRoom& r) { return r.StartCaptureScreen(), QString(); },
         {},
         {},
         "",
         {},
         {},
         ""},
        {"StopCaptureScreen",
         [](IServiceQZRoom& r) { return r.StopCaptureScreen(), QString(); },
         {},
         {},
         "",
         {},
         {},
         ""},
        {"ResponseSwitchAVSDK",
         [](IServiceQZRoom& r) { return r.ResponseSwitchAVSDK(SDK_AGORA), QString(); },
         {E},
         {S},
         "",
         {"ResponseSwitchAVSDK(12)"},
         {},
         ""},
        {"RequestSwitchAVSDK",
         [](IServiceQZRoom& r) { return r.RequestSwitchAVSDK(SDK_STRELL8), QString(); },
         {E},
         {S},
         "",
         {"RequestSwitchAVSDK(8)"},
         {},
         ""},
        {"ReconnectAVSDK",
         [](IServiceQZRoom& r) { return r.ReconnectAVSDK(), QString(); },
         {E},
         {M},
         "",
         {"ReconnectAVSDK()"},
         {},
         ""},
        {"GetCurrentSDK",
         [](IServiceQZRoom& r) { return QString::number(r.GetCurrentSDK()); },
         {},
         {},
         "0",
         {"GetCurrentSDK()"},
         {},
         "12"},
        {"SendMsg",
         [](IServiceQZRoom& r) { return r.SendMsg(3, "a", "b"), QString(); },
         {E},
         {},
         "",
         {"SendMsg(3,a,b)"},
         {},
         ""},
        {"EnableFaceBeauty",
         [](IServiceQZRoom& r) { return r.EnableFaceBeauty(true), QString(); },
         {E},
         {M},
         "",
         {"EnableFaceBeauty(true)"},
         {},
         ""},
        {"EnableMirrorMode",
         [](IServiceQZRoom& r) { return r.EnableMirrorMode(true), QString(); },
         {"(1)"},
         {M},
         "",
         {"EnableMirrorMode(true)"},
         {},
         ""},
        {"SetSwitchMode",
         [](IServiceQZRoom& r) { return r.SetSwitchMode(SDK_SWITCH_ENTRY), QString(); },
         {E},
         {M},
         "",
         {"SetSwitchMode(1)"},
         {},
         ""},
        {"GetSDKVersion",
         [](IServiceQZRoom& r) {
             QString v = "old";
             r.GetSDKVersion(v);
             return v;
         },
         {E},
         {M},
         "old",
         {"GetSDKVersion(old)"},
         {},
         "9.9"},
        {"updateVirtualBackground",
         [](IServiceQZRoom& r) { return r.updateVirtualBackground("/p.png"), QString(); },
         {"[Info] begine updateVirtualBackground"},
         {M},
         "",
         {"updateVirtualBackground(/p.png)"},
         {},
         ""},
        {"updateBeautyValue",
         [](IServiceQZRoom& r) { return r.updateBeautyValue(2, 0.5f), QString(); },
         {"[Info] begine updateBeautyValue"},
         {M},
         "",
         {"updateBeautyValue(2,0.5)"},
         {},
         ""},
        {"updateThirdVirtualBackground",
         [](IServiceQZRoom& r) { return r.updateThirdVirtualBackground(true, "/q"), QString(); },
         {"[Info] begine updateThirdVirtualBackground"},
         {M},
         "",
         {"updateThirdVirtualBackground(true,/q)"},
         {},
         ""},
        {"CloseRoomDeviceDetect",
         [](IServiceQZRoom& r) { return r.CloseRoomDeviceDetect(), QString(); },
         {},
         {},
         "",
         {"CloseRoomDeviceDetect()"},
         {},
         ""},
        // Audio.
        {"GetAudioDeviceList",
         [](IServiceQZRoom& r) {
             QZDeviceList l;
             r.GetAudioDeviceList(EDD_Output, &l);
             return QString();
         },
         {"(dir=1)"},
         {M},
         "",
         {"GetAudioDeviceList(1,true)"},
         {},
         ""},
        {"SetAudioDevice",
         [](IServiceQZRoom& r) { return r.SetAudioDevice(EDD_Input, 44), QString(); },
         {"(dir=0,devid=44)"},
         {M},
         "",
         {"SetAudioDevice(0,44)"},
         {},
         ""},
        {"GetAudioDevice",
         [](IServiceQZRoom& r) { return QString::number(r.GetAudioDevice(EDD_Input)); },
         {"(dir=0)"},
         {M},
         "0",
         {"GetAudioDevice(0)"},
         {},
         "18446744071562084357"},
        {"SetVolume",
         [](IServiceQZRoom& r) { return r.SetVolume(EDD_Output, 30), QString(); },
         {"(dir=1,nVol=30)"},
         {M},
         "",
         {"SetVolume(1,30)"},
         {},
         ""},
        {"GetVolume",
         [](IServiceQZRoom& r) { return QString::number(r.GetVolume(EDD_Output)); },
         {},
         {M},
         "0",
         {"GetVolume(1)"},
         {},
         "55"},
        {"SetMgrVolume",
         [](IServiceQZRoom& r) { return r.SetMgrVolume(EDD_Input, 31), QString(); },
         {"(dir=0,nVol=31)"},
         {M},
         "",
         {"SetMgrVolume(0,31)"},
         {},
         ""},
        {"GetMgrVolume",
         [](IServiceQZRoom& r) { return QString::number(r.GetMgrVolume(EDD_Output)); },
         {"[Info] (dir=1)"},
         {M},
         "0",
         {"GetMgrVolume(1)"},
         {},
         "66"},
        {"SetMicEnhanceLevel",
         [](IServiceQZRoom& r) { return r.SetMicEnhanceLevel(4), QString(); },
         {"(lLevel=4)"},
         {M},
         "",
         {"SetMicEnhanceLevel(4)"},
         {},
         ""},
        {"GetMicEnhanceLevel",
         [](IServiceQZRoom& r) { return QString::number(r.GetMicEnhanceLevel()); },
         {E},
         {M},
         "0",
         {"GetMicEnhanceLevel()"},
         {},
         "3"},
        {"RecordAudio",
         [](IServiceQZRoom& r) { return r.RecordAudio(false, "/no/such/dir", "n.wav"), QString(); },
         {"bRecord=0, lpwsPath=/no/such/dir, lpwsName=n.wav"},
         {M},
         "",
         {"RecordAudio(false,/no/such/dir,n.wav)"},
         {},
         ""},
        {"RecordAudio",
         [](IServiceQZRoom& r) { return r.RecordAudio(true, "/no/such/dir", "n.wav"), QString(); },
         {"bRecord=1, lpwsPath=/no/such/dir, lpwsName=n.wav"},
         {M},
         "",
         {},
         {"[Info] bRecord null"},
         ""},
        {"RecordAudio",
         [existingDir](IServiceQZRoom& r) { return r.RecordAudio(true, existingDir, "n"), QString(); },
         {"bRecord=1, lpwsPath=" + existingDir + ", lpwsName=n"},
         {M},
         "",
         {"RecordAudio(true," + existingDir + ",n)"},
         {},
         ""},
        {"SetKaraokeSetup",
         [](IServiceQZRoom& r) { return r.SetKaraokeSetup(true, "m", false), QString(); },
         {E},
         {M},
         "",
         {"SetKaraokeSetup(true,m,false)"},
         {},
         ""},
        {"ResetKaraoke",
         [](IServiceQZRoom& r) { return r.ResetKaraoke(), QString(); },
         {E},
         {M},
         "",
         {"ResetKaraoke()"},
         {},
         ""},
        {"MuteUser",
         [](IServiceQZRoom& r) { return r.MuteUser(8, false), QString(); },
         {"(uid=8,bEnable=0)"},
         {M},
         "",
         {"MuteUser(8,false)"},
         {},
         ""},
        {"StartAudio",
         [](IServiceQZRoom& r) { return r.StartAudio(true, false), QString(); },
         {"(bEnable=1,bPublish=0)"},
         {M},
         "",
         {"StartAudio(true,false)"},
         {},
         ""},
        {"PublishAudio",
         [](IServiceQZRoom& r) { return r.PublishAudio(true), QString(); },
         {"(bEnable=1)"},
         {M},
         "",
         {"PublishAudio(true)"},
         {},
         ""},
        {"ScribleAudio",
         [](IServiceQZRoom& r) { return r.ScribleAudio(8, false), QString(); },
         {"[Info] (uid=8,bEnable=0)"},
         {M},
         "",
         {"ScribleAudio(8,false)"},
         {},
         ""},
        {"IsAudioPublished",
         [](IServiceQZRoom& r) { return B(r.IsAudioPublished()); },
         {E},
         {M},
         "false",
         {"IsAudioPublished()"},
         {},
         "true"},
        {"SetQZPlayerStatus",
         [](IServiceQZRoom& r) { return B(r.SetQZPlayerStatus(true)); },
         {E},
         {M},
         "false",
         {"SetQZPlayerStatus(true)"},
         {},
         "true"},
        {"SetEnableAiDeNoise",
         [](IServiceQZRoom& r) {
             bool on = true;
             r.SetEnableAiDeNoise(on);
             return QString();
         },
         {E},
         {M},
         "",
         {"SetEnableAiDeNoise(true)"},
         {},
         ""},
        {"SetEnableAiKrisp",
         [](IServiceQZRoom& r) {
             bool on = false;
             r.SetEnableAiKrisp(on);
             return QString();
         },
         {E},
         {M},
         "",
         {"SetEnableAiKrisp(false)"},
         {},
         ""},
        // Speech grading, network monitor.
        {"BeginSpeechGrading",
         [](IServiceQZRoom& r) { return r.BeginSpeechGrading("x"), QString(); },
         {"lpwsInfo=x"},
         {M},
         "",
         {"BeginSpeechGrading(x)"},
         {},
         ""},
        {"EndSpeechGrading",
         [](IServiceQZRoom& r) { return r.EndSpeechGrading("why"), QString(); },
         {"lpwsReason=why"},
         {M},
         "",
         {"EndSpeechGrading(why)"},
         {},
         ""},
        {"StarPlayAudioFile",
         [](IServiceQZRoom& r) { return r.StarPlayAudioFile("f.mp3"), QString(); },
         {"lpwsInfo=f.mp3"},
         {M},
         "",
         {"StarPlayAudioFile(f.mp3)"},
         {},
         ""},
        {"StopPlayAudioFile",
         [](IServiceQZRoom& r) { return r.StopPlayAudioFile(), QString(); },
         {E},
         {M},
         "",
         {"StopPlayAudioFile()"},
         {},
         ""},
        {"StarPlayAudioUrl",
         [](IServiceQZRoom& r) { return r.StarPlayAudioUrl("https://h/a?token=s"), QString(); },
         {E},
         {M},
         "",
         {"StarPlayAudioUrl(https://h/a?token=s)"},
         {},
         ""},
        {"StopPlayAudioUrl",
         [](IServiceQZRoom& r) { return r.StopPlayAudioUrl(), QString(); },
         {E},
         {M},
         "",
         {"StopPlayAudioUrl()"},
         {},
         ""},
        {"StartRTTMonitor",
         [](IServiceQZRoom& r) { return r.StartRTTMonitor(500), QString(); },
         {E},
         {M},
         "",
         {"StartRTTMonitor(500)"},
         {},
         ""},
        {"StopRTTMonitor",
         [](IServiceQZRoom& r) { return r.StopRTTMonitor(), QString(); },
         {E},
         {M},
         "",
         {"StopRTTMonitor()"},
         {},
         ""},
        // Whiteboard stream and pages.
        {"OpenWBStreamSender",
         [](IServiceQZRoom& r) { return r.OpenWBStreamSender(ESnapshotReason(2)), QString(); },
         {E},
         {M, "[Info] OpenWBStreamSender(2) Failed[NoMediaEngine]"},
         "",
         {"OpenWBStreamSender(2)"},
         {},
         ""},
        {"CloseWBStreamSender",
         [](IServiceQZRoom& r) { return r.CloseWBStreamSender(), QString(); },
         {E},
         {M, F},
         "",
         {"CloseWBStreamSender()"},
         {},
         ""},
        {"GetSenderState",
         [](IServiceQZRoom& r) { return QString::number(r.GetSenderState()); },
         {E},
         {M, F},
         "6",
         {"GetSenderState()"},
         {},
         "1"},
        {"SendWBStream",
         [](IServiceQZRoom& r) { return r.SendWBStream(nullptr, 10, 2, 3), QString(); },
         {},
         {M, F},
         "",
         {"SendWBStream(false,10,2,3)"},
         {},
         ""},
        {"OnPingTest",
         [](IServiceQZRoom& r) { return r.OnPingTest(true), QString(); },
         {E},
         {},
         "",
         {},
         {},
         ""},
        {"OnOnlineStateChanged",
         [](IServiceQZRoom& r) { return r.OnOnlineStateChanged(ONLINE_STATE_OFFLINE), QString(); },
         {"eState=2"},
         {S},
         "",
         {"OnOnlineStateChanged(2)"},
         {},
         ""},
        {"OnSubstituteNotify",
         [](IServiceQZRoom& r) { return r.OnSubstituteNotify(1, "t"), QString(); },
         {E},
         {},
         "",
         {},
         {},
         ""},
        // Detection.
        {"StartAudioDetect",
         [](IServiceQZRoom& r) { return r.StartAudioDetect(), QString(); },
         {E},
         {M},
         "",
         {"StartAudioDetect()"},
         {},
         ""},
        {"StopAudioDetect",
         [](IServiceQZRoom& r) { return r.StopAudioDetect(), QString(); },
         {E},
         {M},
         "",
         {"StopAudioDetect()"},
         {},
         ""},
        {"GetLocalCameraState",
         [](IServiceQZRoom& r) { return QString::number(r.GetLocalCameraState()); },
         {E},
         {},
         "100",
         {"GetLocalCameraState()"},
         {},
         "2"},
        {"IntelliSense",
         [](IServiceQZRoom& r) { return r.IntelliSense(), QString(); },
         {E},
         {M},
         "",
         {"IntelliSense()"},
         {},
         ""},
        // Device test.
        {"SwitchToTestMode",
         [](IServiceQZRoom& r) { return r.SwitchToTestMode(true), QString(); },
         {},
         {E},
         "",
         {"SwitchToTestMode(true)"},
         {},
         ""},
        {"StartMicrophoneWizard",
         [](IServiceQZRoom& r) { return r.StartMicrophoneWizard(1, 2), QString(); },
         {},
         {E},
         "",
         {"StartMicrophoneWizard(1,2)"},
         {},
         ""},
        {"StopMicrophoneWizard",
         [](IServiceQZRoom& r) { return r.StopMicrophoneWizard(), QString(); },
         {},
         {T},
         "",
         {"StopMicrophoneWizard()"},
         {},
         ""},
        {"SetMicWizardEnhanceLevel",
         [](IServiceQZRoom& r) { return r.SetMicWizardEnhanceLevel(3), QString(); },
         {},
         {T},
         "",
         {"SetMicWizardEnhanceLevel(3)"},
         {},
         ""},
        {"StartSpeakerWizard",
         [](IServiceQZRoom& r) { return r.StartSpeakerWizard(2, "s.wav"), QString(); },
         {},
         {T},
         "",
         {"StartSpeakerWizard(2,s.wav)"},
         {},
         ""},
        {"StopSpeakerWizard",
         [](IServiceQZRoom& r) { return r.StopSpeakerWizard(), QString(); },
         {},
         {T},
         "",
         {"StopSpeakerWizard()"},
         {},
         ""},
        {"StartCameraPreview",
         [](IServiceQZRoom& r) { return r.StartCameraPreview(1, 0x10), QString(); },
         {},
         {T},
         "",
         {"StartCameraPreview(1,16)"},
         {},
         ""},
        {"StopCameraPreview",
         [](IServiceQZRoom& r) { return r.StopCameraPreview(), QString(); },
         {},
         {T},
         "",
         {"StopCameraPreview()"},
         {},
         ""},
        {"StartAudioWizard",
         [](IServiceQZRoom& r) { return r.StartAudioWizard(1, 2), QString(); },
         {},
         {T},
         "",
         {"StartAudioWizard(1,2)"},
         {},
         ""},
        {"StopAudioWizard",
         [](IServiceQZRoom& r) { return r.StopAudioWizard(), QString(); },
         {},
         {T},
         "",
         {"StopAudioWizard()"},
         {},
         ""},
        {"StartVideoWizard",
         [](IServiceQZRoom& r) { return r.StartVideoWizard(1, 0x10), QString(); },
         {},
         {T},
         "",
         {"StartVideoWizard(1,16)"},
         {},
         ""},
        {"StopVideoWizard",
         [](IServiceQZRoom& r) { return r.StopVideoWizard(), QString(); },
         {},
         {T},
         "",
         {"StopVideoWizard()"},
         {},
         ""},
        {"GetRTTStatics",
         [](IServiceQZRoom& r) {
             qint32 a[1] = {-1};
             qint32 b[1] = {-1};
             r.GetRTTStatics(a, 1, b, 1);
             return QStringLiteral("%1,%2").arg(a[0]).arg(b[0]);
         },
         {},
         {T},
         "-1,-1",
         {"GetRTTStatics(1,1)"},
         {},
         "11,22"},
        {"SetAutoTest",
         [](IServiceQZRoom& r) { return r.SetAutoTest(true), QString(); },
         {},
         {T},
         "",
         {"SetAutoTest(true)"},
         {},
         ""},
        {"SetAutoTestLang",
         [](IServiceQZRoom& r) { return r.SetAutoTestLang("en"), QString(); },
         {},
         {T},
         "",
         {"SetAutoTestLang(en)"},
         {},
         ""},
        {"AsyncGetAudioDeviceList",
         [](IServiceQZRoom& r) { return r.AsyncGetAudioDeviceList(EDD_Output), QString(); },
         {},
         {T},
         "",
         {"AsyncGetAudioDeviceList(1)"},
         {},
         ""},
        {"AsyncGetVideoDeviceList",
         [](IServiceQZRoom& r) { return r.AsyncGetVideoDeviceList(), QString(); },
         {},
         {T},
         "",
         {"AsyncGetVideoDeviceList()"},
         {},
         ""},
        // Decorations.
        {"RDC_ResetDecorations",
         [](IServiceQZRoom& r) { return B(r.RDC_ResetDecorations("d")); },
         {},
         {M},
         "false",
         {"RDC_ResetDecorations(d)"},
         {},
         "true"},
        {"RDC_ClearAll",
         [](IServiceQZRoom& r) { return B(r.RDC_ClearAll()); },
         {},
         {M},
         "false",
         {"RDC_ClearAll()"},
         {},
         "true"},
        {"RegisterReInitDecoration",
         [](IServiceQZRoom& r) { return B(r.RegisterReInitDecoration([] {})); },
         {},
         {M},
         "false",
         {"RegisterReInitDecoration(true)"},
         {},
         "true"},
        // Captures and screenshots: never a line.
        {"StartScreenShot",
         [](IServiceQZRoom& r) { return r.StartScreenShot(0x10, "p.png", 1, 2, 3, 4), QString(); },
         {},
         {},
         "",
         {"StartScreenShot(16,p.png,1,2,3,4)"},
         {},
         ""},
        {"StopScreenShot",
         [](IServiceQZRoom& r) { return r.StopScreenShot(), QString(); },
         {},
         {},
         "",
         {"StopScreenShot()"},
         {},
         ""},
        {"UpdateScreenShotRegion",
         [](IServiceQZRoom& r) { return r.UpdateScreenShotRegion(1, 2, 3, 4), QString(); },
         {},
         {},
         "",
         {"UpdateScreenShotRegion(1,2,3,4)"},
         {},
         ""},
        {"StartScreenSharing",
         [](IServiceQZRoom& r) { return r.StartScreenSharing(), QString(); },
         {},
         {},
         "",
         {"screen.Start"},
         {},
         ""},
        {"StopScreenSharing",
         [](IServiceQZRoom& r) { return r.StopScreenSharing(), QString(); },
         {},
         {},
         "",
         {"screen.Stop"},
         {},
         ""},
        {"SwitchScreenSharing",
         [](IServiceQZRoom& r) { return r.SwitchScreenSharing(SDK_AGORA), QString(); },
         {},
         {},
         "",
         {},
         {},
         ""},
        {"getCaptureVideoSource",
         [](IServiceQZRoom& r) { return B(r.getCaptureVideoSource() != nullptr); },
         {},
         {},
         "false",
         {},
         {},
         "true"},
        {"StartRecordPlayBack",
         [](IServiceQZRoom& r) { return r.StartRecordPlayBack(), QString(); },
         {},
         {},
         "",
         {"courseware.Start"},
         {},
         ""},
        {"StopRecordPlayBack",
         [](IServiceQZRoom& r) { return r.StopRecordPlayBack(), QString(); },
         {},
         {},
         "",
         {"courseware.Stop"},
         {},
         ""},
        {"StartWindowRecord",
         [](IServiceQZRoom& r) { return r.StartWindowRecord(), QString(); },
         {},
         {},
         "",
         {"window.Start"},
         {},
         ""},
        {"StopWindowRecord",
         [](IServiceQZRoom& r) { return r.StopWindowRecord(), QString(); },
         {},
         {},
         "",
         {"window.Stop"},
         {},
         ""},
        {"getCaptureWindowVideoSource",
         [](IServiceQZRoom& r) { return B(r.getCaptureWindowVideoSource() != nullptr); },
         {},
         {},
         "false",
         {},
         {},
         "true"},
    };
}

using Operations_ = RoomFixture;

TEST_F(Operations_, EveryOperationForwardsOrReportsItsAbsentTarget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeUser u;
    FakeCourse deviceTest(9999, 1);
    ServiceQZRoom absent;
    ServiceQZRoom present;
    present.InitQZRoom(&u, &deviceTest, &roomDescriptor);
    calls.Take();
    for (const Op& op : Operations(dir.path())) {
        SCOPED_TRACE(op.name);
        log.Mark();
        EXPECT_EQ(op.call(absent), op.absentResult);
        EXPECT_EQ(log.Since(), Qualified(op.name, op.entry + op.absentTail));
        EXPECT_TRUE(calls.Take().isEmpty());

        log.Mark();
        EXPECT_EQ(op.call(present), op.presentResult);
        EXPECT_EQ(log.Since(), Qualified(op.name, op.entry + op.presentTail));
        EXPECT_EQ(calls.Take(), op.forwarded);
    }
}

TEST_F(Operations_, DeviceTestOperationsAreAbsentInOtherRoomKinds)
{
    FakeCourse smallClass(2, 1);
    ServiceQZRoom room;
    room.InitQZRoom(&user, &smallClass, &roomDescriptor);
    calls.Take();
    log.Mark();
    room.SwitchToTestMode(true);
    room.StopVideoWizard();
    room.AsyncGetVideoDeviceList();
    room.SendMsg(1, "x", "y"); // every media manager has the auto-test message
    EXPECT_EQ(calls.Take(), QStringList{"SendMsg(1,x,y)"});
    EXPECT_EQ(log.Since(),
              (QStringList{"ServiceQZRoom::SwitchToTestMode|[Info] ", "ServiceQZRoom::StopVideoWizard|" + T,
                           "ServiceQZRoom::AsyncGetVideoDeviceList|" + T, "ServiceQZRoom::SendMsg|[Info] "}));
}

// A handle taken while the room had its sink: once UninitQZRoom has begun it
// reaches the absent part (the room's lines of a missing sink, the face's
// zero), also after the room object is gone, and a new InitQZRoom gives it
// the new sink.
TEST_F(Operations_, AKeptPartHandleReachesNoSinkOnceTheRoomLetItGo)
{
    FakeCourse course(1, 4);
    auto room = std::make_unique<ServiceQZRoom>();
    room->InitQZRoom(&user, &course, &roomDescriptor);
    const RoomPart<IServiceQZRoomTextCtrl> text = room->Text();
    const RoomPart<IServiceQZRoomUsersCtrl2> users = room->Users();
    const RoomPart<IServiceQZRoomHandsCtrl> hands = room->Hands();
    const RoomPart<IServiceQZRoomWBControl> board = room->Board();
    const RoomPart<IServiceQZSubClassRoomTextCtrl> subClass = room->SubClassText();
    ASSERT_TRUE(text.IsLive());
    EXPECT_EQ(users->GetCount(), 4u);
    room->UninitQZRoom();
    ASSERT_TRUE(FinishRoomEnds(20000)); // the sink is deleted by now
    calls.Take();

    // The sub-class text face has no line of a missing sink.
    const QStringList absent = {"ServiceQZRoom::SendTextMessage|(lpwsText=late,lpwsFontOption=f)",
                                "ServiceQZRoom::SendTextMessage|" + S,
                                "ServiceQZRoom::GetCount|" + E,
                                "ServiceQZRoom::GetCount|" + S,
                                "ServiceQZRoom::GetHandState|" + E,
                                "ServiceQZRoom::GetHandState|" + S,
                                "ServiceQZRoom::ChangeWBPage|" + E,
                                "ServiceQZRoom::ChangeWBPage|" + S,
                                "ServiceQZRoom::IsForbidCurUser|" + E};
    auto callAll = [&] {
        text->SendTextMessage("late", "f");
        EXPECT_EQ(users->GetCount(), 0u);
        EXPECT_EQ(hands->GetHandState(), HAND_STATE_DOWN);
        board->ChangeWBPage(1, 2);
        EXPECT_FALSE(subClass->IsForbidCurUser());
    };
    log.Mark();
    EXPECT_FALSE(text.IsLive());
    callAll();
    EXPECT_EQ(log.Since(), absent);
    EXPECT_TRUE(calls.Take().isEmpty());

    room->InitQZRoom(&user, &course, &roomDescriptor);
    calls.Take();
    EXPECT_TRUE(text.IsLive());
    text->HideUser(8, true);
    EXPECT_EQ(calls.Take(), QStringList{"HideUser(8,true)"});

    room.reset();
    ASSERT_TRUE(FinishRoomEnds(20000));
    calls.Take();
    log.Mark();
    callAll();
    EXPECT_EQ(log.Since(), absent);
    EXPECT_TRUE(calls.Take().isEmpty());
}

// Screen facts of a desktop of a given size and pixel ratio.
class FixedScreen final : public IScreenFacts
{
public:
    FixedScreen(int w, int h, float ratio) : m_w(w), m_h(h), m_ratio(ratio) {}
    QZWindowHandle DesktopWindow() override { return 0xD; }
    bool ClientSize(QZWindowHandle window, int& width, int& height) override
    {
        width = window == 0xD ? m_w : 802;
        height = window == 0xD ? m_h : 603;
        return true;
    }
    float DevicePixelRatio() override { return m_ratio; }

private:
    int m_w;
    int m_h;
    float m_ratio;
};

QString Describe(const SCaptureParam& p)
{
    return QStringLiteral("win=%1 %2,%3 %4x%5 dst=%6x%7 cursor=%8 fps=%9 share=%10")
        .arg(p.winId)
        .arg(p.x)
        .arg(p.y)
        .arg(p.w)
        .arg(p.h)
        .arg(p.dst_w)
        .arg(p.dst_h)
        .arg(p.cursor)
        .arg(p.fps)
        .arg(p.share);
}

TEST_F(Operations_, CaptureSizesComeFromTheScreenAndTheRoomKindNeverFromTheArguments)
{
    struct Case
    {
        int style;
        int w;
        int h;
        float ratio;
        const char* screen;
    };
    const Case cases[] = {
        {1, 3000, 2000, 1.25f, "win=13 0,0 1200x900 dst=1200x900 cursor=1 fps=5 share=1"},
        {1, 800, 600, 1.5f, "win=13 0,0 1440x1080 dst=1440x1080 cursor=1 fps=5 share=1"},
        {2, 1366, 768, 1.0f, "win=13 0,0 1364x768 dst=1280x720 cursor=1 fps=5 share=1"},
        {2, 1366, 766, 2.0f, "win=13 0,0 1364x764 dst=1280x720 cursor=1 fps=5 share=1"},
    };
    for (const Case& c : cases) {
        SetRoomScreenFacts(QSharedPointer<FixedScreen>::create(c.w, c.h, c.ratio));
        FakeCourse course(c.style, 50);
        ServiceQZRoom room;
        room.InitQZRoom(&user, &course, &roomDescriptor);
        room.SetCaptureSize(1, 1);
        const QString first = Describe(*screen.toStrongRef()->last);
        room.SetCaptureSize(4000, 3000);
        EXPECT_EQ(first, c.screen);
        EXPECT_EQ(Describe(*screen.toStrongRef()->last), first);
    }
    SetRoomScreenFacts(QSharedPointer<FixedScreen>::create(1366, 768, 1.0f));
    FakeCourse course(2, 51);
    ServiceQZRoom room;
    room.InitQZRoom(&user, &course, &roomDescriptor);
    room.SetWindowCaptureSize(1, 1, 0x77);
    EXPECT_EQ(Describe(*window.toStrongRef()->last),
              "win=119 0,0 800x600 dst=1280x720 cursor=1 fps=8 share=0");
    room.SetWindowCaptureSize(1, 1, 0);
    EXPECT_EQ(Describe(*window.toStrongRef()->last), "win=0 0,0 0x0 dst=1280x720 cursor=1 fps=5 share=0");
    room.SetCaptureRect(0x9, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(Describe(*courseware.toStrongRef()->last), "win=9 1,2 3x4 dst=5x6 cursor=0 fps=4 share=1");
    SetRoomScreenFacts({});
    ASSERT_TRUE(FinishRoomEnds(20000)); // the table's rooms
    calls.Take();
    log.Mark();
    ServiceQZRoom idle;
    idle.SetCaptureSize(1, 1);
    idle.SetWindowCaptureSize(1, 1, 2);
    idle.SetCaptureRect(1, 1, 1, 1, 1, 1, 1);
    idle.setCaptureRender(nullptr);
    EXPECT_EQ(log.Since(), QStringList{"ServiceQZRoom::ServiceQZRoom|[Info] "});
}

class CountingRender final : public ICaptureRender
{
public:
    void OnCaptureFrame(const QSharedPointer<SVideoFrame>& frame) override { stamps << frame->timestampMs; }
    QList<qint64> stamps;
};

TEST_F(Operations_, CaptureRenderReceivesTheScreenSharingFrames)
{
    FakeCourse course(2, 52);
    ServiceQZRoom room;
    room.InitQZRoom(&user, &course, &roomDescriptor);
    CountingRender render;
    room.setCaptureRender(&render);
    auto source = screen.toStrongRef();
    ASSERT_TRUE(source->frameCallback);
    for (qint64 t : {10, 20, 30}) {
        auto frame = QSharedPointer<SVideoFrame>::create();
        frame->timestampMs = t;
        source->frameCallback(frame);
    }
    EXPECT_EQ(render.stamps, (QList<qint64>{10, 20, 30}));
    EXPECT_EQ(room.getCaptureVideoSource(), static_cast<ICaptureExtendVideoSource*>(source.data()));
}

} // namespace
