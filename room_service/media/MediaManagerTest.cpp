/*
 * Runs the device tests of the test room. A wizard call first moves to the media thread, then
 * passes three gates: Ready (engine and room exist), TestFace (the room offers the test interface)
 * and, for a start, Pick (a device is found). A closed gate writes a log line and ends the call,
 * and the caller gets no error back. Device lists are answered through MediaBus instead of a
 * return value. The hooks at the end put the room into test mode on entry and replace the normal
 * audio and video stop with stopping the tests.
 */
#include "MediaManagerTest.h"

#include "MediaBus.h"
#include "MediaRoomFaces.h"
#include "com/WideString.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"

namespace {

// The converted strings are temporaries that live until the end of the statement, so their
// pointers are valid only during SetValue. config must not be null.
void SetKey(AVRT::IAVRoomConfig* config, const QString& key, const QString& value)
{
    config->SetValue(WideText(key).c_str(), WideText(value).c_str());
}

} // namespace

MediaManagerTest::MediaManagerTest(const IQZUser* user, const IQZCourse* course, QObject* parent)
    : MediaManager(user, course, parent)
{
}

// Both forms require the SDK manager, a current engine and an AV room, in that order; they differ
// only in what is logged. Combined writes message whichever of the three is missing, so its line
// doesn't tell them apart. Separate has its own text for the manager and the room and keeps
// message for the missing engine.
bool MediaManagerTest::Ready(const char* op, Checks form, const char* message) const
{
    const QString text = QLatin1String(message);
    if (form == Checks::Combined) {
        // The order matters: the engine is asked for only once a manager is known to exist. The
        // cast is there because this method is const.
        if (!HasSDKManager() || const_cast<MediaManagerTest*>(this)->GetCurrentSDK() == SDK_NONE ||
            !AVRoom()) {
            QZ_LOG_FN(QStringLiteral("MediaManagerTest::") + QLatin1String(op), LogLevel::Info, text);
            return false;
        }
        return true;
    }
    if (!HasSDKManager()) {
        QZ_LOG_FN(QStringLiteral("MediaManagerTest::") + QLatin1String(op), LogLevel::Info,
                  QStringLiteral("p_sdk_manager_ null"));
        return false;
    }
    if (const_cast<MediaManagerTest*>(this)->GetCurrentSDK() == SDK_NONE) {
        QZ_LOG_FN(QStringLiteral("MediaManagerTest::") + QLatin1String(op), LogLevel::Info, text);
        return false;
    }
    if (!AVRoom()) {
        QZ_LOG_FN(QStringLiteral("MediaManagerTest::") + QLatin1String(op), LogLevel::Info,
                  QStringLiteral("m_spAVRoom null"));
        return false;
    }
    return true;
}

// Fetches the room again instead of reusing the one Ready saw, so callers test the result even
// after Ready returned true. The returned pointer holds its own reference while the caller works
// with it. The body stands in this source file, so the template can be instantiated only here.
template <class Face> com::ComPtr<Face> MediaManagerTest::TestFace(const char* op) const
{
    com::ComPtr<Face> face = RoomFace<Face>(AVRoom());
    if (!face) {
        QZ_LOG_FN(QStringLiteral("MediaManagerTest::") + QLatin1String(op), LogLevel::Info,
                  QStringLiteral("spTestRoom null"));
    }
    return face;
}

bool MediaManagerTest::Pick(const char* op, int engineKind, DEVICEID id, QSharedPointer<IQZDevice>* out,
                            const char* missing)
{
    const QZDeviceList list = Devices().StoredList(engineKind);
    // The default device is looked up only when the id is not in the list. A test asked for with
    // the id of a device since removed therefore starts on the default one instead of failing.
    // Callers use out only after a true result.
    if (MediaDevices::FindDevice(list, id, out) || MediaDevices::GetDefaultDevice(list, out)) {
        return true;
    }
    QZ_LOG_FN(QStringLiteral("MediaManagerTest::") + QLatin1String(op), LogLevel::Info,
              QLatin1String(missing));
    return false;
}

