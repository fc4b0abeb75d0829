#include "MediaVideoControl.h"

#include "MediaTile.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/MediaToolBarBase.h"
#include "room_ui/RoomContext.h"
#include "room_ui/VideoWindow.h"

void MediaVideoControl::ChangeMirrorMode(bool mirror)
{
    if (m_tile.roomService) {
        m_tile.roomService->Video()->ChangeMirrorMode(mirror);
    }
}

void MediaVideoControl::SetVideoShow(bool video)
{
    if (m_tile.videoWindow) {
        m_tile.videoWindow->SetVideoMode(video);
    }
}

QRect MediaVideoControl::GetVideoGlobalRect()
{
    VideoWindow* window = m_tile.videoWindow;
    if (!window) {
        return QRect(0, 0, 0, 0);
    }
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
}

bool MediaVideoControl::IsVideoWindowVisible()
{
    return m_tile.videoWindow && m_tile.videoWindow->isVisible();
}

WId MediaVideoControl::GetVideoWinId()
{
    // The tile stays non-native: its render target's id stands for it.
    return static_cast<WId>(m_tile.videoHandle);
}

QWidget* MediaVideoControl::GetVideoWidget()
{
    return m_tile.videoWindow;
}

QZWindowHandle MediaVideoControl::GetVideoHWND()
{
    return m_tile.videoHandle;
}

QWidget* MediaVideoControl::GetVideoWindow()
{
    return m_tile.videoWindow;
}

QRect MediaVideoControl::GetVideoGeometry()
{
    return m_tile.videoWindow ? m_tile.videoWindow->GetVideoGeometry() : QRect(0, 0, 0, 0);
}

void MediaVideoControl::SetVideoMoveStatus(bool floating)
{
    if (m_tile.videoWindow) {
        m_tile.videoWindow->SetMoveStatus(floating);
    }
}

bool MediaVideoControl::IsTeacherVideo()
{
    return m_tile.videoWindow && m_tile.videoWindow->IsTeacherWindow();
}

MemberKind MediaVideoControl::GetMemberKind()
{
    return m_tile.videoWindow ? m_tile.videoWindow->GetMemberKind() : MemberKind::Student;
}

void MediaVideoControl::ResizeEncoder(const QRect& rect)
{
    ResetEncodeResolution(rect.width(), rect.height());
}

void MediaVideoControl::ResetEncodeResolution(const int& width, const int& height)
{
    if (m_tile.roomService) {
        m_tile.roomService->Video()->ResetEncodeResolution(m_tile.uid, m_tile.videoHandle, width, height);
    }
}

void MediaVideoControl::ZoomInVideo(const QRect& rect)
{
    Zoom(true, rect);
}

void MediaVideoControl::RestoreVideo(const QRect& rect)
{
    Zoom(false, rect);
}

void MediaVideoControl::Zoom(bool in, const QRect& rect)
{
    if (!m_tile.videoWindow) {
        return;
    }
    m_toolBar.SetZoomedIn(in);
    ResizeEncoder(rect);
    if (!in) {
        m_tile.videoWindow->DockAt(rect);
        return;
    }
    m_tile.videoWindow->FloatAt(rect);
    // Zoomed in, the own camera opens; for anyone else the device job declines.
    if (!m_tile.cameraOpen) {
        m_devices.OpenVideo(true);
    }
}

void MediaVideoControl::ShowVideoInRect(const QRect& rect)
{
    if (!m_tile.videoWindow) {
        return;
    }
    if (!m_tile.context || m_tile.context->GetCourseStyle() != 1) {
        ResizeEncoder(rect);
    }
    m_tile.videoWindow->FloatAt(rect);
}

ICaptureRender* MediaVideoControl::GetCaptureRender()
{
    return m_tile.videoWindow ? static_cast<ICaptureRender*>(m_tile.videoWindow.data()) : nullptr;
}

void MediaVideoControl::AdjustVideoWindow()
{
    if (m_tile.videoWindow) {
        m_tile.videoWindow->slotAdjust();
    }
}

void MediaVideoControl::MoveVideoWindow(QPoint position)
{
    if (m_tile.videoWindow) {
        m_tile.videoWindow->move(position);
    }
}

void MediaVideoControl::HideMediaWidgets()
{
    if (m_tile.videoWindow && m_tile.videoWindow->ToolBar().HasBar()) {
        m_tile.videoWindow->ToolBar().hide();
        m_tile.videoWindow->hide();
    }
}

void MediaVideoControl::ShowMediaWidgets()
{
    if (m_tile.videoWindow && m_tile.videoWindow->ToolBar().HasBar()) {
        m_tile.videoWindow->ToolBar().show();
        m_tile.videoWindow->show();
    }
}
