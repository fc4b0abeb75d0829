#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

// An animated on/off switch: a white knob that slides one pixel every 5 ms
// over a grey (off) or blue (on) track. Only a finished slide raises
// emitStatus; SetStatus places the knob at once without a signal.
//
// Threads: GUI thread only.
class MirrorCustomButton : public QWidget
{
    Q_OBJECT
public:
    enum Status
    {
        kOff = 1,
        kOn = 2,
    };
    static constexpr int kKnobSize = 26;
    static constexpr int kMargin = 2;
    static constexpr int kStepMs = 5;

    MirrorCustomButton(QWidget* parent, int width, int height);

    void SetStatus(bool on);
    int StatusValue() const { return m_status; }
    int OnX() const { return m_onX; }
    int Radius() const { return m_radius; }
    QLabel* Knob() const { return m_label; }
    bool IsMoving() const { return m_timer.isActive(); }

signals:
    void emitStatus(bool status);

public slots:
    void move_slot();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetTrack(bool on);

    QLabel* m_label = nullptr;
    QTimer m_timer;
    int m_width = 0;
    int m_height = 0;
    int m_status = kOff;
    int m_pos = 0;
    int m_length = 0;
    int m_onX = 0;
    int m_radius = 0;
};
