#pragma once

#include "room_ui/MediaFaces.h"
#include "room_ui/QZUIRoomExport.h"

#include <QObject>
#include <QPoint>

// One member's media in a tile, as the room models and the room libraries
// drive it: the member's tool bar switches, the own microphone and camera,
// the member's video window on the wall and in the big-video area. The
// models find a member's manager in the room context's list by GetUID.
// The video window forwards its mouse signals through the manager, the tool
// bar's zoom buttons raise the zoom signals, the media model the Qzp pair.
// It has no operations of its own: they are its jobs' (`MediaFaces.h`), and
// a caller, the tool bar's buttons included, reaches the job it needs
// (manager->Devices().OpenMicrophone()).
//
// Threads: GUI thread.
class QZUIROOM_API IMediaManager : public QObject
{
    Q_OBJECT
public:
    explicit IMediaManager(QObject* parent = nullptr) : QObject(parent) {}
    ~IMediaManager() override = default;

    // The tile's jobs; they live as long as the manager.
    virtual IMediaMember& Member() const = 0;
    virtual IMediaToolBarControl& ToolBarControl() const = 0;
    virtual IMediaVideoControl& VideoControl() const = 0;
    virtual IMediaWallPlacement& WallPlacement() const = 0;
    virtual IMediaDeviceControl& Devices() const = 0;

signals:
    void signalLeftButtonDown(QPoint globalPoint);
    void signalMouseMove(QPoint globalPoint);
    void signalLeftButtonUp();
    void signalZoomInVideo();
    void signalRestoreVideo();
    void signalQzpToZoomInVideo();
    void signalQzpToRestoreVideo();
    void signalVideoMoveOver(quint64 uid, QPoint globalPoint);
};
