#pragma once

#include "room_ui/MediaFaces.h"

#include <functional>

class MediaToolBarControl;
struct MediaTile;

// The tile's video on the video wall over the whiteboard: whether it is on
// it, where the service last placed it, the areas it may move in and the
// wall's mark. Putting the own video on the wall opens the own camera;
// onWallChanged runs on every move on or off the wall.
//
// Threads: GUI thread.
class MediaWallPlacement : public IMediaWallPlacement
{
public:
    MediaWallPlacement(MediaTile& tile, MediaToolBarControl& toolBar, IMediaDeviceControl& devices,
                       std::function<void()> onWallChanged)
        : m_tile(tile), m_toolBar(toolBar), m_devices(devices), m_onWallChanged(std::move(onWallChanged))
    {
    }

    void SetSvcWallVideoInfo(const int& x, const int& y, const int& width, const int& height) override;
    QRect GetSvcWallVideoInfo() override { return m_svcWallVideoInfo; }
    void VideoOffWall() override;
    void SetTeacherVideoWall(const bool& zoomed) override;
    void SetVideoOnWall(bool onWall) override;
    void SetWallRect(const QRect& rect) override;
    void SetWallRects(const QRect& wall, const QRect& offWall) override;
    void SetWallMark(bool mark) override { m_wallMark = mark; }
    bool IsWallMarked() override;
    bool IsVideoOnWall() override;

private:
    MediaTile& m_tile;
    MediaToolBarControl& m_toolBar;
    IMediaDeviceControl& m_devices;
    std::function<void()> m_onWallChanged;
    bool m_wallMark = false;
    QRect m_svcWallVideoInfo = QRect(0, 0, 0, 0);
};