bool MediaManagerTest::VolumeStepApplies() const
{
    // Tells whether the wizards must also prepare the device volumes. The course type is compared
    // as a whole value, not as a bit: 0x8000 rules the step out, 0x8001 would not. A missing
    // course doesn't rule it out, so no course with SDK_AGORA gives true.
    const EAVSDKType engine = SwitchedSDK();
    return (m_course == nullptr || m_course->GetCourseTypeEx() != 0x8000) &&
           (engine == SDK_STRELL8 || engine == SDK_AGORA);
}

QString MediaManagerTest::AutoTestLang() const
{
    // The copy is made under the lock because SetAutoTestLang may run on another thread, and a
    // QString object can't be read while it is being assigned.
    std::lock_guard guard(m_langLock);
    return m_autoTestLang;
}

void MediaManagerTest::SetAutoTestLang(const QString& lang)
{
    std::lock_guard guard(m_langLock);
    m_autoTestLang = lang;
}

// Shared by SwitchToTestMode and ApplyRoomConfig, so the room gets the same three keys whichever
// way it enters test mode. Both callers check m_autoTest and pass a config that is not null.
void MediaManagerTest::SetAutoTestKeys(AVRT::IAVRoomConfig* config) const
{
    SetKey(config, QStringLiteral("AutoTest"), QStringLiteral("1"));
    SetKey(config, QStringLiteral("ittest.lang"), AutoTestLang());
    SetKey(config, QStringLiteral("ittest.version"), QStringLiteral("1.0"));
}

// ---------------------------------------------------------------- wizards

#define TASK(name, ...)                                                                                      \
    if (Thread().Reposted(name, [=] { __VA_ARGS__; })) {                                                     \
        return;                                                                                              \
    }                                                                                                        \
    QZ_LOG_FN(QStringLiteral("MediaManagerTest::") + QLatin1String(name), LogLevel::Info, QString())

void MediaManagerTest::StartMicrophoneWizard(DEVICEID mic, DEVICEID speaker)
{
    // TASK has to come first: on another thread it posts a call of this same method and returns.
    // The lambda copies the arguments, so they outlive the caller. On the media thread it falls
    // through to the log line, so each request is logged once.
    TASK("StartMicrophoneWizard", StartMicrophoneWizard(mic, speaker));
    const char* op = "StartMicrophoneWizard";
    if (!Ready(op, Checks::Combined, "p_sdk_manager_ null")) {
        return;
    }
    auto test = TestFace<AVRT::IAVRoomTest>(op);
    if (!test) {
        return;
    }
    QSharedPointer<IQZDevice> micDevice;
    QSharedPointer<IQZDevice> speakerDevice;
    // Both devices are found before anything is changed, so a missing speaker leaves the
    // microphone as it was.
    if (!Pick(op, AVRT::AVDeviceMic, mic, &micDevice, "spQZMicDev null")) {
        return;
    }
    if (!Pick(op, AVRT::AVDeviceSpeaker, speaker, &speakerDevice, "spQZSpeakerDev null")) {
        return;
    }
    // The stored levels are applied before the test starts, while StartAudioWizard applies them
    // after its start. The last argument for the microphone differs too: false here, true there.
    if (VolumeStepApplies()) {
        Audio().PrepareAudioDevice(EDD_Input, GetMicVolumeState()->level.load(), false);
        Audio().PrepareAudioDevice(EDD_Output, GetSpeakerVolumeState()->level.load(), true);
    }
    test->StartMicrophoneWizard(micDevice->GetDevHid(), speakerDevice->GetDevHid());
}

void MediaManagerTest::StopMicrophoneWizard()
{
    TASK("StopMicrophoneWizard", StopMicrophoneWizard());
    if (!Ready("StopMicrophoneWizard", Checks::Combined, "p_sdk_manager_ null")) {
        return;
    }
    if (auto test = TestFace<AVRT::IAVRoomTest>("StopMicrophoneWizard")) {
        test->StopMicrophoneWizard();
    }
}

