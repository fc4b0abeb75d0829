#pragma once

// The animated picture of the performance test's stages: an arch over the
// three probes (1 processor and memory, 2 disk, 3 rendering) whose node of
// the current stage pulses, with waves rising from the arch's foot and dots
// running along it towards that node.
//
// Threads: GUI thread.

#include <QWidget>

class QPropertyAnimation;

class SecurityArchWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal pulse READ pulse WRITE setPulse)
    Q_PROPERTY(qreal wave READ wave WRITE setWave)
    Q_PROPERTY(qreal dotOffset READ dotOffset WRITE setDotOffset)
public:
    explicit SecurityArchWidget(QWidget* parent = nullptr);
    ~SecurityArchWidget() override;

    // 1, 2 or 3; anything else is kept out (logged) and the stage stays.
    void setStage(int stage);
    int stage() const { return m_stage; }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;

    qreal pulse() const { return m_pulse; }
    void setPulse(qreal value);
    qreal wave() const { return m_wave; }
    void setWave(qreal value);
    qreal dotOffset() const { return m_dotOffset; }
    void setDotOffset(qreal value);

    // The centre of a stage's node, in widget pixels (tests and painting).
    QPointF StageCentre(int stage) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_stage = 1;
    qreal m_pulse = 0;
    qreal m_wave = 0;
    qreal m_dotOffset = 0;
    QPropertyAnimation* m_pulseAnimation = nullptr;
    QPropertyAnimation* m_waveAnimation = nullptr;
    QPropertyAnimation* m_dotAnimation = nullptr;
};
