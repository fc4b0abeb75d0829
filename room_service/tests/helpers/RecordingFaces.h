/*
 * Turns calls on the media, classroom sink and capture interfaces into lines of text in a CallLog,
 * and answers with fixed values or with members a test can set. The fakes hold the log by
 * reference, so objects that share one log leave their calls in a single order, and the log has to
 * outlive them. RecordingMedia and RecordingSink build their lines with REC, which joins the
 * method name and its arguments; RecordingCapture writes its own lines, led by a name. A test
 * reads the lines with CallLog::Take, which also empties the log, so each check sees just what
 * came since the last one.
 */
#pragma once

#include "QtPrinters.h"
#include "RoomFaces.h"

#include <QStringList>
#include <QThread>
#include <QVariant>
#include <mutex>

// What the recording fakes were asked, one "Op(arg,arg)" text per call.
class CallLog
{
public:
    void Add(const QString& call)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_calls << call;
    }
    // The swap happens under the lock, so a line added by another thread at that moment lands
    // either in this result or in the next one, and is neither lost nor given twice.
    QStringList Take()
    {
        std::lock_guard<std::mutex> g(m_lock);
        QStringList out;
        out.swap(m_calls);
        return out;
    }

private:
    std::mutex m_lock;
    QStringList m_calls;
};