void MediaManagerTest::SetMicWizardEnhanceLevel(quint32 level)
{
    TASK("SetMicWizardEnhanceLevel", SetMicWizardEnhanceLevel(level));
    if (!Ready("SetMicWizardEnhanceLevel", Checks::Combined, "p_sdk_manager_ null")) {
        return;
    }
    if (auto test = TestFace<AVRT::IAVRoomTest>("SetMicWizardEnhanceLevel")) {
        const com::HRESULT hr = test->SetMicEnhanceLevel(level);
        // The HRESULT is logged as a signed decimal, so a failure shows as a negative number:
        // 0x80004005 appears as -2147467259.
        QZ_LOG_FN(QStringLiteral("MediaManagerTest::SetMicWizardEnhanceLevel"), LogLevel::Plain,
                  QStringLiteral("HRESULT hr%1").arg(qint32(hr)));
    }
}

void MediaManagerTest::StartSpeakerWizard(DEVICEID speaker, const QString& soundFile)
{
    TASK("StartSpeakerWizard", StartSpeakerWizard(speaker, soundFile));
    const char* op = "StartSpeakerWizard";
    if (!Ready(op, Checks::Combined, "p_sdk_manager_ null")) {
        return;
    }
    auto test = TestFace<AVRT::IAVRoomTest>(op);
    if (!test) {
        return;
    }
    QSharedPointer<IQZDevice> device;
    if (!Pick(op, AVRT::AVDeviceSpeaker, speaker, &device, "spQZSpeakerDev null")) {
        return;
    }
    if (VolumeStepApplies()) {
        // Only the output side is prepared, as this test plays a sound and uses no microphone.
        Audio().PrepareAudioDevice(EDD_Output, GetSpeakerVolumeState()->level.load(), true);
    }
    // The converted file name is a temporary that is gone after this statement, so its pointer is
    // good only for the length of the call.
    const com::HRESULT hr = test->StartSpeakerWizard(device->GetDevHid(), WideText(soundFile).c_str());
    QZ_LOG_FN(QStringLiteral("MediaManagerTest::") + QLatin1String(op), LogLevel::Plain,
              QStringLiteral("HRESULT hr%1").arg(qint32(hr)));
}

void MediaManagerTest::StopSpeakerWizard()
{
    TASK("StopSpeakerWizard", StopSpeakerWizard());
    if (!Ready("StopSpeakerWizard", Checks::Combined, "p_sdk_manager_ null")) {
        return;
    }
    if (auto test = TestFace<AVRT::IAVRoomTest>("StopSpeakerWizard")) {
        test->StopSpeakerWizard();
    }
}

void MediaManagerTest::StartCameraPreview(DEVICEID camera, QZWindowHandle hWnd)
{
    TASK("StartCameraPreview", StartCameraPreview(camera, hWnd));
    const char* op = "StartCameraPreview";
    if (!Ready(op, Checks::Combined, "p_sdk_manager_ null")) {
        return;
    }
    auto test = TestFace<AVRT::IAVRoomTest>(op);
    if (!test) {
        return;
    }
    QSharedPointer<IQZDevice> device;
    if (!Pick(op, AVRT::AVDeviceCamera, camera, &device, "spQZCamerDev null")) {
        return;
    }
    // The handle is only converted to the engine's window type; a zero handle is passed on like
    // any other.
    test->StartCameraPreview(device->GetDevHid(), AVRT::AVWindow(hWnd));
}

void MediaManagerTest::StopCameraPreview()
{
    TASK("StopCameraPreview", StopCameraPreview());
    // The Separate form gives a missing manager or room its own log line. No device is needed to
    // stop, so there is no Pick.
    if (!Ready("StopCameraPreview", Checks::Separate, "p_sdk_manager_ GetCurrentSDK SK_NONE")) {
        return;
    }
    if (auto test = TestFace<AVRT::IAVRoomTest>("StopCameraPreview")) {
        test->StopCameraPreview();
    }
}

