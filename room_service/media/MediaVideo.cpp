/*
 * Drives the own camera and the members' pictures through the AV room's interfaces, which are
 * asked for anew at each call. The camera and subscription operations first move themselves to the
 * media thread; the do... methods, StopVideoPrivate and SubscribePending run on whatever thread
 * calls them. A subscription that finds no room or engine waits in the pending list until
 * SubscribePending makes it. Windows and wanted pictures share one lock, the pending list has its
 * own, and the engine's reports of members and streams share a third; no two of them are held
 * together. The input and decoration calls go through the host object on the caller's thread.
 */
#include "MediaVideo.h"

#include "AVRTHostObject.h"
#include "MediaDevices.h"
#include "MediaJobParts.h"
#include "MediaRoomFaces.h"
#include "QZRoomInputAVData.h"
#include "log/LogManager.h"
#include "records/CourseRole.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace {

QString Hex(quint64 value)
{
    return QString::number(value, 16);
}

} // namespace

MediaVideo::MediaVideo(const MediaVideoParts& parts)
    : m_engine(parts.engine), m_thread(parts.thread), m_host(parts.host), m_ownUid(parts.ownUid),
      m_devices(parts.devices)
{
}

void MediaVideo::SetPreviewWnd(USERID uid, QZWindowHandle hWnd)
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    const auto it = m_previewWindows.find(uid);
    if (it != m_previewWindows.end()) {
        // A zero handle removes the binding and is never stored, so an entry in the map means a
        // real window. Zero for a member without an entry changes nothing.
        if (hWnd != 0) {
            it->second = hWnd;
        } else {
            m_previewWindows.erase(it);
        }
    } else if (hWnd != 0) {
        m_previewWindows.emplace(uid, hWnd);
    }
}

QZWindowHandle MediaVideo::GetPreviewWnd(USERID uid)
{
    std::lock_guard<std::mutex> guard(m_previewLock);
    const auto it = m_previewWindows.find(uid);
    return it == m_previewWindows.end() ? QZWindowHandle() : it->second;
}

void MediaVideo::PublishVideo(bool publish)
{
    // Off the media thread this queues the same call and returns true, and the caller leaves; when
    // the queued call runs on the media thread it returns false and the work below is done. The
    // other operations start the same way.
    if (m_thread.Reposted("PublishVideo", [this, publish] { PublishVideo(publish); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::PublishVideo"), LogLevel::Plain,
              QStringLiteral("(bPublishVideo:%1)").arg(publish ? 1 : 0));
    // Kept even when there is no room to publish in, because doStartVideo reads it to decide
    // whether to publish.
    m_publishVideoWanted.store(publish);
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom())) {
        video->PublishVideo(publish ? 1 : 0);
    }
}

