#pragma once

#include "room/RoomTypes.h"

#include <QImage>
#include <QSharedPointer>
#include <QtGlobal>

// One captured frame of a capture source.
struct QZROOM_API SVideoFrame
{
    QImage image;
    qint64 timestampMs = 0;
};

// Capture parameters, made zero-filled for every sizing and handed over.
struct QZROOM_API SCaptureParam
{
    QZWindowHandle winId = 0;
    qint32 x = 0;
    qint32 y = 0;
    qint32 w = 0;
    qint32 h = 0;
    qint32 dst_w = 0;
    qint32 dst_h = 0;
    qint32 reserved1 = 0;
    qint32 shareFlag = 0;
    qint32 reserved2 = 0;
    qint32 captureKind = 0; // 5 screen, 8 window, 4 rectangle
    bool notifyStart = true;
};

// The capture-source face that engines and boards read frames through.
class QZROOM_API ICaptureExtendVideoSource
{
public:
    virtual ~ICaptureExtendVideoSource() = default;
};

// Where the room hands screen-sharing frames; declared by the caller side.
class QZROOM_API ICaptureRender
{
public:
    virtual ~ICaptureRender() = default;
    virtual void OnCaptureFrame(const QSharedPointer<SVideoFrame>& frame) = 0;
};

// Screen facts the user interface hands to the room service, so that the
// service needs no widget header.
class QZROOM_API IScreenFacts
{
public:
    virtual ~IScreenFacts() = default;
    virtual QZWindowHandle DesktopWindow() = 0;
    // Width and height of the window's client area; false when unknown.
    virtual bool ClientSize(QZWindowHandle window, int& width, int& height) = 0;
    virtual float DevicePixelRatio() = 0;
};