void MediaManagerTest::StartAudioWizard(DEVICEID mic, DEVICEID speaker)
{
    TASK("StartAudioWizard", StartAudioWizard(mic, speaker));
    const char* op = "StartAudioWizard";
    if (!Ready(op, Checks::Separate, "p_sdk_manager_ GetCurrentSDK() == SDK_NONE")) {
        return;
    }
    // This wizard needs IAVRoomTestEx, where the microphone and speaker wizards use IAVRoomTest. A
    // room that offers only the latter ends the call here.
    auto test = TestFace<AVRT::IAVRoomTestEx>(op);
    if (!test) {
        return;
    }
    QSharedPointer<IQZDevice> micDevice;
    QSharedPointer<IQZDevice> speakerDevice;
    if (!Pick(op, AVRT::AVDeviceMic, mic, &micDevice, "spQZMicDev null")) {
        return;
    }
    if (!Pick(op, AVRT::AVDeviceSpeaker, speaker, &speakerDevice, "LOG_INFO_0 null")) {
        return;
    }
    test->StartAudioWizard(micDevice->GetDevHid(), speakerDevice->GetDevHid());
    // Runs once the wizard has been started and covers both directions, since this test uses the
    // microphone and the speaker together.
    if (VolumeStepApplies()) {
        Audio().PrepareAudioDevice(EDD_Input, GetMicVolumeState()->level.load(), true);
        Audio().PrepareAudioDevice(EDD_Output, GetSpeakerVolumeState()->level.load(), true);
    }
}

void MediaManagerTest::StopAudioWizard()
{
    TASK("StopAudioWizard", StopAudioWizard());
    if (!Ready("StopAudioWizard", Checks::Separate, "p_sdk_manager_ GetCurrentSDK() == SDK_NONE")) {
        return;
    }
    if (auto test = TestFace<AVRT::IAVRoomTestEx>("StopAudioWizard")) {
        test->StopAudioWizard();
    }
}

void MediaManagerTest::StartVideoWizard(DEVICEID camera, QZWindowHandle hWnd)
{
    TASK("StartVideoWizard", StartVideoWizard(camera, hWnd));
    const char* op = "StartVideoWizard";
    if (!Ready(op, Checks::Combined, "m_spAVRoom null")) {
        return;
    }
    // Started and stopped through IAVRoomTestEx, while the camera preview uses IAVRoomTest. A test
    // begun here is therefore ended by StopVideoWizard, not by StopCameraPreview.
    auto test = TestFace<AVRT::IAVRoomTestEx>(op);
    if (!test) {
        return;
    }
    QSharedPointer<IQZDevice> device;
    if (!Pick(op, AVRT::AVDeviceCamera, camera, &device, "spQZCamerDev null")) {
        return;
    }
    const com::HRESULT hr = test->StartVideoWizard(device->GetDevHid(), AVRT::AVWindow(hWnd));
    QZ_LOG_FN(QStringLiteral("MediaManagerTest::") + QLatin1String(op), LogLevel::Plain,
              QStringLiteral("HRESULT hr%1").arg(qint32(hr)));
}

void MediaManagerTest::StopVideoWizard()
{
    TASK("StopVideoWizard", StopVideoWizard());
    if (!Ready("StopVideoWizard", Checks::Combined, "p_sdk_manager_ null")) {
        return;
    }
    if (auto test = TestFace<AVRT::IAVRoomTestEx>("StopVideoWizard")) {
        test->StopVideoWizard();
    }
}

