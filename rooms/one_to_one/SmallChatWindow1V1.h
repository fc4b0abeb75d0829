#pragma once

#include "widgets/ScaledImageWidget.h"

#include <QString>

class QLabel;
class QSoundEffect;
class QTimer;

// The student's reminder of a teacher's chat message while the chat panel
// is closed: a speech bubble over the chat switch with the latest message,
// a short tip sound, hidden five seconds after the last message. No
// history, no count: each message replaces the text and restarts the five
// seconds. The chat view creates it, places it and feeds it.
//
// The text comes from the network: it is shown as plain text, never as
// markup.
//
// Threads: GUI thread only.
class SmallChatWindow1V1 : public ScaledImageBottomWidget
{
    Q_OBJECT
public:
    static constexpr int kHideAfterMs = 5000;
    static constexpr int kLabelWidth = 182;

    explicit SmallChatWindow1V1(QWidget* parent);
    ~SmallChatWindow1V1() override;

    void SetChatMessage(const QString& text);
    void ShowWindow();

    // Picture tags ("[Image:{<32 letters or digits>.jpg|.png}]") become "[图片]".
    static QString ReplaceImageTags(const QString& text);
    // "<program folder>/sound/chatTip.wav".
    static QString SoundPath();

    QLabel* TextLabel() const { return m_textLabel; }
    QTimer* HideTimer() const { return m_hideTimer; }

public slots:
    void slotHideWindow();

private:
    QLabel* m_textLabel = nullptr;
    QTimer* m_hideTimer = nullptr;
    QSoundEffect* m_sound = nullptr;
};
