/*
 * Splits a reward overlay into a scene, which holds the pictures, the timing and the fade, and a
 * widget, which shows the scene scaled to its own size. The static Show functions create the
 * widget and start it in one step. From there the scene's timer and fade run by themselves, and
 * its finished signal ends the widget.
 */
#pragma once

#include <QGraphicsScene>
#include <QList>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

class QGraphicsView;
class QSound;
class RotationGraphicsItem;

// The reward overlay's scene: dimmed background, a turning light, a frame
// sequence and the reward text, then a fade-out.
class PlayTreasureBoxScene : public QGraphicsScene
{
    Q_OBJECT
    Q_PROPERTY(double opacityScale READ GetOpacityScale WRITE SetOpacityScale)
public:
    static constexpr int kFrameMs = 125;
    // A zero-based frame index. The fade starts there, 21 x 125 = 2625 ms after the first picture,
    // and lasts another 400 ms.
    static constexpr int kFadeFrame = 21;
    static constexpr int kFadeMs = 400;

    PlayTreasureBoxScene(const QString& text, QObject* parent);

    void PlayBox();
    void PlayBean();
    void PlayFolder(const QString& folder);
    double GetOpacityScale() const { return m_opacityScale; }
    void SetOpacityScale(double value);

    int Frame() const { return m_frame; }
    int FrameCount() const { return m_frames.size(); }
    // An index outside the list gives the size of a null pixmap, 0 x 0.
    QSize FrameSizeAt(int index) const { return m_frames.value(index).size(); }
    QString Text() const { return m_text; }
    bool IsFading() const { return m_fade.state() == QAbstractAnimation::Running; }
    // Points to a member of the scene: do not delete it or use it after the scene is gone.
    QTimer* FrameTimer() { return &m_frameTimer; }
    RotationGraphicsItem* Light() const { return m_light; }

signals:
    void FinishedPlayTreasureBoxSignal();

public slots:
    void OnPlayFrame();

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void LoadFrames(const QString& folder);
    void StartFadeOut();

    QTimer m_frameTimer;
    int m_frame = 0;
    RotationGraphicsItem* m_light = nullptr;
    double m_opacityScale = 1.0;
    QPropertyAnimation m_fade;
    QString m_folder;
    QList<QPixmap> m_frames;
    QString m_text;
};

// The overlay over the main window's content that plays a box opening or
// beans granted, with the bean sound; it deletes itself after the fade.
class PlayTreasureBoxWidget : public QWidget
{
    Q_OBJECT
public:
    PlayTreasureBoxWidget(const QString& text, QWidget* parent);

    static PlayTreasureBoxWidget* ShowBoxAnimation(int awardNum);
    static PlayTreasureBoxWidget* ShowBeanAnimation(int awardNum);
    static QString RewardText(int awardNum);

    void StartBox();
    void StartBean();
    PlayTreasureBoxScene* Scene() const { return m_scene; }
    QGraphicsView* View() const { return m_view; }

public slots:
    void OnFinishedPlayTreasureBoxSlot();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The widget paints nothing itself; the drawing is left to the child view.
    void paintEvent(QPaintEvent*) override {}

private:
    static PlayTreasureBoxWidget* Show(int awardNum, bool box);

    QGraphicsView* m_view = nullptr;
    PlayTreasureBoxScene* m_scene = nullptr;
    QSound* m_sound = nullptr;
};