// The case without arguments, so that REC() in StopVideo gives "StopVideo()".
inline QString Args()
{
    return {};
}
// Fallback for types without an overload below, mainly numbers: 42 becomes "42". The enum
// arguments are cast to int before REC, so they arrive here as plain numbers.
template <typename T> QString Arg1(const T& v)
{
    return QVariant::fromValue(v).toString();
}
// This overload and the ones after it are not templates, so they win over the fallback when the
// type fits both equally well.
inline QString Arg1(const QString& v)
{
    return v;
}
inline QString Arg1(const std::string& v)
{
    return QString::fromStdString(v);
}
// Reads each byte as one character. A null pointer gives an empty text, so
// RDC_ResetDecorations(nullptr) is logged as "RDC_ResetDecorations()", the same as for an empty
// string.
inline QString Arg1(const char* v)
{
    return QString::fromLatin1(v);
}
inline QString Arg1(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
// The fold runs from left to right, so the arguments keep their order: Args(5, true) gives
// "5,true". Texts are not quoted, so a comma inside one looks like a separator.
template <typename T, typename... R> QString Args(const T& first, const R&... rest)
{
    QString s = Arg1(first);
    ((s += "," + Arg1(rest)), ...);
    return s;
}

// Use it directly in a method body with m_log in reach; inside a lambda __func__ would be the name
// of the lambda's call operator. The class is not part of the name, so InitQZRoom on the media and
// on the sink both log "InitQZRoom()".
#define REC(...) m_log.Add(QString::fromLatin1(__func__) + "(" + Args(__VA_ARGS__) + ")")

// A media manager that records every call and answers fixed values.
class RecordingMedia : public IRoomMediaManager,
                       public IRoomMediaDevices,
                       public IRoomMediaCaptureJob,
                       public IRoomMediaAudio,
                       public IRoomMediaVideo,
                       public IRoomMediaDetectionJob,
                       public IRoomMediaDeviceTest
{
public:
    // courseStyle is what GetCourseStyle answers, and deviceTest decides whether AsTest gives this
    // object or null.
    RecordingMedia(CallLog& log, int courseStyle, bool deviceTest)
        : m_log(log), m_style(courseStyle), m_test(deviceTest)
    {
    }

    void InitQZRoom(IRoomSinkManager*) override { REC(); }
    void UninitQZRoom() override { REC(); }
    // Not logged, like the accessors from AsTest to Detection, so asking for them adds no lines to
    // what a test expects.
    int GetCourseStyle() override { return m_style; }
    EISSTATE GetLocalCameraState() override
    {
        REC();
        return IS_STATE_POOR;
    }
    // The test methods are there on every object; without the flag a caller just gets no way to
    // them through this accessor.
    IRoomMediaDeviceTest* AsTest() override { return m_test ? this : nullptr; }
    IRoomMediaDevices& Devices() override { return *this; }
    IRoomMediaCaptureJob& Capture() override { return *this; }
    IRoomMediaAudio& Audio() override { return *this; }
    IRoomMediaVideo& Video() override { return *this; }
    IRoomMediaDetectionJob& Detection() override { return *this; }

    void SetPreviewWnd(USERID uid, QZWindowHandle hWnd) override { REC(uid, hWnd); }
    // Answers the same handle for every uid, whatever SetPreviewWnd was given. Setters and getters
    // in this class are not tied together: the call is logged and the answer stays fixed.
    QZWindowHandle GetPreviewWnd(USERID uid) override
    {
        REC(uid);
        return 0xbeef;
    }
    void StartVideo(bool publish) override { REC(publish); }
    void StopVideo() override { REC(); }
    void PublishVideo(bool publish) override { REC(publish); }
    void SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe) override
    {
        REC(uid, hWnd, subscribe);
    }
    // Logs whether a list was given rather than its address, which could change from run to run.
    // The list itself is left unfilled.
    void GetVideoDeviceList(QZDeviceList* list) override { REC(list != nullptr); }
    void SetVideoDevice(DEVICEID devid) override { REC(devid); }
    DEVICEID GetVideoDevice() override
    {
        REC();
        return 77;
    }
    void ResetEncodeResolution(USERID uid, QZWindowHandle hWnd, int width, int height) override
    {
        REC(uid, hWnd, width, height);
    }
    bool IsVideoPublished() override
    {
        REC();
        return true;
    }
    bool IsVideoStreamStarted(USERID uid) override
    {
        REC(uid);
        return false;
    }
    void EnableMirrorMode(bool mirror) override { REC(mirror); }
    void RaiseDeviceDetectPage() override { REC(); }
    void ReconnectAVSDK() override { REC(); }
    EAVSDKType GetCurrentSDK() override
    {
        REC();
        return SDK_AGORA;
    }
    void SendMsg(int n, const QString& first, const QString& second) override { REC(n, first, second); }
    void EnableFaceBeauty(bool enable) override { REC(enable); }
    void SetSwitchMode(ESDKSwitchMode mode) override { REC(int(mode)); }
    void GetSDKVersion(QString& version) override
    {
        // Logged before the answer is written, so the line shows the text the caller passed in and
        // not "9.9".
        REC(version);
        version = QStringLiteral("9.9");
    }
    void updateVirtualBackground(const QString& imagePath) override { REC(imagePath); }
    void updateBeautyValue(int type, float value) override { REC(type, value); }
    void updateThirdVirtualBackground(bool enable, const QString& imagePath) override
    {
        REC(enable, imagePath);
    }
    void CloseRoomDeviceDetect() override { REC(); }

    void GetAudioDeviceList(EDeviceDirect dir, QZDeviceList* list) override
    {
        REC(int(dir), list != nullptr);
    }
    void SetAudioDevice(EDeviceDirect dir, DEVICEID devid) override { REC(int(dir), devid); }
    DEVICEID GetAudioDevice(EDeviceDirect dir) override
    {
        REC(int(dir));
        // The number needs all 64 bits: held as an unsigned 32-bit value it would shrink to
        // 0x80004005 and no longer compare equal.
        return 0xFFFFFFFF80004005ull;
    }
    void SetVolume(EDeviceDirect dir, int volume) override { REC(int(dir), volume); }
    int GetVolume(EDeviceDirect dir) override
    {
        REC(int(dir));
        return 55;
    }
    void SetMgrVolume(EDeviceDirect dir, int volume) override { REC(int(dir), volume); }
    int GetMgrVolume(EDeviceDirect dir) override
    {
        REC(int(dir));
        return 66;
    }
    // long is 32 bits on some platforms and 64 on others; the cast gives Arg1 the same type on all
    // of them.
    void SetMicEnhanceLevel(long level) override { REC(qint64(level)); }
    long GetMicEnhanceLevel() override
    {
        REC();
        return 3;
    }
    void RecordAudio(bool record, const QString& path, const QString& name) override
    {
        REC(record, path, name);
    }
    void SetKaraokeSetup(bool enable, const QString& music, bool second) override
    {
        REC(enable, music, second);
    }
    void ResetKaraoke() override { REC(); }
    void MuteUser(USERID uid, bool enable) override { REC(uid, enable); }
    void StartAudio(bool enable, bool publish) override { REC(enable, publish); }
    void PublishAudio(bool enable) override { REC(enable); }
    void ScribbleAudio(USERID uid, bool enable) override { REC(uid, enable); }
    bool IsAudioPublished() override
    {
        REC();
        return true;
    }
    bool SetQZPlayerStatus(bool playing) override
    {
        REC(playing);
        return true;
    }
    void SetEnableAiDeNoise(bool enable) override { REC(enable); }
    void SetEnableAiKrisp(bool enable) override { REC(enable); }

    void BeginSpeechGrading(const QString& info) override { REC(info); }
    void EndSpeechGrading(const QString& reason) override { REC(reason); }
    void StarPlayAudioFile(const QString& file) override { REC(file); }
    void StopPlayAudioFile() override { REC(); }
    void StarPlayAudioUrl(const QString& url) override { REC(url); }
    void StopPlayAudioUrl() override { REC(); }
    void StartRTTMonitor(quint32 interval) override { REC(interval); }
    void StopRTTMonitor() override { REC(); }

    void OpenWBStreamSender(ESnapshotReason reason) override { REC(int(reason)); }
    void CloseWBStreamSender() override { REC(); }
    EWBSenderState GetSenderState() override
    {
        REC();
        return WB_SENDER_CAPTURING;
    }
    // The frame is compared with null and never read, so a test can pass a pointer with no real
    // buffer behind it.
    void SendWBStream(IRingBuffer* frame, int size, int width, int height) override
    {
        REC(frame != nullptr, size, width, height);
    }
    void StartScreenShot(QZWindowHandle window, std::string path, int left, int top, int right,
                         int bottom) override
    {
        REC(window, path, left, top, right, bottom);
    }
    void StopScreenShot() override { REC(); }
    // The struct is spread into its four edges because Arg1 has no overload for it: a region from
    // 1,2 to 30,40 logs as "1,2,30,40".
    void UpdateScreenShotRegion(ScreenShotRegion r) override { REC(r.left, r.top, r.right, r.bottom); }
    void StartAudioDetect() override { REC(); }
    void StopAudioDetect() override { REC(); }
    void IntelliSense() override { REC(); }
    bool RDC_ResetDecorations(const char* data) override
    {
        REC(data);
        return true;
    }
    bool RDC_ClearAll() override
    {
        REC();
        return true;
    }
    // Records whether the function can be called and then drops it, so the callback never runs
    // from here.
    bool RegisterReInitDecoration(std::function<void()> callback) override
    {
        REC(bool(callback));
        return true;
    }

    // Device test.
    void SwitchToTestMode(bool on) override { REC(on); }
    void StartMicrophoneWizard(DEVICEID mic, DEVICEID speaker) override { REC(mic, speaker); }
    void StopMicrophoneWizard() override { REC(); }
    void SetMicWizardEnhanceLevel(quint32 level) override { REC(level); }
    void StartSpeakerWizard(DEVICEID speaker, const QString& soundFile) override { REC(speaker, soundFile); }
    void StopSpeakerWizard() override { REC(); }
    void StartCameraPreview(DEVICEID camera, QZWindowHandle hWnd) override { REC(camera, hWnd); }
    void StopCameraPreview() override { REC(); }
    void StartAudioWizard(DEVICEID mic, DEVICEID speaker) override { REC(mic, speaker); }
    void StopAudioWizard() override { REC(); }
    void StartVideoWizard(DEVICEID camera, QZWindowHandle hWnd) override { REC(camera, hWnd); }
    void StopVideoWizard() override { REC(); }
    // Writes just the first element of each array, and only if the array is there and has room.
    // With a firstLength of 3, first[0] becomes 11 and the other two keep what the caller put in
    // them. The arrays are checked separately, so a null first does not stop second from being
    // filled.
    void GetRTTStatics(qint32* first, quint32 firstLength, qint32* second, quint32 secondLength) override
    {
        REC(firstLength, secondLength);
        if (first != nullptr && firstLength > 0) {
            first[0] = 11;
        }
        if (second != nullptr && secondLength > 0) {
            second[0] = 22;
        }
    }
    void SetAutoTest(bool on) override { REC(on); }
    void SetAutoTestLang(const QString& lang) override { REC(lang); }
    void AsyncGetAudioDeviceList(EDeviceDirect side) override { REC(int(side)); }
    void AsyncGetVideoDeviceList() override { REC(); }

    // Classroom sink.
    void SetSVCSDKList(QVector<EAVSDKType>& list) override
    {
        REC();
        list = sdkList;
    }
    // Hands out the address of a member, so what a test writes to mic is seen through the pointer.
    // The pointer holds only as long as this object; the same goes for the speaker state.
    MediaVolumeState* GetMicVolumeState() override { return &mic; }
    MediaVolumeState* GetSpeakerVolumeState() override { return &speaker; }
    void QuitQZRoom() override { REC(); }
    void UpdateAudioDetectConfig() override { REC(); }
    // The engines are joined with a slash so that the list stays one argument between the commas:
    // engines 1 and 2 become "1/2". The count from the notice is logged beside it, so a count that
    // differs from the list can be seen.
    void OnAVSDKListChangeNotify(const QZSDKListChangeNotify_New& notice) override
    {
        QStringList engines;
        for (int8_t e : notice.vec_sdk_) {
            engines << QString::number(e);
        }
        // Stored before the line is logged, so a test that has waited for the line can read the
        // thread that delivered it.
        noticeThread = QThread::currentThread();
        REC(qint64(notice.cid_), qint64(notice.source_uid_), int(notice.sdk_num_), engines.join('/'));
    }
    void OnGetAVQualityReportInterval(const GetClassAVQuaReportInterval_S2C& reply) override
    {
        REC(reply.intervalSec);
    }

    QVector<EAVSDKType> sdkList{SDK_STRELL8, SDK_AGORA};
    MediaVolumeState mic;
    MediaVolumeState speaker;
    // Atomic because the delivering thread may not be the one that reads it. It is null until the
    // first notice, and a later notice replaces it.
    std::atomic<QThread*> noticeThread{nullptr};

protected:
    CallLog& m_log;

private:
    int m_style;
    bool m_test;
};