void MediaManagerTest::GetRTTStatics(qint32* first, quint32 firstLength, qint32* second, quint32 secondLength)
{
    // Not reposted, because the caller's buffers must be filled before the method returns; a
    // posted job would write to them later. When a check fails the buffers stay untouched, so the
    // caller should set them beforehand.
    if (!Ready("GetRTTStatics", Checks::Combined, "p_sdk_manager_ null")) {
        return;
    }
    if (auto test = TestFace<AVRT::IAVRoomTestEx>("GetRTTStatics")) {
        test->GetRTTStatics(first, firstLength, second, secondLength);
    }
}

// ---------------------------------------------------------------- mode and messages

void MediaManagerTest::SwitchToTestMode(bool on)
{
    if (Thread().Reposted("SwitchToTestMode", [this, on] { SwitchToTestMode(on); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManagerTest::SwitchToTestMode"), LogLevel::Plain,
              QStringLiteral("(bTestMode=%1").arg(on ? 1 : 0));
    // A repeated request for the current mode does nothing, so the volumes, the preview and the
    // bus message below belong to real changes only.
    if (on == m_testMode.load()) {
        return;
    }
    // Recorded only once applied: a request made before the engine was
    // ready is not lost.
    const com::ComPtr<AVRT::IAVRoom> room = AVRoom();
    if (!HasSDKManager() || GetCurrentSDK() == SDK_NONE || !room) {
        return;
    }
    m_testMode.store(on);
    // The auto-test keys are set before the mode changes, so they are in place when the room
    // switches.
    if (on && m_autoTest.load()) {
        if (auto config = RoomFace<AVRT::IAVRoomConfig>(room)) {
            SetAutoTestKeys(config.Get());
        }
    }
    room->SwitchRoomMode(AVRT::EAVRoomMode(on ? 1 : 0));
    const EAVSDKType engine = SwitchedSDK();
    // Leaving test mode puts the normal state back for these two engines: the volumes are written
    // again with their own current values, then the preview window and the devices follow.
    if (!on && (engine == SDK_STRELL8 || engine == SDK_AGORA)) {
        Audio().SetVolume(EDD_Input, Audio().GetVolume(EDD_Input));
        Audio().SetVolume(EDD_Output, Audio().GetVolume(EDD_Output));
        if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom())) {
            // Without a user the id is 0. GetPreviewWnd gives 0 for an id with no window, and the
            // preview is then left alone.
            const quint64 own = m_user != nullptr ? m_user->GetUID() : 0;
            const QZWindowHandle window = Video().GetPreviewWnd(own);
            if (window != 0) {
                video->SetVideoPreviewWnd(own, AVRT::AVWindow(window));
            }
        }
        Devices().InitDevice();
    }
    // Sent last, so listeners hear of the change after the room has switched and the normal state
    // is back. The early returns above send nothing.
    MediaBus::RoomModeChanged(on ? ROOM_TYPE_DEVICE_TEST : ROOM_TYPE_NORMAL);
}