void MediaVideo::SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe)
{
    if (m_thread.Reposted("SubscribeVideo",
                          [this, uid, hWnd, subscribe] { SubscribeVideo(uid, hWnd, subscribe); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SubscribeVideo"), LogLevel::Plain,
              QStringLiteral("(%1, hWndPreview:0x%2, bSubscribe:%3)")
                  .arg(uid)
                  .arg(Hex(hWnd))
                  .arg(subscribe ? 1 : 0));
    // Called before the lock below is taken: SetPreviewWnd locks m_previewLock itself, and a
    // std::mutex can't be locked twice by one thread.
    SetPreviewWnd(uid, hWnd);
    {
        std::lock_guard<std::mutex> guard(m_previewLock);
        // A picture counts as wanted only with a window to show it in; subscribing with a zero
        // handle takes the member out of the set that WantedPictures reports.
        if (subscribe && hWnd != 0) {
            m_subscribedVideo.insert(uid);
        } else {
            m_subscribedVideo.erase(uid);
        }
    }
    const EAVSDKType engine = m_engine.EngineValid() ? m_engine.GetCurrentSDK() : SDK_NONE;
    auto videoEx = RoomFace<AVRT::IAVRoomVideoCtrlEx>(m_engine.AVRoom());
    if (videoEx && engine != SDK_NONE) {
        QZ_LOG_FN(QStringLiteral("MediaManager::SubscribeVideo"), LogLevel::Info,
                  QStringLiteral("[QZRoomLC]MediaVideo::SubscribeVideo Sucess begin"));
        // The window is set before the stream is asked for, so the first frames already have a
        // place to go.
        videoEx->SetVideoStreamPreviewWnd(uid, uid, hWnd);
        videoEx->SubscribeVideoStream(uid, subscribe ? 1 : 0);
        QZ_LOG_FN(QStringLiteral("MediaManager::SubscribeVideo"), LogLevel::Info,
                  QStringLiteral("[QZRoomLC]MediaVideo::SubscribeVideo Sucess end"));
        return;
    }
    // No room or engine can take the request now. The list holds one entry per member and the last
    // call wins: subscribing twice keeps the second window, and an unsubscribe cancels the waiting
    // entry, so nothing is asked for later.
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

bool MediaVideo::SubscribePending()
{
    auto videoEx = RoomFace<AVRT::IAVRoomVideoCtrlEx>(m_engine.AVRoom());
    // Without a room the list is left as it is, and a later call can still make these
    // subscriptions.
    if (!videoEx) {
        return true;
    }
    // The switch thread and the media thread (SubscribeVideo) both use the
    // pending list: take it whole under its lock.
    std::map<quint64, QZWindowHandle> pending;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        // The swap empties the list in one step, so each entry is made once, and the engine is
        // called without the lock held. A SubscribeVideo arriving meanwhile isn't blocked and adds
        // to the new list.
        pending.swap(m_pendingSubscriptions);
    }
    for (const auto& entry : pending) {
        // The window bound now is used, not the one stored with the request, since SetPreviewWnd
        // may have changed it while the request waited.
        const QZWindowHandle window = GetPreviewWnd(entry.first);
        QZ_LOG_FN(QStringLiteral("MediaManager::DelaySubscribe"), LogLevel::Plain,
                  QStringLiteral("DelaySubscribe(%1, hWndPreview:0x%2, bSubscribe:TRUE)")
                      .arg(entry.first)
                      .arg(Hex(window)));
        videoEx->SetVideoStreamPreviewWnd(entry.first, entry.first, window);
        videoEx->SubscribeVideoStream(entry.first, 1);
    }
    return true;
}

void MediaVideo::ResetEncodeResolution(USERID uid, QZWindowHandle hWnd, int width, int height)
{
    if (m_thread.Reposted("ResetEncodeResolution", [this, uid, hWnd, width, height] {
            ResetEncodeResolution(uid, hWnd, width, height);
        })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::ResetEncodeResolution"), LogLevel::Info, QString());
    if (auto encode = RoomFace<AVRT::IAVRoomVideoEncodeCtrl>(m_engine.AVRoom())) {
        encode->ResetEncodeResolution(width, height);
    }
}

void MediaVideo::StartVideo(bool publish)
{
    if (m_thread.Reposted("StartVideo", [this, publish] { StartVideo(publish); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StartVideo"), LogLevel::Info, QString());
    m_videoState.store(0);
    // Has to be stored before doStartVideo, which publishes only if this is set.
    m_publishVideoWanted.store(publish);
    doStartVideo();
}

bool MediaVideo::doStartVideo()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::doStartVideo"), LogLevel::Info, QString());
    if (!m_engine.EngineValid()) {
        return false;
    }
    com::HRESULT hr = 0;
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom())) {
        const QZWindowHandle window = GetPreviewWnd(m_ownUid);
        // The own preview is bound before the camera starts; with no window bound the camera still
        // starts, just without this call.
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
        if (!m_devices.RoomSetting() || m_devices.RoomDeviceDetectSkipped()) {
            QZ_LOG_FN(QStringLiteral("MediaManager::doStartVideo"), LogLevel::Info,
                      QStringLiteral("no device page shown: the camera is restored here"));
            video->OnRestoreLocalVideo(m_devices.CameraInUse());
        }
    }
    return hr >= 0;
}

void MediaVideo::StopVideo()
{
    if (m_thread.Reposted("StopVideo", [this] { StopVideo(); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StopVideo"), LogLevel::Info, QString());
    doStopVideo();
}

bool MediaVideo::doStopVideo()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::doStopVideo"), LogLevel::Info, QString());
    // Only the state changes here. m_publishVideoWanted is left alone, so a later direct
    // doStartVideo publishes again if that was the last wish.
    m_videoState.store(1);
    auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom());
    if (!video) {
        return false;
    }
    video->StopVideo();
    video->PublishVideo(0);
    return true;
}

// Unlike doStopVideo this leaves m_videoState untouched, so GetVideoState goes on giving the state
// from before the call. The result is that of stopping the camera, not of ending the publishing.
bool MediaVideo::StopVideoPrivate()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::StopVideoPrivate"), LogLevel::Info,
              QStringLiteral("StopVideoPrivate execute"));
    if (!m_engine.EngineValid()) {
        return false;
    }
    // Starts as a failure, so a valid engine without a room gives false.
    com::HRESULT hr = com::E_FAIL;
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom())) {
        hr = video->StopVideo();
        video->PublishVideo(0);
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StopVideoPrivate"), LogLevel::Info,
              QStringLiteral("StopVideoPrivate execute finish"));
    return hr >= 0;
}

