// The video side of the media manager: the local camera, its publishing,
// remote users' preview windows and subscriptions, encoder resolution.
#include "MediaManager.h"
#include "MediaRoomFaces.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace {

// Gives the digits alone, so 255 becomes "ff"; the log texts add the 0x themselves.
QString Hex(quint64 value)
{
    return QString::number(value, 16);
}

} // namespace

// Keeps the rule that the map never holds a zero handle: zero removes the user's entry, or does
// nothing when there is none. GetPreviewWnd can therefore use zero for "no window". The lock is
// needed because several threads use the map.
void MediaManager::SetPreviewWnd(USERID uid, QZWindowHandle hWnd)
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    const auto it = m_previewWindows.find(uid);
    if (it != m_previewWindows.end()) {
        if (hWnd != 0) {
            it->second = hWnd;
        } else {
            m_previewWindows.erase(it);
        }
    } else if (hWnd != 0) {
        m_previewWindows.emplace(uid, hWnd);
    }
}

QZWindowHandle MediaManager::GetPreviewWnd(USERID uid)
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    const auto it = m_previewWindows.find(uid);
    return it == m_previewWindows.end() ? QZWindowHandle() : it->second;
}

void MediaManager::PublishVideo(bool publish)
{
    if (Reposted("PublishVideo", [this, publish] { PublishVideo(publish); })) {
        return;
    }
    Line("PublishVideo", QStringLiteral("(bPublishVideo:%1)").arg(publish ? 1 : 0));
    // The wish is stored before the room is looked up, so a request made without a room is kept
    // and doStartVideo publishes later.
    m_publishVideoWanted.store(publish);
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom())) {
        video->PublishVideo(publish ? 1 : 0);
    }
}

// Records the window and the subscription first, then either passes them to the room or, when the
// room or engine isn't ready, leaves them for DelaySubscribe.
void MediaManager::SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe)
{
    if (Reposted("SubscribeVideo", [this, uid, hWnd, subscribe] { SubscribeVideo(uid, hWnd, subscribe); })) {
        return;
    }
    Line("SubscribeVideo", QStringLiteral("(%1, hWndPreview:0x%2, bSubscribe:%3)")
                               .arg(uid)
                               .arg(Hex(hWnd))
                               .arg(subscribe ? 1 : 0));
    // SetPreviewWnd takes m_previewLock itself. The mutex is not recursive, so this call has to
    // stay outside the locked block below.
    SetPreviewWnd(uid, hWnd);
    {
        std::lock_guard<std::mutex> guard(m_previewLock);
        // A subscription without a window doesn't count: subscribing with handle 0 removes the
        // user from the set, just like unsubscribing.
        if (subscribe && hWnd != 0) {
            m_subscribedVideo.insert(uid);
        } else {
            m_subscribedVideo.erase(uid);
        }
    }
    const EAVSDKType engine = m_sdkManager->IsSDKValid() ? m_sdkManager->GetCurrentSDK() : SDK_NONE;
    auto videoEx = RoomFace<AVRT::IAVRoomVideoCtrlEx>(AVRoom());
    if (videoEx && engine != SDK_NONE) {
        Info("SubscribeVideo", QStringLiteral("[QZRoomLC]MediaManager::SubscribeVideo Sucess begin"));
        // The window is set before the stream is subscribed, so the first picture already has a
        // place to go.
        videoEx->SetVideoStreamPreviewWnd(uid, uid, hWnd);
        videoEx->SubscribeVideoStream(uid, subscribe ? 1 : 0);
        Info("SubscribeVideo", QStringLiteral("[QZRoomLC]MediaManager::SubscribeVideo Sucess end"));
        return;
    }
    // One entry per user, and the last request wins. Subscribing user 7 with window A and then B
    // leaves B; unsubscribing before the room is ready removes the entry, so nothing is sent for
    // 7.
    std::lock_guard<std::mutex> guard(m_pendingLock);
    const auto it = m_pendingSubscriptions.find(uid);
    if (it != m_pendingSubscriptions.end()) {
        if (subscribe) {
            it->second = hWnd;
        } else {
            m_pendingSubscriptions.erase(it);
        }
    } else if (subscribe) {
        m_pendingSubscriptions.emplace(uid, hWnd);
    }
}

bool MediaManager::DelaySubscribe()
{
    auto videoEx = RoomFace<AVRT::IAVRoomVideoCtrlEx>(AVRoom());
    // Without the room interface the pending list stays whole for a later call.
    if (!videoEx) {
        return true;
    }
    // The switch thread and the media thread (SubscribeVideo) both use the
    // pending list: take it whole under its lock.
    std::map<quint64, QZWindowHandle> pending;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        pending.swap(m_pendingSubscriptions);
    }
    for (const auto& entry : pending) {
        // The window is read again from the preview map, not taken from the pending entry, so a
        // change made since the request is honoured. The loop runs without m_pendingLock, so
        // SubscribeVideo isn't held up by the room calls.
        const QZWindowHandle window = GetPreviewWnd(entry.first);
        Line("DelaySubscribe", QStringLiteral("DelaySubscribe(%1, hWndPreview:0x%2, bSubscribe:TRUE)")
                                   .arg(entry.first)
                                   .arg(Hex(window)));
        videoEx->SetVideoStreamPreviewWnd(entry.first, entry.first, window);
        videoEx->SubscribeVideoStream(entry.first, 1);
    }
    return true;
}