// The device-check page asks on the interface thread: the list is read on
// the media thread and reaches the page through the bus when it is ready.
void MediaManagerTest::AsyncGetAudioDeviceList(EDeviceDirect side)
{
    if (Thread().Reposted("AsyncGetAudioDeviceList", [this, side] { AsyncGetAudioDeviceList(side); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManagerTest::AsyncGetAudioDeviceList"), LogLevel::Info,
              QStringLiteral("1"));
    // Asks for an engine but not for a room. Without an engine nothing goes out on the bus, so the
    // page gets no list, not even an empty one.
    if (!HasSDKManager() || GetCurrentSDK() == SDK_NONE) {
        QZ_LOG_FN(QStringLiteral("MediaManagerTest::AsyncGetAudioDeviceList"), LogLevel::Info,
                  QStringLiteral("p_sdk_manager_->IsSDKValid()"));
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManagerTest::AsyncGetAudioDeviceList"), LogLevel::Info,
              QStringLiteral("2"));
    QZDeviceList list;
    Devices().GetAudioDeviceList(side, &list);
    QZ_LOG_FN(QStringLiteral("MediaManagerTest::AsyncGetAudioDeviceList"), LogLevel::Info,
              QStringLiteral("3"));
    // The side travels with the list, so a listener can tell a microphone answer from a speaker
    // answer.
    MediaBus::AudioDeviceList(side, list);
}

void MediaManagerTest::AsyncGetVideoDeviceList()
{
    if (Thread().Reposted("AsyncGetVideoDeviceList", [this] { AsyncGetVideoDeviceList(); })) {
        return;
    }
    if (!HasSDKManager() || GetCurrentSDK() == SDK_NONE) {
        QZ_LOG_FN(QStringLiteral("MediaManagerTest::AsyncGetVideoDeviceList"), LogLevel::Info,
                  QStringLiteral("p_sdk_manager_->IsSDKValid()"));
        return;
    }
    // Filled on the media thread and handed over through the bus, like the audio list; the caller
    // has long returned by then.
    QZDeviceList list;
    Devices().GetVideoDeviceList(&list);
    MediaBus::VideoDeviceList(list);
}

// ---------------------------------------------------------------- hooks

void MediaManagerTest::ApplyRoomConfig()
{
    const com::ComPtr<AVRT::IAVRoom> room = AVRoom();
    auto config = RoomFace<AVRT::IAVRoomConfig>(room);
    if (config) {
        // The keys go in before the mode switch and before the base class applies its own
        // settings. The base step runs even when there is no room or no config interface.
        SetKey(config.Get(), QStringLiteral("TestRoom"), QStringLiteral("1"));
        if (m_autoTest.load()) {
            SetAutoTestKeys(config.Get());
        }
    }
    if (room) {
        room->SwitchRoomMode(AVRT::EAVRoomMode(1));
    }
    MediaManager::ApplyRoomConfig();
}

void MediaManagerTest::AfterEnterAVRoom()
{
    // StartVideo stores 0 and doStopVideo stores 1, so -1 means that neither has decided yet and
    // the course and role rule is asked. With 0 the camera starts; with 1 it stays off, so a stop
    // made before entry is respected.
    const int state = Video().GetVideoState();
    // The locked pointers are temporaries that last until the end of this statement, which keeps
    // course and user valid during the call.
    const bool start = state == -1
                           ? MediaVideo::ShouldAutoStartVideo(m_course.Lock().get(), m_user.Lock().get())
                           : state == 0;
    if (start) {
        // Calls doStartVideo and not StartVideo, which would overwrite the stored state and the
        // wish to publish.
        Video().doStartVideo();
    }
    MediaManager::AfterEnterAVRoom();
}

bool MediaManagerTest::StopAudioPrivate()
{
    QZ_LOG_FN(QStringLiteral("MediaManagerTest::StopAudioPrivate"), LogLevel::Info, QString());
    if (!HasSDKManager() || GetCurrentSDK() == SDK_NONE) {
        QZ_LOG_FN(QStringLiteral("MediaManagerTest::StopAudioPrivate"), LogLevel::Info,
                  QStringLiteral("p_sdk_manager_->IsSDKValid()"));
        return false;
    }
    auto test = RoomFace<AVRT::IAVRoomTest>(AVRoom());
    if (!test) {
        return false;
    }
    // Both tests are stopped without asking which one is running. The result is that of the
    // speaker stop alone.
    test->StopMicrophoneWizard();
    return com::Succeeded(test->StopSpeakerWizard());
}

bool MediaManagerTest::StopVideoPrivate()
{
    QZ_LOG_FN(QStringLiteral("MediaManagerTest::StopVideoPrivate"), LogLevel::Info, QString());
    if (!HasSDKManager() || GetCurrentSDK() == SDK_NONE) {
        return false;
    }
    auto test = RoomFace<AVRT::IAVRoomTest>(AVRoom());
    // Ends only the test preview and leaves the stored video state as it is. A room without the
    // test interface counts as a failure.
    return test && com::Succeeded(test->StopCameraPreview());
}