// Decides from the course's style, and for some styles its subtype or room type, together with the
// user's role, whether the camera starts by itself. A missing course or user gives false.
bool MediaVideo::ShouldAutoStartVideo(const IQZCourse* course, const IQZUser* user)
{
    if (course == nullptr || user == nullptr) {
        return false;
    }
    const int style = int(course->GetCourseStyle());
    // Checked before the role, so in this style the camera starts even for an anonymous user.
    if (style == 9999) {
        return true;
    }
    const int role = CourseRoleOf(course, user);
    if (role == roles::kAnonymous) {
        return false;
    }
    switch (style) {
    // Here the role doesn't decide: only the two users whose uids the course itself names as
    // student and teacher qualify.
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
            // The exclusion belongs to the student half only; an administrator who also counts as
            // a teaching role would still pass through the first half.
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
        // Tests a single bit of the room type: 2 and 3 pass, 1 and 4 don't. A teaching role is
        // needed as well.
        return roles::IsTeachingRole(role) && (int(course->GetRoomType()) & 2) != 0;
    }
}

void MediaVideo::EnableMirrorMode(bool mirror)
{
    if (m_thread.Reposted("EnableMirrorMode", [this, mirror] { EnableMirrorMode(mirror); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::EnableMirrorMode"), LogLevel::Info, QString());
    if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom())) {
        video->EnableMirrorMode(mirror);
    }
}

// ---------------------------------------------------------------- streams

bool MediaVideo::IsVideoStreamStarted(USERID uid)
{
    std::lock_guard<std::mutex> guard(m_videoStreamsLock);
    return m_videoStreams.count(uid) != 0;
}

std::map<quint64, QZWindowHandle> MediaVideo::PreviewWindows()
{
    // The copy is made under the lock, so the caller can walk through it while windows are bound
    // and removed.
    std::lock_guard<std::mutex> guard(m_previewLock);
    return m_previewWindows;
}

// Gives the members that are both subscribed and bound to a window, without the own uid. With 1, 2
// and 3 subscribed, windows for 2 and 3, and 3 as the own uid, the result is 2 alone. Both
// collections are read under one lock, so they match each other.
std::map<quint64, QZWindowHandle> MediaVideo::WantedPictures(quint64 ownUid)
{
    std::map<quint64, QZWindowHandle> wanted;
    std::lock_guard<std::mutex> guard(m_previewLock);
    for (quint64 uid : m_subscribedVideo) {
        const auto it = m_previewWindows.find(uid);
        if (uid != ownUid && it != m_previewWindows.end() && it->second != 0) {
            wanted.emplace(uid, it->second);
        }
    }
    return wanted;
}

bool MediaVideo::InRoomWithoutVideo(quint64 uid)
{
    // Both sets are read under one lock, so no report can come between the two checks. A member
    // not reported in the room gives false, which here means unknown, not sending.
    std::lock_guard<std::mutex> guard(m_videoStreamsLock);
    return m_roomEndpoints.count(uid) != 0 && m_videoStreams.count(uid) == 0;
}

void MediaVideo::RecordStream(quint64 endpointId, int streamType, bool started)
{
    // Other stream types are ignored, so a member who sends only sound still counts as being
    // without video.
    if (streamType != AVRT::AVStreamVideo) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_videoStreamsLock);
    if (started) {
        // Being a set, it takes repeated start reports as one, and a single stop report removes
        // the member.
        m_videoStreams.insert(endpointId);
    } else {
        m_videoStreams.erase(endpointId);
    }
}

