#include "MediaWallPlacement.h"

#include "MediaTile.h"
#include "MediaToolBarControl.h"
#include "log/LogManager.h"
#include "room_ui/MediaToolBarBase.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/VideoWindow.h"

void MediaWallPlacement::SetSvcWallVideoInfo(const int& x, const int& y, const int& width, const int& height)
{
    m_svcWallVideoInfo = QRect(x, y, width, height);
    QZ_LOG_FN(QStringLiteral("MediaManager::SetSvcWallVideoInfo"), LogLevel::Info,
              QStringLiteral("MediaManager::SetSvcWallVideoInfo x:%1,y:%2,width:%3.height:%4")
                  .arg(x)
                  .arg(y)
                  .arg(width)
                  .arg(height));
}

void MediaWallPlacement::VideoOffWall()
{
    SetVideoOnWall(false);
}

void MediaWallPlacement::SetTeacherVideoWall(const bool& zoomed)
{
    emit RoomBridge::GetInstance()->signalTeacherVideoWall(zoomed);
}

void MediaWallPlacement::SetVideoOnWall(bool onWall)
{
    if (m_tile.videoWindow) {
        m_tile.videoWindow->SetMoveStatus(onWall);
    }
    m_tile.onWall = onWall;
    if (onWall && !m_tile.cameraOpen && m_tile.IsOwn()) {
        m_devices.OpenVideo(true);
    }
    if (MediaToolBarSlot* bar = m_tile.ToolBar(); bar && bar->HasBar()) {
        if (m_tile.IsTeacher()) {
            if (onWall) {
                bar->SetVideoOnWall(true);
            } else {
                m_toolBar.SetZoomButtonVisible(true);
            }
        } else {
            bar->SetVideoOnWall(false);
        }
        bar->SetZoomVisible(onWall ? false : m_toolBar.IsZoomButtonWanted());
    }
    if (m_onWallChanged) {
        m_onWallChanged();
    }
    if (!onWall) {
        m_svcWallVideoInfo = QRect(0, 0, 0, 0);
    }
}

void MediaWallPlacement::SetWallRect(const QRect& rect)
{
    if (m_tile.videoWindow) {
        m_tile.videoWindow->SetWallMoveRect(rect);
    }
}

void MediaWallPlacement::SetWallRects(const QRect& wall, const QRect& offWall)
{
    if (m_tile.videoWindow) {
        m_tile.videoWindow->SetWallAreas(wall, offWall);
    }
}

bool MediaWallPlacement::IsWallMarked()
{
    return m_wallMark && m_tile.onWall;
}

bool MediaWallPlacement::IsVideoOnWall()
{
    return m_tile.onWall;
}