void MediaManager::ResetEncodeResolution(USERID uid, QZWindowHandle hWnd, int width, int height)
{
    if (Reposted("ResetEncodeResolution",
                 [this, uid, hWnd, width, height] { ResetEncodeResolution(uid, hWnd, width, height); })) {
        return;
    }
    Info("ResetEncodeResolution");
    if (auto encode = RoomFace<AVRT::IAVRoomVideoEncodeCtrl>(AVRoom())) {
        encode->ResetEncodeResolution(width, height);
    }
}

void MediaManager::StartVideo(bool publish)
{
    if (Reposted("StartVideo", [this, publish] { StartVideo(publish); })) {
        return;
    }
    Info("StartVideo");
    // State and wish are stored before the start is tried, so they stand even if no engine is
    // ready yet and the start can be made up for on entering the room.
    m_videoState.store(0);
    m_publishVideoWanted.store(publish);
    doStartVideo();
}

bool MediaManager::doStartVideo()
{
    Info("doStartVideo");
    if (!m_sdkManager->IsSDKValid()) {
        return false;
    }
    com::HRESULT hr = 0;
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom())) {
        // The own preview window is given to the room before the camera starts. Without one the
        // camera still starts, only with no window set.
        const QZWindowHandle window = GetPreviewWnd(m_ownUid);
        if (window != 0) {
            video->SetVideoPreviewWnd(m_ownUid, window);
        }
        hr = video->StartVideo();
        if (m_publishVideoWanted.load()) {
            hr = video->PublishVideo(1);
        }
        // The engine defers a one-to-one class's first camera start until the
        // device page has restored the saved camera; without a page, or with
        // one that is not shown by itself, nothing would ever complete it and
        // the own tile would get no preview.
        if (!m_devices->RoomSetting() || m_devices->RoomDeviceDetectSkipped()) {
            Info("doStartVideo", QStringLiteral("no device page shown: the camera is restored here"));
            video->OnRestoreLocalVideo(m_devices->CameraInUse());
        }
    }
    return hr >= 0;
}

void MediaManager::StopVideo()
{
    if (Reposted("StopVideo", [this] { StopVideo(); })) {
        return;
    }
    Info("StopVideo");
    doStopVideo();
}

bool MediaManager::doStopVideo()
{
    Info("doStopVideo");
    // Stored before the room is looked up, so a stop without a room still keeps the camera from
    // starting on entry.
    m_videoState.store(1);
    auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom());
    if (!video) {
        return false;
    }
    video->StopVideo();
    video->PublishVideo(0);
    return true;
}

// Unlike doStopVideo, leaves m_videoState alone: the camera stops now, but the user's choice
// stays, so a state of 0 still asks for a start at the next entry.
bool MediaManager::StopVideoPrivate()
{
    Info("StopVideoPrivate", QStringLiteral("StopVideoPrivate execute"));
    if (!m_sdkManager->IsSDKValid()) {
        return false;
    }
    // Starts as a failure, so a room without video control is not reported as stopped.
    com::HRESULT hr = com::E_FAIL;
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom())) {
        hr = video->StopVideo();
        video->PublishVideo(0);
    }
    Info("StopVideoPrivate", QStringLiteral("StopVideoPrivate execute finish"));
    return hr >= 0;
}

bool MediaManager::ShouldAutoStartVideo(const IQZCourse* course, const IQZUser* user)
{
    if (course == nullptr || user == nullptr) {
        return false;
    }
    const int style = int(course->GetCourseStyle());
    // Decided before the role is looked up, so in the device-test room even an anonymous user's
    // camera starts.
    if (style == 9999) {
        return true;
    }
    const int role = GetCourseRoleCode(course, user);
    if (role == roles::kAnonymous) {
        return false;
    }
    switch (style) {
    // Compares user ids, not roles: only the student and the teacher named in the course start,
    // and anyone else who joins does not.
    case 0: {
        const quint64 uid = user->GetUID();
        return uid == quint64(course->GetInt64Value(COURSE_KEY_STUDENT_UID)) ||
               uid == quint64(course->GetInt64Value(COURSE_KEY_TEACHER_UID));
    }
    case 2:
        return roles::IsTeachingRole(role) || roles::IsStudentRole(role);
    case 9:
    case 16: {
        const int sub = int(course->GetSubCourseType());
        if (sub == 5) {
            // An administrator is kept out here even if IsStudentRole accepts that role.
            return roles::IsTeachingRole(role) ||
                   (roles::IsStudentRole(role) && role != roles::kAdministrator);
        }
        if (sub == 6 || sub == 8) {
            return roles::IsTeachingRole(role);
        }
        return false;
    }
    case 26:
    case 126:
        return roles::IsTeachingRole(role);
    default:
        // Tests the bit of value 2 in the room type: types 2, 3 and 6 let a teaching role start,
        // types 1 and 4 don't.
        return roles::IsTeachingRole(role) && (int(course->GetRoomType()) & 2) != 0;
    }
}

void MediaManager::EnableMirrorMode(bool mirror)
{
    if (Reposted("EnableMirrorMode", [this, mirror] { EnableMirrorMode(mirror); })) {
        return;
    }
    Info("EnableMirrorMode");
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom())) {
        video->EnableMirrorMode(mirror);
    }
}
