#pragma once

#include "room_ui/MediaFaces.h"

#include <QPoint>

class ICaptureRender;
struct MediaTile;

// The tile's video window: its picture, its place on screen (docked, zoomed
// into the big-video area or floating in a rectangle), the render target
// the engine draws into and the encoder's size that follows the window.
// Zooming in opens the own camera through the device job.
//
// Threads: GUI thread.
class MediaVideoControl : public IMediaVideoControl
{
public:
    MediaVideoControl(MediaTile& tile, IMediaToolBarControl& toolBar, IMediaDeviceControl& devices)
        : m_tile(tile), m_toolBar(toolBar), m_devices(devices)
    {
    }

    void ChangeMirrorMode(bool mirror) override;
    void SetVideoShow(bool video) override;
    QRect GetVideoGlobalRect() override;
    bool IsVideoWindowVisible() override;
    WId GetVideoWinId() override;
    QWidget* GetVideoWidget() override;
    QZWindowHandle GetVideoHWND() override;
    QWidget* GetVideoWindow() override;
    QRect GetVideoGeometry() override;
    void SetVideoMoveStatus(bool floating) override;
    bool IsTeacherVideo() override;
    MemberKind GetMemberKind() override;
    void ZoomInVideo(const QRect& rect) override;
    void ShowVideoInRect(const QRect& rect) override;
    void ResetEncodeResolution(const int& width, const int& height) override;

    void RestoreVideo(const QRect& rect) override;
    ICaptureRender* GetCaptureRender() override;
    void AdjustVideoWindow() override;
    void MoveVideoWindow(QPoint position) override;
    // The tool bar and the video window together, only when both exist.
    void HideMediaWidgets() override;
    void ShowMediaWidgets() override;

private:
    // Into the big-video area (in) or back to the tile's place.
    void Zoom(bool in, const QRect& rect);
    void ResizeEncoder(const QRect& rect);

    MediaTile& m_tile;
    IMediaToolBarControl& m_toolBar;
    IMediaDeviceControl& m_devices;
};
