#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QPixmap>
#include <QPushButton>
#include <QVector>

// The one-to-one tool bar's open-microphone button: it shows the member's
// microphone level as one of five pictures and nothing else.
//
// Threads: GUI thread.
class QZUIROOM_API MicVolumeBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit MicVolumeBtn(QWidget* parent = nullptr);

    // A level from 0 to 100; a repaint only when the picture changes.
    void SetVolume(int volume);
    int GetLevel() const { return m_level; }
    // The picture a volume shows: 0 and below, 1-25, 26-50, 51-75, above.
    static int LevelOf(int volume, int levelCount);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<QPixmap> m_pictures;
    int m_levelCount = 5;
    int m_level = 0;
};
