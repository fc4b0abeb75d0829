/*
 * Carries the rooms' requests to the tile's bar and window, and keeps the part of the state that
 * must outlast them. Setters for the microphone, zoom and star states store the value in the
 * manager before they look for the bar, so it is remembered even while there is none.
 * UpdateToolBarVisible brings engine readiness, presence and window visibility together to decide
 * whether the bar shows. Getters answer with an empty rectangle, an empty string, null or a
 * default when their widget is absent.
 */
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/MediaManager.h"
#include "room_ui/MediaToolBarBase.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/VideoWindow.h"

// The manager's forwarding faces: what the rooms ask of the tile's tool bar
// and video window, each a no-op without that object.

// ------------------------------------------------------------ tool bar faces

void MediaManager::SetMicButtonVisible(bool visible)
{
    if (m_toolBar) {
        m_toolBar->SetMicVisible(visible);
    }
}

void MediaManager::SetMicButtonEnabled(bool enabled)
{
    if (m_toolBar) {
        // A disabled microphone wins over the request: after SetMicDisabled(true), a call with
        // enabled true still passes false to the bar.
        m_toolBar->SetMicEnabled(enabled && !m_micDisabled);
    }
}

void MediaManager::SetMicOpenState(bool open)
{
    // UpdateMicButtons takes no argument, so the new state has to be stored before the bar is told
    // to refresh.
    m_micOpen = open;
    if (!open) {
        // A closed microphone is silent by nature, so a pending check must not go on to warn about
        // it. Opening does not start a check here.
        CancelMicCheck();
    }
    if (m_toolBar) {
        m_toolBar->UpdateMicButtons();
    }
}

void MediaManager::SetCameraButtonVisible(bool visible)
{
    if (m_toolBar) {
        m_toolBar->SetCameraVisible(visible);
    }
}

void MediaManager::SetCameraButtonEnabled(bool enabled)
{
    if (m_toolBar) {
        m_toolBar->SetCameraEnabled(enabled);
    }
}

void MediaManager::SetZoomButtonVisible(bool visible)
{
    // The wish is kept apart from the button, so it is known even when no bar exists to show it.
    m_zoomButtonWanted = visible;
    if (m_toolBar) {
        m_toolBar->SetZoomVisible(visible);
    }
}

void MediaManager::SetZoomedIn(bool zoomed)
{
    m_zoomedIn = zoomed;
    if (m_toolBar) {
        m_toolBar->UpdateZoomButtons();
    }
    // Sent whether or not there is a bar, and also when the value has not changed, so listeners
    // must bear repeated values.
    emit RoomBridge::GetInstance()->signalTeacherVideoWall(zoomed);
}

void MediaManager::SetClearBeautifyVisible(bool visible)
{
    if (m_toolBar) {
        m_toolBar->SetClearBeautifyVisible(visible);
    }
}

void MediaManager::SetClearBeautifyEnabled(bool enabled)
{
    if (m_toolBar) {
        m_toolBar->SetClearBeautifyEnabled(enabled);
    }
}

void MediaManager::SetAddStarVisible(bool visible)
{
    if (m_toolBar) {
        m_toolBar->SetAddStarVisible(visible);
    }
}

void MediaManager::SetStarCountVisible(bool visible)
{
    if (m_toolBar) {
        m_toolBar->SetStarCountVisible(visible);
    }
}

void MediaManager::SetStarNum(int count)
{
    // Replaces the total, while AddStarNum adds to it: SetStarNum(3) followed by AddStarNum(2)
    // hands 5 to the bar.
    m_starCount = count;
    if (m_toolBar) {
        m_toolBar->SetStarNum(count);
    }
}

void MediaManager::AddStarNum(int count)
{
    m_starCount += count;
    if (m_toolBar) {
        m_toolBar->SetStarNum(m_starCount);
    }
}

void MediaManager::SetBeautifyDisableVisible(bool visible)
{
    if (m_toolBar) {
        m_toolBar->SetBeautifyDisableVisible(visible);
    }
}

void MediaManager::SetRecordVisible(bool visible)
{
    if (m_toolBar) {
        m_toolBar->SetRecordVisible(visible);
    }
}

QRect MediaManager::GetCameraButtonRect()
{
    return m_toolBar ? m_toolBar->GetCameraButtonRect() : QRect(0, 0, 0, 0);
}

void MediaManager::SetCameraToolTip(const QString& tip)
{
    if (m_toolBar) {
        m_toolBar->SetCameraToolTip(tip);
    }
}

void MediaManager::SetNickName(const QString& name)
{
    if (m_toolBar) {
        m_toolBar->SetNickName(name);
    }
}

QString MediaManager::GetNickName()
{
    return m_toolBar ? m_toolBar->GetNickName() : QString();
}

QString MediaManager::GetToolBarNickName()
{
    return GetNickName();
}

void MediaManager::ShowHandUp()
{
    if (m_toolBar) {
        // This face only raises the hand.
        m_toolBar->ShowHandUp(true);
    }
}

void MediaManager::SetMicDisabled(bool disabled)
{
    // The flag outlasts this call: SetMicButtonEnabled cannot enable the button again until
    // SetMicDisabled(false) clears it.
    m_micDisabled = disabled;
    m_micOpen = !disabled;
    if (m_toolBar) {
        m_toolBar->SetMicEnabled(!disabled);
    }
}

// Without a bar the caller's rectangle is left as it was, so it should hold a sensible value
// before the call.
void MediaManager::GetStarButtonRect(QRect& rect)
{
    if (m_toolBar) {
        m_toolBar->GetStarButtonRect(rect);
    }
}

void MediaManager::SetNickNameColor(QRgb color)
{
    if (m_toolBar) {
        m_toolBar->SetNickNameColor(color);
    }
}

