// The device detection page's observer: what the user does on the page
// (device choice, volume sliders, test sound, camera preview, mirrors)
// reaches the AV room here. Each operation moves to the media thread with
// copies of its arguments, except the Krisp choice (two switch changes on
// the caller's thread).
#include "MediaManager.h"
#include "MediaRoomFaces.h"

using DevInfoInterface::MediaDevInfo;
using DevInfoInterface::MediaDevType;

void MediaManager::OnChangeMediaDev(const MediaDevInfo& info)
{
    const MediaDevInfo copy = info;
    if (Reposted("OnChangeMediaDev", [this, copy] { OnChangeMediaDev(copy); })) {
        return;
    }
    auto page = RoomSetting();
    if (!AVRoom() || !page) {
        return;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(AVRoom());
    const bool inRoom = m_inAVRoom.load();
    Line("OnChangeMediaDev", QStringLiteral("type:%1,b_in_room_:%2").arg(int(info.type)).arg(inRoom ? 1 : 0));
    if (!inRoom) {
        return;
    }
    switch (info.type) {
    case DevInfoInterface::MDT_Mic: {
        SetAudioDevice(EDD_Input, info.devid);
        if (audio) {
            audio->ChangeMicDevice(info.devhid);
            std::uint32_t volume = 0;
            audio->GetVolume(AVRT::AVDeviceMic, &volume);
            page->SetVolume(DevInfoInterface::MDT_Mic, int(volume));
        }
        break;
    }
    case DevInfoInterface::MDT_Speaker: {
        SetAudioDevice(EDD_Output, info.devid);
        if (audio) {
            audio->ChangeSpeakerDevice(info.devhid);
            std::uint32_t volume = 0;
            audio->GetSystemSpeakerVolume(&volume);
            page->SetVolume(DevInfoInterface::MDT_Speaker, int(volume));
        }
        break;
    }
    case DevInfoInterface::MDT_Camera: {
        auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom());
        SetVideoDevice(info.devid);
        if (video) {
            video->ChangeCameraDevice(info.devhid);
        }
        break;
    }
    case DevInfoInterface::MDT_None:
        break;
    }
}

void MediaManager::OnMicSystemVolume(const int& volume)
{
    const int value = volume;
    if (Reposted("OnMicSystemVolume", [this, value] { OnMicSystemVolume(value); })) {
        return;
    }
    SetMgrVolume(EDD_Input, value);
    PrepareAudioDevice(EDD_Input, value, true);
}

void MediaManager::OnAutoModifyMicSystem(const bool& on)
{
    const bool value = on;
    Reposted("OnAutoModifyMicSystem", [this, value] { OnAutoModifyMicSystem(value); });
}

void MediaManager::OnSpeakerSystemVolume(const int& volume)
{
    const int value = volume;
    if (Reposted("OnSpeakerSystemVolume", [this, value] { OnSpeakerSystemVolume(value); })) {
        return;
    }
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(AVRoom())) {
        audio->SetSystemSpeakerVolume(std::uint32_t(value));
    }
}

void MediaManager::StartPlayoutTestSpeaker(const char* path)
{
    // The page's buffer may be gone by the time the task runs.
    const QString text = path != nullptr ? QString::fromLocal8Bit(path) : QString();
    const QByteArray bytes = text.toLocal8Bit();
    if (Reposted("StartPlayoutTestSpeaker", [this, bytes] { StartPlayoutTestSpeaker(bytes.constData()); })) {
        return;
    }
    StarPlayAudioUrl(text);
}

void MediaManager::StartTestCameraPreview(const quint64& cameraId, const quint64& userId,
                                          const quint64& window)
{
    const quint64 camera = cameraId;
    const quint64 user = userId;
    const quint64 wnd = window;
    if (Reposted("StartTestCameraPreview",
                 [this, camera, user, wnd] { StartTestCameraPreview(camera, user, wnd); })) {
        return;
    }
    if (!InAVRoomWithEngine()) {
        return;
    }
    auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom());
    if (!video) {
        return;
    }
    video->SetVideoPreviewWnd(user, AVRT::AVWindow(wnd));
    if (auto test = RoomFace<AVRT::IAVRoomTest>(AVRoom())) {
        const com::HRESULT hr = test->StartTestCameraPreview(camera, AVRT::AVWindow(wnd));
        if (auto page = RoomSetting()) {
            page->OnCameraOpenRes(hr == 0);
        }
    }
}

