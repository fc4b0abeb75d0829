#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/StarBases.h"
#include "room_ui/TemplateQZDialog.h"

#include <QList>
#include <QPointF>
#include <QVector>

class CMask;
class QLabel;
class QParallelAnimationGroup;
class QPropertyAnimation;
class QTimer;

// A star award played over a window: a burst in the middle, then one star
// flying along a curve to each receiver's place, the count shown as a cross
// and a digit. One award at a time; an award that comes while one plays is
// queued and played next, so no award is cut short or lost.
//
// Threads: GUI thread only (the frame timer and the animation group run
// there).
class QZUIROOM_API QtStarWindow : public ChildWindowWidgetBase
{
    Q_OBJECT
public:
    static constexpr int kFrameMs = 50;
    static constexpr int kBurstFrames = 31;
    static constexpr int kStarFrames = 38;
    static constexpr int kFlightFrame = 22;
    static constexpr int kFlightMs = 750;

    explicit QtStarWindow(QWidget* parent = nullptr);
    ~QtStarWindow() override;

    void Play(QVector<PlayStartInfo>& receivers, int starType);
    // The cubic curve from start to end over (start.x, 0) and (0, start.y).
    static QPointF evaluate(float t, QPointF start, QPointF end);

    bool IsPlaying() const { return m_frameTimer != nullptr; }
    int QueuedAwards() const { return m_queue.size(); }
    int BurstFrame() const { return m_burstFrame; }
    int StarFrame() const { return m_starFrame; }
    const QList<QLabel*>& StarLabels() const { return m_starLabels; }
    const QLabel* BurstLabel() const { return m_burstLabel; }
    const QLabel* CrossLabel() const { return m_crossLabel; }
    const QLabel* DigitLabel() const { return m_digitLabel; }
    const QParallelAnimationGroup* AnimationGroup() const { return m_group; }
    const CMask* Cover() const { return m_cover; }

    static QString BurstFramePath(int frame);
    static QString StarFramePath(int frame);

signals:
    void SendStarResultSignal(const QVector<PlayStartInfo>& vctStarInfo, int star_type);

protected slots:
    void timerStartAinmationSlot();

protected:
    void SendStar();
    void SetStarAinmation();

private:
    struct Award
    {
        QVector<PlayStartInfo> receivers;
        int starType = 0;
    };

    void CentreBurst(const QPixmap& picture);
    void Finish();

    CMask* m_cover = nullptr;
    QVector<PlayStartInfo> m_receivers;
    QList<QLabel*> m_starLabels;
    QList<QPropertyAnimation*> m_starAnimations;
    QParallelAnimationGroup* m_group = nullptr;
    QLabel* m_burstLabel = nullptr;
    QLabel* m_crossLabel = nullptr;
    QLabel* m_digitLabel = nullptr;
    int m_burstFrame = 1;
    int m_starFrame = 1;
    QTimer* m_frameTimer = nullptr;
    int m_starType = 0;
    QList<Award> m_queue;
};
