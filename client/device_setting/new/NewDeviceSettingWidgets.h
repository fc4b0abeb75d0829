#pragma once

// The new dialog's ten-bar level meter and the window that hosts the camera
// preview.

#include <QWidget>

class NewAudioLevelWidget : public QWidget
{
public:
    explicit NewAudioLevelWidget(QWidget* parent = nullptr);
    // Bars to light: 10 or more lights all, 0 or less none.
    void SetLevel(const int& level);
    int Level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_width = 0;
    int m_height = 0;
    int m_level = 0;
    int m_barWidth = 0;
};

class NewBehindCameraWidget : public QWidget
{
public:
    explicit NewBehindCameraWidget(QWidget* parent = nullptr);
};
