// The device detection page's observer: what the user does on the page
// (device choice, volume sliders, test sound, camera preview, mirrors)
// reaches the AV room here. Each operation moves to the media thread with
// copies of its arguments, except the Krisp choice (two switch changes on
// the caller's thread).
#include "MediaAudio.h"
#include "MediaDevices.h"
#include "MediaJobParts.h"
#include "MediaRoomFaces.h"
#include "log/LogManager.h"

using DevInfoInterface::MediaDevInfo;
using DevInfoInterface::MediaDevType;

void MediaDevices::OnChangeMediaDev(const MediaDevInfo& info)
{
    const MediaDevInfo copy = info;
    if (m_thread.Reposted("OnChangeMediaDev", [this, copy] { OnChangeMediaDev(copy); })) {
        return;
    }
    auto page = RoomSetting();
    if (!m_engine.AVRoom() || !page) {
        return;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom());
    const bool inRoom = m_engine.InAVRoom();
    QZ_LOG_FN(QStringLiteral("MediaManager::OnChangeMediaDev"), LogLevel::Plain,
              QStringLiteral("type:%1,b_in_room_:%2").arg(int(info.type)).arg(inRoom ? 1 : 0));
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
        auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom());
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

void MediaDevices::OnMicSystemVolume(const int& volume)
{
    const int value = volume;
    if (m_thread.Reposted("OnMicSystemVolume", [this, value] { OnMicSystemVolume(value); })) {
        return;
    }
    m_audio.SetMgrVolume(EDD_Input, value);
    m_audio.PrepareAudioDevice(EDD_Input, value, true);
}

void MediaDevices::OnAutoModifyMicSystem(const bool& on)
{
    const bool value = on;
    m_thread.Reposted("OnAutoModifyMicSystem", [this, value] { OnAutoModifyMicSystem(value); });
}

void MediaDevices::OnSpeakerSystemVolume(const int& volume)
{
    const int value = volume;
    if (m_thread.Reposted("OnSpeakerSystemVolume", [this, value] { OnSpeakerSystemVolume(value); })) {
        return;
    }
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom())) {
        audio->SetSystemSpeakerVolume(std::uint32_t(value));
    }
}

void MediaDevices::StartPlayoutTestSpeaker(const char* path)
{
    // The page's buffer may be gone by the time the task runs.
    const QString text = path != nullptr ? QString::fromLocal8Bit(path) : QString();
    const QByteArray bytes = text.toLocal8Bit();
    if (m_thread.Reposted("StartPlayoutTestSpeaker",
                          [this, bytes] { StartPlayoutTestSpeaker(bytes.constData()); })) {
        return;
    }
    m_audio.StarPlayAudioUrl(text);
}

void MediaDevices::StartTestCameraPreview(const quint64& cameraId, const quint64& userId,
                                          const quint64& window)
{
    const quint64 camera = cameraId;
    const quint64 user = userId;
    const quint64 wnd = window;
    if (m_thread.Reposted("StartTestCameraPreview",
                          [this, camera, user, wnd] { StartTestCameraPreview(camera, user, wnd); })) {
        return;
    }
    if (!InAVRoomWithEngine()) {
        return;
    }
    auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom());
    if (!video) {
        return;
    }
    video->SetVideoPreviewWnd(user, AVRT::AVWindow(wnd));
    if (auto test = RoomFace<AVRT::IAVRoomTest>(m_engine.AVRoom())) {
        const com::HRESULT hr = test->StartTestCameraPreview(camera, AVRT::AVWindow(wnd));
        if (auto page = RoomSetting()) {
            page->OnCameraOpenRes(hr == 0);
        }
    }
}

void MediaDevices::ChangeCameraForTestPreview(const MediaDevInfo& info, const quint64& userId,
                                              const quint64& window)
{
    const MediaDevInfo copy = info;
    const quint64 user = userId;
    const quint64 wnd = window;
    if (m_thread.Reposted("ChangeCameraForTestPreview",
                          [this, copy, user, wnd] { ChangeCameraForTestPreview(copy, user, wnd); })) {
        return;
    }
    if (!InAVRoomWithEngine()) {
        return;
    }
    SetVideoDevice(info.devid);
    auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom());
    auto test = RoomFace<AVRT::IAVRoomTest>(m_engine.AVRoom());
    if (!video || !test) {
        return;
    }
    video->SetVideoPreviewWnd(user, AVRT::AVWindow(wnd));
    const com::HRESULT hr = test->StartTestCameraPreview(info.devhid, AVRT::AVWindow(wnd));
    if (auto page = RoomSetting()) {
        page->OnCameraOpenRes(hr == 0);
    }
}

void MediaDevices::StopTestCameraPreview(const int& unused)
{
    const int value = unused;
    if (m_thread.Reposted("StopTestCameraPreview", [this, value] { StopTestCameraPreview(value); })) {
        return;
    }
    if (!InAVRoomWithEngine()) {
        return;
    }
    if (auto test = RoomFace<AVRT::IAVRoomTest>(m_engine.AVRoom())) {
        test->StopTestCameraPreview();
    }
}

void MediaDevices::OnCameraHorMirror(const quint64& userId, const bool& mirror)
{
    const quint64 user = userId;
    const bool on = mirror;
    if (m_thread.Reposted("OnCameraHorMirror", [this, user, on] { OnCameraHorMirror(user, on); })) {
        return;
    }
    if (!InAVRoomWithEngine()) {
        return;
    }
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom())) {
        video->OnCameraHorMirror(user, on);
    }
}

void MediaDevices::OnCameraVerMirror(const quint64& userId, const bool& mirror)
{
    const quint64 user = userId;
    const bool on = mirror;
    if (m_thread.Reposted("OnCameraVerMirror", [this, user, on] { OnCameraVerMirror(user, on); })) {
        return;
    }
    if (!InAVRoomWithEngine()) {
        return;
    }
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom())) {
        video->OnCameraVerMirror(user, on);
    }
}

void MediaDevices::OnUpdateLocalMediaDev(const MediaDevType& type)
{
    if (!InAVRoomWithEngine()) {
        return;
    }
    // A hot-plug report comes on the GUI thread, which must not wait for a
    // busy media thread: the list is read there and reaches the page when
    // ready.
    const MediaDevType kind = type;
    if (m_thread.Reposted("OnUpdateLocalMediaDev", [this, kind] { OnUpdateLocalMediaDev(kind); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::OnUpdateLocalMediaDev"), LogLevel::Plain,
              QStringLiteral("MediaDevType type:%1").arg(int(type)));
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

void MediaDevices::OnRefreshLocalCameraList()
{
    if (!InAVRoomWithEngine()) {
        return;
    }
    if (m_thread.Reposted("OnRefreshLocalCameraList", [this] { OnRefreshLocalCameraList(); })) {
        return;
    }
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom())) {
        video->OnRefreshLocalCameraList();
    }
}

void MediaDevices::OnRestoreLocalVideo(const quint64& cameraId)
{
    if (!InAVRoomWithEngine()) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::OnRestoreLocalVideo"), LogLevel::Info, QString());
    const quint64 camera = cameraId;
    const auto restore = [this, camera] {
        if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom())) {
            video->OnRestoreLocalVideo(camera);
        }
    };
    if (!m_thread.Reposted("OnRestoreLocalVideo", restore)) {
        restore();
    }
}

void MediaDevices::OnKrispDeviceSelected()
{
    m_audio.SetEnableAiKrisp(false);
    m_audio.SetEnableAiDeNoise(false);
}