// A classroom sink that records every call and answers fixed values.
class RecordingSink : public IRoomSinkManager,
                      public IServiceQZRoomUsersCtrl2,
                      public IServiceQZRoomHandsCtrl,
                      public IServiceQZRoomWBControl
{
public:
    explicit RecordingSink(CallLog& log) : m_log(log) {}

    // One object plays all the services, so a call logs the same line whichever accessor it came
    // through.
    IServiceQZRoomUsersCtrl2& Users() override { return *this; }
    IServiceQZRoomHandsCtrl& Hands() override { return *this; }
    IServiceQZRoomTextCtrl& Text() override { return *this; }
    IServiceQZSubClassRoomTextCtrl& SubClassText() override { return *this; }
    IServiceQZRoomWBControl& Board() override { return *this; }

    // What CheckSentTextRight answers; a test sets it before the call. It has no lock of its own.
    quint32 textRight = 0;

    void InitQZRoom(IRoomMediaManager*) override { REC(); }
    void UninitQZRoom() override { REC(); }
    void EnterQZRoom() override { REC(); }
    void LeaveQZRoom() override { REC(); }
    void ResponseSwitchAVSDK(EAVSDKType engine) override { REC(int(engine)); }
    void RequestSwitchAVSDK(EAVSDKType engine) override { REC(int(engine)); }
    void SetHandState(EHandState state, USERID uid) override { REC(int(state), uid); }
    EHandState GetHandState() override
    {
        REC();
        return HAND_STATE_ON_MIC;
    }
    void ChangeWBPage(quint32 page, quint32 total) override { REC(page, total); }
    void ChangeWBScrollPos(EWBScrollType type, quint32 current, quint32 min, quint32 max,
                           quint32 page) override
    {
        REC(int(type), current, min, max, page);
    }
    quint32 GetCount() override
    {
        REC();
        return 4;
    }
    // Answers true but leaves the shared pointer as it was, as FindUser does too. A caller that
    // passed in an empty pointer still has an empty one afterwards.
    bool GetUser(quint32 position, QSharedPointer<IQZRemoteUser>&) override
    {
        REC(position);
        return true;
    }
    bool FindUser(USERID uid, QSharedPointer<IQZRemoteUser>&) override
    {
        REC(uid);
        return true;
    }
    // The list getters log the request and do not touch the list.
    void GetAllUsers(QSharedPointer<IQZRemoteUserList>&) override { REC(); }
    void GetHandupUserList(QSharedPointer<IQZRemoteUserList>&) override { REC(); }
    void GetOnMicUserList(QSharedPointer<IQZRemoteUserList>&) override { REC(); }
    void KickUserLogOut(qint64 uid) override { REC(uid); }
    void OnOnlineStateChanged(EOnlineState state) override { REC(int(state)); }
    quint32 SendTextMessage(QString text, QString fontOption) override
    {
        REC(text, fontOption);
        return 1;
    }
    void SendTextMessage2(QString text, QString fontOption) override { REC(text, fontOption); }
    void EnableSendText(USERID uid, bool enable) override { REC(uid, enable); }
    // The four forbid queries all answer true, so only the logged name tells which of them was
    // asked.
    bool IsForbidAllUser() override
    {
        REC();
        return true;
    }
    void HideUser(USERID uid, bool hide) override { REC(uid, hide); }
    quint32 CheckSentTextRight() override
    {
        REC();
        return textRight;
    }
    void EnableSendImage(USERID uid, bool enable) override { REC(uid, enable); }
    bool IsForbidCurUser() override
    {
        REC();
        return true;
    }
    bool IsRoomForbidAllUser() override
    {
        REC();
        return true;
    }
    bool IsSubClassRoomForbidAllUser() override
    {
        REC();
        return true;
    }

protected:
    CallLog& m_log;
};

