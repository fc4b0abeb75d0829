#include "MediaToolBarControl.h"

#include "MediaTile.h"
#include "data/DataProvider.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/MediaToolBarBase.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/VideoWindow.h"

void MediaToolBarControl::SetMicButtonVisible(bool visible)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetMicVisible(visible);
    }
}

void MediaToolBarControl::SetMicButtonEnabled(bool enabled)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetMicEnabled(enabled && !m_micDisabled);
    }
}

void MediaToolBarControl::SetMicOpenState(bool open)
{
    if (!open && m_micClosed) {
        m_micClosed();
    }
    m_tile.micOpen = open;
    if (m_tile.toolBar) {
        m_tile.toolBar->UpdateMicButtons();
    }
}

void MediaToolBarControl::SetCameraButtonVisible(bool visible)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetCameraVisible(visible);
    }
}

void MediaToolBarControl::SetCameraButtonEnabled(bool enabled)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetCameraEnabled(enabled);
    }
}

void MediaToolBarControl::SetZoomButtonVisible(bool visible)
{
    m_zoomButtonWanted = visible;
    if (m_tile.toolBar) {
        m_tile.toolBar->SetZoomVisible(visible);
    }
}

void MediaToolBarControl::SetZoomedIn(bool zoomed)
{
    m_tile.zoomedIn = zoomed;
    if (m_tile.toolBar) {
        m_tile.toolBar->UpdateZoomButtons();
    }
    emit RoomBridge::GetInstance()->signalTeacherVideoWall(zoomed);
}

void MediaToolBarControl::SetClearBeautifyVisible(bool visible)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetClearBeautifyVisible(visible);
    }
}

void MediaToolBarControl::SetClearBeautifyEnabled(bool enabled)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetClearBeautifyEnabled(enabled);
    }
}

void MediaToolBarControl::SetAddStarVisible(bool visible)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetAddStarVisible(visible);
    }
}

void MediaToolBarControl::SetStarCountVisible(bool visible)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetStarCountVisible(visible);
    }
}

void MediaToolBarControl::SetStarNum(int count)
{
    m_starCount = count;
    if (m_tile.toolBar) {
        m_tile.toolBar->SetStarNum(count);
    }
}

void MediaToolBarControl::AddStarNum(int count)
{
    m_starCount += count;
    if (m_tile.toolBar) {
        m_tile.toolBar->SetStarNum(m_starCount);
    }
}

void MediaToolBarControl::SetBeautifyDisableVisible(bool visible)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetBeautifyDisableVisible(visible);
    }
}

void MediaToolBarControl::SetRecordVisible(bool visible)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetRecordVisible(visible);
    }
}

QRect MediaToolBarControl::GetCameraButtonRect()
{
    return m_tile.toolBar ? m_tile.toolBar->GetCameraButtonRect() : QRect(0, 0, 0, 0);
}

void MediaToolBarControl::SetCameraToolTip(const QString& tip)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetCameraToolTip(tip);
    }
}

void MediaToolBarControl::SetNickName(const QString& name)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetNickName(name);
    }
}

QString MediaToolBarControl::GetNickName()
{
    return m_tile.toolBar ? m_tile.toolBar->GetNickName() : QString();
}

QString MediaToolBarControl::GetToolBarNickName()
{
    return GetNickName();
}

void MediaToolBarControl::ShowHandUp()
{
    if (m_tile.toolBar) {
        m_tile.toolBar->ShowHandUp(true);
    }
}

void MediaToolBarControl::SetMicDisabled(bool disabled)
{
    m_micDisabled = disabled;
    m_tile.micOpen = !disabled;
    if (m_tile.toolBar) {
        m_tile.toolBar->SetMicEnabled(!disabled);
    }
}

void MediaToolBarControl::GetStarButtonRect(QRect& rect)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->GetStarButtonRect(rect);
    }
}

void MediaToolBarControl::SetNickNameColor(QRgb color)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetNickNameColor(color);
    }
}

void MediaToolBarControl::SetToolBarVisible(const bool& visible)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->setVisible(visible);
    }
}

void MediaToolBarControl::SetBeautifyButtonVisible(bool visible)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetBeautifyButtonsVisible(visible);
    }
}

void MediaToolBarControl::UpdateDecorateClearButton()
{
    if (m_tile.toolBar) {
        m_tile.toolBar->UpdateClearBeautifyButton();
    }
}

void MediaToolBarControl::SetAiDenoiseButtonVisible(const bool& visible)
{
    if (m_tile.toolBar) {
        m_tile.toolBar->SetAiDenoiseButtonVisible(visible);
    }
}

void MediaToolBarControl::UpdateToolBarVisible()
{
    if (!m_tile.toolBar) {
        return;
    }
    if (!m_tile.avReady || !m_tile.userInRoom || !m_tile.videoWindow || !m_tile.videoWindow->isVisible()) {
        m_tile.toolBar->hide();
        return;
    }
    m_tile.toolBar->show();
    m_tile.toolBar->raise();
    const DataProvider* data = DataProvider::GetInstance();
    if (m_tile.IsTeacher() && m_tile.videoWindow->IsTeacherWindow() && data->IsVisibleAiNosieUI() &&
        data->GetAccessRuleDenoiseAllowed()) {
        m_tile.toolBar->SetAiDenoiseButtonVisible(true);
    }
    if (m_tile.roomService) {
        m_tile.roomService->Devices()->RaiseDeviceDetectPage();
    }
}

bool MediaToolBarControl::IsZoomedIn() const
{
    return m_tile.zoomedIn;
}