void MediaVideo::NoteCameraStream(quint64 endpointId, int streamType, int state)
{
    bool hasWindow = false;
    {
        // The lock is held just for the lookup; the state is an atomic and is stored after its
        // release.
        std::lock_guard<std::mutex> guard(m_previewLock);
        hasWindow = m_previewWindows.count(endpointId) != 0;
    }
    // Reports that come before the own window is bound are passed over, so CameraStreamState keeps
    // its earlier value, 100 at first.
    if (endpointId == m_ownUid && hasWindow && streamType == AVRT::AVStreamVideo) {
        m_cameraStreamState.store(state);
    }
}

void MediaVideo::OnEndpointEnterRoom(quint64 id)
{
    std::lock_guard<std::mutex> guard(m_videoStreamsLock);
    m_roomEndpoints.insert(id);
}

void MediaVideo::OnEndpointLeaveRoom(quint64 id)
{
    std::lock_guard<std::mutex> guard(m_videoStreamsLock);
    // The stream goes with the member, so one who leaves without a stop report isn't still taken
    // for sending.
    m_videoStreams.erase(id);
    m_roomEndpoints.erase(id);
}

void MediaVideo::ClearStreams()
{
    std::lock_guard<std::mutex> guard(m_videoStreamsLock);
    m_videoStreams.clear();
    m_roomEndpoints.clear();
}

// ---------------------------------------------------------------- local video input

void MediaVideo::EnableFaceBeauty(bool enable)
{
    // Without a host or its input service the call has no effect, and the setting isn't kept here
    // for later; the three methods below behave the same.
    if (auto input =
            m_host.Host() ? m_host.Host()->InputService() : com::ComPtr<IServiceQZRoomInputAVData>()) {
        input->EnableFaceBeauty(enable);
    }
}

void MediaVideo::updateVirtualBackground(const QString& imagePath)
{
    if (auto input =
            m_host.Host() ? m_host.Host()->InputService() : com::ComPtr<IServiceQZRoomInputAVData>()) {
        // toStdString gives the path as UTF-8.
        input->UpdateVirtualBackground(imagePath.toStdString());
    }
}

void MediaVideo::updateBeautyValue(int type, float value)
{
    if (auto input =
            m_host.Host() ? m_host.Host()->InputService() : com::ComPtr<IServiceQZRoomInputAVData>()) {
        input->updateBeautyValue(type, value);
    }
}

void MediaVideo::updateThirdVirtualBackground(bool enable, const QString& imagePath)
{
    if (auto input =
            m_host.Host() ? m_host.Host()->InputService() : com::ComPtr<IServiceQZRoomInputAVData>()) {
        input->updateThirdVirtualBackground(enable, imagePath);
    }
}

namespace {

// Gives an empty pointer when there is no host or it refuses the interface, so callers need only
// one check.
com::ComPtr<IDecorateRuntimeProxy> DecorationsOf(CAVRTHostObject* host)
{
    IDecorateRuntimeProxy* proxy = nullptr;
    if (host == nullptr || com::Failed(host->QueryInputObject(com::IidOf<IDecorateRuntimeProxy>(),
                                                              reinterpret_cast<void**>(&proxy)))) {
        return {};
    }
    // The query hands over a reference that is already counted, as COM does; Adopt takes it over,
    // and the returned pointer releases it.
    return com::ComPtr<IDecorateRuntimeProxy>::Adopt(proxy);
}

} // namespace

bool MediaVideo::RDC_ResetDecorations(const char* text)
{
    auto proxy = DecorationsOf(m_host.Host());
    // False covers both a missing proxy and a failed reset; the caller can't tell them apart.
    return proxy && com::Succeeded(proxy->ResetDecorations(text));
}

bool MediaVideo::RDC_ClearAll()
{
    auto proxy = DecorationsOf(m_host.Host());
    return proxy && com::Succeeded(proxy->ClearAll());
}

bool MediaVideo::RegisterReInitDecoration(std::function<void()> callback)
{
    auto proxy = DecorationsOf(m_host.Host());
    // The proxy is tested first, so the callback is moved from only when there is a proxy to
    // receive it.
    return proxy && com::Succeeded(proxy->SetDecorationRuntimeCallback(std::move(callback)));
}
