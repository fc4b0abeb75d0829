#pragma once

#include <QGraphicsItem>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class MediaPlay;
class QGraphicsScene;
class QGraphicsView;
class QPropertyAnimation;
class QTimer;

// The dressing of the main window's content area: a transparent layer that
// lies over it (the skip button of the first-start video, the clouds and
// whatever full-size overlays other parts put there), the mascot loading
// window and the cloud animation that opens the content area once.
//
// Threads: GUI thread only.

// A frameless window kept over its anchor; the main window registers it with
// the data provider for the parts that put overlays there. It is shown only
// while it carries
// a visible child: X11 has no click-through for transparent pixels, so an
// empty layer would take the clicks meant for the page under it.
class ContentTopWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ContentTopWidget(QWidget* anchor);
    QWidget* Anchor() const { return m_anchor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void FollowAnchor();
    void UpdateShown();

    QPointer<QWidget> m_anchor;
};

// The mascot loading window over the content area: a still picture and a
// looping loading video. Hidden and disabled at start; showing is allowed
// once the start-up video is over.
class LoadingTokoWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kStartCheckMs = 3000;
    static constexpr int kDisableHideMs = 1500;

    explicit LoadingTokoWidget(QWidget* anchor);
    ~LoadingTokoWidget() override;

    void ShowLoading();
    // delayMs <= 0 hides at once.
    void HideLoading(int delayMs);
    void SetEnable(bool enable);
    void SetCourseFrame(bool on);
    void doHideLoadingToko();

    bool IsShowingLoading() const { return m_showLoading; }
    bool IsEnabledLoading() const { return m_enable; }
    bool CourseFrame() const { return m_courseFrame; }
    MediaPlay* Player() const { return m_player; }
    QTimer* StopTimer() const { return m_stopTimer; }

signals:
    void emitMaxCourseFrame();

public slots:
    void OnStopLoadingSlot();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap m_picture;
    MediaPlay* m_player = nullptr;
    QString m_videoPath;
    bool m_showLoading = false;
    bool m_enable = false;
    QTimer* m_stopTimer = nullptr;
    QPointer<QWidget> m_anchor;
    bool m_courseFrame = false;
};

// One cloud picture drawn scaled into its size.
class PlayCloudItem : public QGraphicsItem
{
public:
    explicit PlayCloudItem(const QString& picturePath);
    void SetSize(double width, double height);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    double m_width = 0;
    double m_height = 0;
    QPixmap m_picture;
};

// Two clouds that slide apart in one second, uncovering the content.
class PlayCloudWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1000;

    explicit PlayCloudWidget(QWidget* parent);
    void StartPlayCloud();
    QGraphicsView* LeftView() const { return m_leftView; }
    QGraphicsView* RightView() const { return m_rightView; }
    QPropertyAnimation* LeftAnimation() const { return m_leftAnimation; }
    QPropertyAnimation* RightAnimation() const { return m_rightAnimation; }

signals:
    void OnFinishedPlayCloudSignal();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGraphicsView* m_leftView = nullptr;
    QGraphicsView* m_rightView = nullptr;
    QGraphicsScene* m_rightScene = nullptr;
    QGraphicsScene* m_leftScene = nullptr;
    PlayCloudItem* m_leftItem = nullptr;
    PlayCloudItem* m_rightItem = nullptr;
    QPropertyAnimation* m_leftAnimation = nullptr;
    QPropertyAnimation* m_rightAnimation = nullptr;
};
