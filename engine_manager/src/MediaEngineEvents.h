#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <avrtstrell/AVRTStrell.h>
#include <functional>
#include <korbo/MediaEngine.h>

class MediaEngineOperator;

// Carries calls of the caller's IMediaEngineCallback to the thread that owns
// the engine: at once there, queued from any other thread. Queued functors
// only: no type is registered with Qt, so the library can be unloaded.
class MediaEngineCallback : public QObject
{
    Q_OBJECT
public:
    MediaEngineCallback(IMediaEngineCallback* caller, QObject* parent);
    void Raise(std::function<void(IMediaEngineCallback*)> call);

private:
    IMediaEngineCallback* m_caller;
};

// What the outside engine sees: its listener, video hook and device-change
// hook. Every report is copied on the engine's thread, the engine's object
// freed there, and the copy handled on the owner thread; a report still
// queued when this object goes is dropped with it.
class MediaEngineEvent : public QObject,
                         public QZ::Media::EngineEventListener,
                         public QZ::Media::EngineVideoProcessCallback,
                         public QZ::Media::EngineDeviceChangeCallback
{
    Q_OBJECT
public:
    MediaEngineEvent(MediaEngineCallback* callback, MediaEngineOperator* op, QObject* parent);

    void OnEvent(QZ::Media::EngineEvent* event) override;
    void OnTask(QZ::Media::EngineTask* task) override;
    void OnEngineVideoFrame(uint8_t* i420, int width, int height, int stride) override;
    void OnDeviceChanged(int32_t deviceKind, int32_t deviceIndex, int32_t added) override;

private:
    void Post(std::function<void()> work);

    MediaEngineCallback* m_callback;
    QPointer<MediaEngineOperator> m_operator;
};
