/*
 * Draws a button as one of several volume pictures: SetVolume turns a volume into a picture index,
 * and paintEvent draws it if the list has that index.
 */
#include "room_ui/MicVolumeBtn.h"

#include <QPainter>

MicVolumeBtn::MicVolumeBtn(QWidget* parent) : QPushButton(parent)
{
    for (int i = 1; i <= m_levelCount; ++i) {
        m_pictures.append(QPixmap(QStringLiteral(":/media/res/image/media/volume_%1.png").arg(i)));
    }
}

// With 5 levels the step is 25, so 30 gives 2 and 100 gives 4. A single level would divide by
// zero, hence the early return.
int MicVolumeBtn::LevelOf(int volume, int levelCount)
{
    if (levelCount < 2) {
        return 0;
    }
    const int step = 100 / (levelCount - 1);
    for (int i = 0; i < levelCount; ++i) {
        if (volume <= i * step) {
            return i;
        }
    }
    return levelCount - 1;
}

void MicVolumeBtn::SetVolume(int volume)
{
    const int level = LevelOf(volume, m_levelCount);
    if (level == m_level) {
        return;
    }
    m_level = level;
    update();
}

void MicVolumeBtn::paintEvent(QPaintEvent*)
{
    if (m_level < 0 || m_level >= m_pictures.size()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, 20, 20), m_pictures.at(m_level));
}
