#pragma once

#include "bus/ServiceTypes.h"
#include "room/QZRoomExport.h"

#include <QtGlobal>

// Window handles cross the room service as opaque 64-bit ids; 0 is none.
typedef quint64 QZWindowHandle;

// The whiteboard stream sender's state.
enum EWBSenderState : int
{
    WB_SENDER_CAPTURING = 1,
    WB_SENDER_SWITCHED_ON = 2,
    WB_SENDER_SWITCHED_OFF = 3,
    WB_SENDER_FAILED = 5,
    WB_SENDER_NO_MEDIA_MANAGER = 6,
    WB_SENDER_NOT_SUPPORTED = 7,
};

// Why the whiteboard stream sender is opened; only logged.
enum ESnapshotReason : int
{
};

// A reference-counted holder of one whiteboard frame.
class QZROOM_API IRingBuffer
{
public:
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual const quint8* Data() = 0;

protected:
    virtual ~IRingBuffer() = default;
};
