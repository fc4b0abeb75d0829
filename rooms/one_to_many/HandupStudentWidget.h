#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>

class QLabel;

// The small frameless window beside the hand-up button that plays the
// raised-hand sprite (frames of 36 x 39 side by side) while it is shown:
// one frame each 100 ms, frames 1 to 15 over and over.
//
// Threads: GUI thread.
class HandupStudentWidget1VMv : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFrameWidth = 36;
    static constexpr int kFrameHeight = 39;
    static constexpr int kFrames = 15;
    static constexpr int kTickMs = 100;

    explicit HandupStudentWidget1VMv(QWidget* parent = nullptr);
    ~HandupStudentWidget1VMv() override;

    // The window stays where it was shown when the room moves.
    void UpdatePosition(int x, int y)
    {
        Q_UNUSED(x)
        Q_UNUSED(y)
    }
    int FrameCounter() const { return m_counter; }
    int TimerId() const { return m_timerId; }

signals:
    void SignalCloseWidget();

public slots:
    void SlotPlayPng();
    void SlotClosePlayPng();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<QPixmap> m_sprite;
    QLabel* m_label = nullptr;
    int m_counter = 0;
    int m_timerId = 0;
};
