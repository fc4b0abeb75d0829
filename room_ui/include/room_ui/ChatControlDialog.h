#pragma once

#include "room_ui/ChatFrame.h"
#include "room_ui/QZUIRoomExport.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>

class ImageColorButton;
class QLabel;
class RoomContext;

// A small movable window around a full chat frame, opened from the room's
// control bar. Its 30-pixel title bar drags it (never while maximised); its
// close button and a close event from the window manager both only hide
// it, so the chat frame stays for the rest of the class. The one-to-many
// and one-to-four rooms share it; each room's catalogue has its title.
//
// Threads: GUI thread.
class QZUIROOM_API ChatControlDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTitleHeight = 30;

    ChatControlDialog(const RoomContext* context, QWidget* parent);

    ChatFrame* GetChatFrame() const { return m_chatFrame; }
    ImageColorButton* CloseButton() const { return m_close; }
    QLabel* Title() const { return m_title; }
    bool IsDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void InitContent();

    const RoomContext* m_context = nullptr;
    QPoint m_lastPos;
    bool m_dragging = false;
    QPointer<ChatFrame> m_chatFrame;
    ImageColorButton* m_close = nullptr;
    QLabel* m_title = nullptr;
};
