/*
 * Passes requests about one tile's tool bar on to the bar, if the tile has one at that moment. The
 * bar is fetched anew on each call, so it may come and go between calls. Some state is kept here
 * or in the tile whether or not a bar exists: the star total, the zoom wish, the microphone and
 * zoom states. UpdateToolBarVisible decides from the tile's state whether the bar is up.
 */
#include "MediaToolBarControl.h"

#include "MediaTile.h"
#include "data/DataProvider.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/MediaToolBarSlot.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/VideoWindow.h"

void MediaToolBarControl::SetMicButtonVisible(bool visible)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetMicVisible(visible);
    }
}

// A disabled microphone wins over this request: after SetMicDisabled(true), a call with true still
// hands false to the bar.
void MediaToolBarControl::SetMicButtonEnabled(bool enabled)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetMicEnabled(enabled && !m_micDisabled);
    }
}

void MediaToolBarControl::SetMicOpenState(bool open)
{
    // The hook runs before micOpen changes, so it still sees the old value. It runs on every call
    // with false, even if the microphone was already closed.
    if (!open && m_micClosed) {
        m_micClosed();
    }
    m_tile.micOpen = open;
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->UpdateMicButtons();
    }
}

void MediaToolBarControl::SetCameraButtonVisible(bool visible)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetCameraVisible(visible);
    }
}

void MediaToolBarControl::SetCameraButtonEnabled(bool enabled)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetCameraEnabled(enabled);
    }
}

void MediaToolBarControl::SetZoomButtonVisible(bool visible)
{
    // Remembered even without a bar, for IsZoomButtonWanted.
    m_zoomButtonWanted = visible;
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetZoomVisible(visible);
    }
}

void MediaToolBarControl::SetZoomedIn(bool zoomed)
{
    // Set before the bar is refreshed, because UpdateZoomButtons reads it back through IsZoomedIn.
    // The signal below is sent even when there is no bar or the value did not change.
    m_tile.zoomedIn = zoomed;
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->UpdateZoomButtons();
    }
    emit RoomBridge::GetInstance()->signalTeacherVideoWall(zoomed);
}

void MediaToolBarControl::SetClearBeautifyVisible(bool visible)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetClearBeautifyVisible(visible);
    }
}

void MediaToolBarControl::SetClearBeautifyEnabled(bool enabled)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetClearBeautifyEnabled(enabled);
    }
}

void MediaToolBarControl::SetAddStarVisible(bool visible)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetAddStarVisible(visible);
    }
}

void MediaToolBarControl::SetStarCountVisible(bool visible)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetStarCountVisible(visible);
    }
}

void MediaToolBarControl::SetStarNum(int count)
{
    m_starCount = count;
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetStarNum(count);
    }
}

// Adds to the kept total and gives the bar the sum, not the step: 3 stars and then AddStarNum(2)
// shows 5. Stars added while there is no bar still count.
void MediaToolBarControl::AddStarNum(int count)
{
    m_starCount += count;
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetStarNum(m_starCount);
    }
}

void MediaToolBarControl::SetBeautifyDisableVisible(bool visible)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetBeautifyDisableVisible(visible);
    }
}

void MediaToolBarControl::SetRecordVisible(bool visible)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetRecordVisible(visible);
    }
}

QRect MediaToolBarControl::GetCameraButtonRect()
{
    const MediaToolBarSlot* bar = m_tile.ToolBar();
    return bar ? bar->GetCameraButtonRect() : QRect(0, 0, 0, 0);
}

void MediaToolBarControl::SetCameraToolTip(const QString& tip)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetCameraToolTip(tip);
    }
}

void MediaToolBarControl::SetNickName(const QString& name)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetNickName(name);
    }
}

QString MediaToolBarControl::GetNickName()
{
    const MediaToolBarSlot* bar = m_tile.ToolBar();
    return bar ? bar->GetNickName() : QString();
}

QString MediaToolBarControl::GetToolBarNickName()
{
    return GetNickName();
}

// Only puts the bubble up; the bar takes it down by its own timer.
void MediaToolBarControl::ShowHandUp()
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->ShowHandUp(true);
    }
}

// The flag outlasts this call and limits later SetMicButtonEnabled requests. The open state is set
// to the opposite of disabled, without running the closed hook.
void MediaToolBarControl::SetMicDisabled(bool disabled)
{
    m_micDisabled = disabled;
    m_tile.micOpen = !disabled;
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetMicEnabled(!disabled);
    }
}

// Without a bar rect keeps whatever the caller put in it.
void MediaToolBarControl::GetStarButtonRect(QRect& rect)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->GetStarButtonRect(rect);
    }
}

void MediaToolBarControl::SetNickNameColor(QRgb color)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetNickNameColor(color);
    }
}

// Sets the visibility directly, without the checks in UpdateToolBarVisible, whose next run may
// change it again.
void MediaToolBarControl::SetToolBarVisible(const bool& visible)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->setVisible(visible);
    }
}

void MediaToolBarControl::SetBeautifyButtonVisible(bool visible)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetBeautifyButtonsVisible(visible);
    }
}

void MediaToolBarControl::UpdateDecorateClearButton()
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->UpdateClearBeautifyButton();
    }
}

void MediaToolBarControl::SetAiDenoiseButtonVisible(const bool& visible)
{
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetAiDenoiseButtonVisible(visible);
    }
}

// Shows the bar only while audio and video are ready, the user is in the room and the video window
// is really visible; if one of these fails the bar is hidden. Run it again after any of them
// changes.
void MediaToolBarControl::UpdateToolBarVisible()
{
    MediaToolBarSlot* bar = m_tile.ToolBar();
    if (!bar || !bar->HasBar()) {
        return;
    }
    if (!m_tile.avReady || !m_tile.userInRoom || !m_tile.videoWindow || !m_tile.videoWindow->isVisible()) {
        bar->hide();
        return;
    }
    bar->show();
    // Puts the bar above its sibling widgets, so that the video does not cover it.
    bar->raise();
    const DataProvider* data = DataProvider::GetInstance();
    // This only ever turns the button on, for the teacher's tile in a teacher window when both
    // settings allow it. Nothing here turns it off again.
    if (m_tile.IsTeacher() && m_tile.videoWindow->IsTeacherWindow() && data->IsVisibleAiNosieUI() &&
        data->GetAccessRuleDenoiseAllowed()) {
        bar->SetAiDenoiseButtonVisible(true);
    }
    // Done after the bar is raised, so that the bar's raise does not come last.
    if (m_tile.roomService) {
        m_tile.roomService->Devices()->RaiseDeviceDetectPage();
    }
}

bool MediaToolBarControl::IsZoomedIn() const
{
    return m_tile.zoomedIn;
}