void MediaManager::SetToolBarVisible(const bool& visible)
{
    if (m_toolBar) {
        m_toolBar->setVisible(visible);
    }
}

void MediaManager::SetBeautifyButtonVisible(bool visible)
{
    if (m_toolBar) {
        m_toolBar->SetBeautifyButtonsVisible(visible);
    }
}

void MediaManager::UpdateDecorateClearButton()
{
    if (m_toolBar) {
        m_toolBar->UpdateClearBeautifyButton();
    }
}

void MediaManager::SetAiDenoiseButtonVisible(const bool& visible)
{
    if (m_toolBar) {
        m_toolBar->SetAiDenoiseButtonVisible(visible);
    }
}

void MediaManager::UpdateToolBarVisible()
{
    if (!m_toolBar) {
        return;
    }
    // isVisible() is also false while a parent of the window is hidden. This method therefore has
    // to run again after the window is shown, or the bar stays hidden.
    if (!m_avReady || !m_userInRoom || !m_videoWindow || !m_videoWindow->isVisible()) {
        m_toolBar->hide();
        return;
    }
    m_toolBar->show();
    m_toolBar->raise();
    const DataProvider* data = DataProvider::GetInstance();
    // Needs a signed-in teacher, a teacher's window and both data settings. This step only turns
    // the button on; when a condition fails, the button keeps its present state.
    if (IsTeacher() && IsTeacherVideo() && data->IsVisibleAiNosieUI() &&
        data->GetAccessRuleDenoiseAllowed()) {
        m_toolBar->SetAiDenoiseButtonVisible(true);
    }
    if (m_roomService) {
        // Comes after the bar's own raise(), so that the bar is not the last thing brought to the
        // front.
        m_roomService->RaiseDeviceDetectPage();
    }
}

// -------------------------------------------------------- video window faces

void MediaManager::ChangeMirrorMode(bool mirror)
{
    // Goes to the room service without a uid, so it is not limited to this tile and works without
    // a window.
    if (m_roomService) {
        m_roomService->ChangeMirrorMode(mirror);
    }
}

void MediaManager::SetVideoShow(bool video)
{
    if (m_videoWindow) {
        m_videoWindow->SetVideoMode(video);
    }
}

QRect MediaManager::GetVideoGlobalRect()
{
    if (!m_videoWindow) {
        return QRect(0, 0, 0, 0);
    }
    // Maps the window's own corner to the screen: a 320 by 240 window whose corner lies at 100, 50
    // on the screen gives the rectangle 100, 50, 320, 240.
    return QRect(m_videoWindow->mapToGlobal(QPoint(0, 0)), m_videoWindow->size());
}

bool MediaManager::IsVideoWindowVisible()
{
    return m_videoWindow && m_videoWindow->isVisible();
}

WId MediaManager::GetVideoWinId()
{
    // The tile stays non-native: its render target's id stands for it.
    return static_cast<WId>(m_videoHandle);
}

QWidget* MediaManager::GetVideoWidget()
{
    return m_videoWindow;
}

QWidget* MediaManager::GetVideoWindow()
{
    return m_videoWindow;
}

void MediaManager::SetWallRect(const QRect& rect)
{
    if (m_videoWindow) {
        m_videoWindow->SetWallMoveRect(rect);
    }
}

void MediaManager::SetWallRects(const QRect& wall, const QRect& offWall)
{
    if (m_videoWindow) {
        m_videoWindow->SetWallAreas(wall, offWall);
    }
}

QRect MediaManager::GetVideoGeometry()
{
    return m_videoWindow ? m_videoWindow->GetVideoGeometry() : QRect(0, 0, 0, 0);
}

void MediaManager::SetVideoMoveStatus(bool floating)
{
    if (m_videoWindow) {
        m_videoWindow->SetMoveStatus(floating);
    }
}

bool MediaManager::IsTeacherVideo()
{
    return m_videoWindow && m_videoWindow->IsTeacherWindow();
}

MemberKind MediaManager::GetMemberKind()
{
    // Student is also the answer when there is no window, so it does not prove that a student is
    // shown.
    return m_videoWindow ? m_videoWindow->GetMemberKind() : MemberKind::Student;
}

ICaptureRender* MediaManager::GetCaptureRender()
{
    return m_videoWindow ? static_cast<ICaptureRender*>(m_videoWindow.data()) : nullptr;
}

void MediaManager::AdjustVideoWindow()
{
    if (m_videoWindow) {
        m_videoWindow->slotAdjust();
    }
}

void MediaManager::MoveVideoWindow(QPoint position)
{
    if (m_videoWindow) {
        // The position is relative to the parent widget, or to the screen while the window is a
        // top-level one.
        m_videoWindow->move(position);
    }
}

void MediaManager::HideMediaWidgets()
{
    // Both widgets must exist; with either one missing, neither is touched.
    if (m_toolBar && m_videoWindow) {
        m_toolBar->hide();
        m_videoWindow->hide();
    }
}

void MediaManager::ShowMediaWidgets()
{
    // Shows the bar without the readiness and presence tests of UpdateToolBarVisible.
    if (m_toolBar && m_videoWindow) {
        m_toolBar->show();
        m_videoWindow->show();
    }
}

void MediaManager::SetSvcWallVideoInfo(const int& x, const int& y, const int& width, const int& height)
{
    // Only remembered and logged here; the window is not moved or resized.
    m_svcWallVideoInfo = QRect(x, y, width, height);
    QZ_LOG(LogLevel::Info, QStringLiteral("MediaManager::SetSvcWallVideoInfo x:%1,y:%2,width:%3.height:%4")
                               .arg(x)
                               .arg(y)
                               .arg(width)
                               .arg(height));
}
