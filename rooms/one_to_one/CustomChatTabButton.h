#pragma once

#include <QPushButton>

// The chat option of the room dialog's page switch: a push button with a red
// badge counting the chat messages that came while another page showed.
//
// Threads: GUI thread.
class CustomChatTabButton : public QPushButton
{
    Q_OBJECT
    // Read by tests through the client's control socket.
    Q_PROPERTY(int unreadCount READ UnreadCount)
public:
    explicit CustomChatTabButton(QWidget* parent = nullptr);

    void SetUnreadCount(int count);
    int UnreadCount() const { return m_unreadCount; }
    // The badge's size factor; the next paint uses it.
    void SetScale(int scale);
    int Scale() const { return m_scale; }

    // Where the badge goes for the button's text width, and what it reads
    // ("" for no badge).
    QRect BadgeRect(int textWidth) const;
    QString BadgeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_unreadCount = 0;
    int m_scale = 1;
};