void MediaManager::ChangeCameraForTestPreview(const MediaDevInfo& info, const quint64& userId,
                                              const quint64& window)
{
    const MediaDevInfo copy = info;
    const quint64 user = userId;
    const quint64 wnd = window;
    if (Reposted("ChangeCameraForTestPreview",
                 [this, copy, user, wnd] { ChangeCameraForTestPreview(copy, user, wnd); })) {
        return;
    }
    if (!InAVRoomWithEngine()) {
        return;
    }
    SetVideoDevice(info.devid);
    auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom());
    auto test = RoomFace<AVRT::IAVRoomTest>(AVRoom());
    if (!video || !test) {
        return;
    }
    video->SetVideoPreviewWnd(user, AVRT::AVWindow(wnd));
    const com::HRESULT hr = test->StartTestCameraPreview(info.devhid, AVRT::AVWindow(wnd));
    if (auto page = RoomSetting()) {
        page->OnCameraOpenRes(hr == 0);
    }
}

void MediaManager::StopTestCameraPreview(const int& unused)
{
    const int value = unused;
    if (Reposted("StopTestCameraPreview", [this, value] { StopTestCameraPreview(value); })) {
        return;
    }
    if (!InAVRoomWithEngine()) {
        return;
    }
    if (auto test = RoomFace<AVRT::IAVRoomTest>(AVRoom())) {
        test->StopTestCameraPreview();
    }
}

void MediaManager::OnCameraHorMirror(const quint64& userId, const bool& mirror)
{
    const quint64 user = userId;
    const bool on = mirror;
    if (Reposted("OnCameraHorMirror", [this, user, on] { OnCameraHorMirror(user, on); })) {
        return;
    }
    if (!InAVRoomWithEngine()) {
        return;
    }
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom())) {
        video->OnCameraHorMirror(user, on);
    }
}

void MediaManager::OnCameraVerMirror(const quint64& userId, const bool& mirror)
{
    const quint64 user = userId;
    const bool on = mirror;
    if (Reposted("OnCameraVerMirror", [this, user, on] { OnCameraVerMirror(user, on); })) {
        return;
    }
    if (!InAVRoomWithEngine()) {
        return;
    }
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom())) {
        video->OnCameraVerMirror(user, on);
    }
}

void MediaManager::OnUpdateLocalMediaDev(const MediaDevType& type)
{
    if (!InAVRoomWithEngine()) {
        return;
    }
    // A hot-plug report comes on the GUI thread, which must not wait for a
    // busy media thread: the list is read there and reaches the page when
    // ready.
    const MediaDevType kind = type;
    if (Reposted("OnUpdateLocalMediaDev", [this, kind] { OnUpdateLocalMediaDev(kind); })) {
        return;
    }
    Line("OnUpdateLocalMediaDev", QStringLiteral("MediaDevType type:%1").arg(int(type)));
    // Only the refreshed stored list and the page's update matter.
    QZDeviceList dropped;
    std::lock_guard<std::mutex> guard(m_deviceLock);
    switch (type) {
    case DevInfoInterface::MDT_Mic:
        ReadAudioDeviceList(EDD_Input, &dropped);
        break;
    case DevInfoInterface::MDT_Speaker:
        ReadAudioDeviceList(EDD_Output, &dropped);
        break;
    case DevInfoInterface::MDT_Camera:
        ReadVideoDeviceList(&dropped);
        break;
    case DevInfoInterface::MDT_None:
        break;
    }
}

void MediaManager::OnRefreshLocalCameraList()
{
    if (!InAVRoomWithEngine()) {
        return;
    }
    if (Reposted("OnRefreshLocalCameraList", [this] { OnRefreshLocalCameraList(); })) {
        return;
    }
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom())) {
        video->OnRefreshLocalCameraList();
    }
}

void MediaManager::OnRestoreLocalVideo(const quint64& cameraId)
{
    if (!InAVRoomWithEngine()) {
        return;
    }
    Info("OnRestoreLocalVideo", QString());
    const quint64 camera = cameraId;
    const auto restore = [this, camera] {
        if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom())) {
            video->OnRestoreLocalVideo(camera);
        }
    };
    if (!Reposted("OnRestoreLocalVideo", restore)) {
        restore();
    }
}

void MediaManager::OnKrispDeviceSelected()
{
    SetEnableAiKrisp(false);
    SetEnableAiDeNoise(false);
}
