#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

// The painted ball: background and ring in the colour of the processor
// load, the load in its centre (a rocket while hovered), a label below and
// a detail tab that slides out on hover. It only paints; the window decides
// what a click means and emits the signals.
//
// Threads: the GUI thread.
class BallWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BallWidget(QWidget* parent = nullptr);

    void setValue(int value);
    int value() const { return m_value; }
    void setThresholds(int orange, int red);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    QColor ringColor() const { return m_ringColor; }
    QString backgroundImage() const { return m_background; }

    // Animates the hover progress to target (1 on enter, 0 on leave).
    void animateHover(double target);
    void setHoverProgress(double progress);
    double hoverProgress() const { return m_hover; }
    // What the widget paints at its hover state, in its own coordinates:
    // its window is cut to it, as without a compositing manager a
    // translucent window's background shows black.
    QRegion shape() const;

    // The slid-out tab's label and where it is written once the tab is
    // fully out: the tab is as wide as its label needs, and the window
    // (WindowWidth) as wide as the tab reaches.
    static QString detailText() { return QStringLiteral("Details"); }
    static QFont detailFont();
    QRectF detailTextRect() const;
    static int WindowWidth();

    // Valid after the first paint.
    QRect ballRect() const { return m_ballRect; }
    QRect detailHitRect() const { return m_detailRect; }

    // An image at a logical size for a device pixel ratio, cached by path
    // and device size; null when the path or size is empty or it cannot load.
    // One of our PNG pictures, read by Qt's own PNG reader: Qt's image reader
    // otherwise loads every image plugin to guess the format first.
    static QPixmap loadPng(const QString& path);
    static QPixmap loadScaledPixmap(const QString& path, const QSize& size, qreal ratio);

signals:
    void shapeChanged();
    void clicked();
    void detailClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The ball and the tab at the widget's size; one geometry for the paint,
    // the shape and the hit rectangles.
    struct Geometry
    {
        QRectF ball;
        QRectF inner;
        double tabHeight = 0;
        double openWidth = 0; // the tab's width fully out
    };
    Geometry geometry() const;
    static double OpenTabWidth(double tabHeight);
    void applyLevelColors();
    void paintDetailTab(QPainter& painter, const QRectF& inner);
    void paintCenter(QPainter& painter, const QRectF& ball);

    QString m_background;
    QString m_tabClosed;
    QString m_tabOpen;
    QColor m_ringColor;
    int m_value = 49;
    int m_orange = 50;
    int m_red = 75;
    QString m_label = QStringLiteral("Boost RAM");
    double m_hover = 0;
    QVariantAnimation m_animation;
    QRect m_detailRect;
    QRect m_ballRect;
};
