#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QString>

// The chat screenshot: the room's "button_capture" runs the screenshot
// program and the picture lands in the chat input box, sent like a pasted
// one. Inert without the button. The model holds nothing.
//
// Threads: GUI thread only; each screenshot is a child process watched
// from the event loop.
class QZUIROOM_API ViewScreenCaptureBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewScreenCaptureBase(const RoomContext* context);
    ~ViewScreenCaptureBase() override;

    void InitView() override;

    // The screenshot program; empty for the one beside the main program.
    void SetProgram(const QString& program) { m_program = program; }

public slots:
    void slotStartCapture();
    void slotCompleteCapture(QString path);

private:
    QString m_program;
};

class QZUIROOM_API ModelScreenCaptureBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelScreenCaptureBase(const RoomContext* context) : RoomModelDelegate(context) {}
    ~ModelScreenCaptureBase() override;
};