// A capture source that records its calls and keeps its last parameters.
class RecordingCapture : public ICaptureSource, public ICaptureExtendVideoSource
{
public:
    // The name leads every line, so sources that share a log can be told apart: "screen.Start"
    // against "window.Start". REC would leave it out, which is why the methods here call Add
    // themselves.
    RecordingCapture(CallLog& log, QString name) : m_log(log), m_name(std::move(name)) {}

    void SetMediaManager(IRoomMediaManager* media) override
    {
        // Logs a word in place of the address, so the expected text is the same in every run.
        m_log.Add(m_name + ".SetMediaManager(" + (media ? "media" : "null") + ")");
    }
    void setCaptureParam(QSharedPointer<SCaptureParam> param) override
    {
        // Shares the caller's object instead of copying it, so a later change to the parameters
        // shows through last as well. The log line says only that the call came, so the values
        // have to be checked here.
        last = param;
        m_log.Add(m_name + ".setCaptureParam");
    }
    void Start() override { m_log.Add(m_name + ".Start"); }
    void Stop() override { m_log.Add(m_name + ".Stop"); }
    void SetFrameCallback(std::function<void(QSharedPointer<SVideoFrame>)> callback) override
    {
        // Kept so that a test can call it with a frame and act as the source; nothing in this
        // class does so. A later call replaces the earlier function.
        frameCallback = std::move(callback);
        m_log.Add(m_name + ".SetFrameCallback");
    }
    ICaptureExtendVideoSource* VideoSource() override { return this; }
    // An empty pointer and no log line, so polling for frames does not fill the log.
    QSharedPointer<SVideoFrame> getVideoFrame() override { return {}; }

    QSharedPointer<SCaptureParam> last;
    std::function<void(QSharedPointer<SVideoFrame>)> frameCallback;

private:
    CallLog& m_log;
    QString m_name;
};
