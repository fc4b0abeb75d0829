#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QObject>

// One member's media in a tile: the tile's manager drives the tile's video
// window and tool bar. Only what the video window and the tool bar ask of
// their owner is declared so far; the tile's manager adds the rest.
//
// Threads: GUI thread.
class QZUIROOM_API IMediaManager : public QObject
{
    Q_OBJECT
public:
    explicit IMediaManager(QObject* parent = nullptr) : QObject(parent) {}
    ~IMediaManager() override = default;

    // The member's video is shown in the big-video area.
    virtual bool IsZoomedIn() const = 0;
    // Shows and raises the tile's tool bar, or hides it.
    virtual void UpdateToolBarVisible() = 0;
};
