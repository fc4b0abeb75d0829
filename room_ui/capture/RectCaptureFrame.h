#pragma once

#include "room/CaptureTypes.h"

#include <QFrame>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <memory>

class QLabel;

// The see-through overlay that marks the shared area of the screen with a
// red frame and a title bar; the user drags the bar to move it and, with
// the corner marks shown, a corner to resize it at 4:3, at least 320 x 240.
// The final position (release, initial centring) goes to the rectangle
// callback in device pixels.
//
// Threads: GUI thread only; its timers are bound to the overlay.
class RectCaptureFrame : public QFrame
{
    Q_OBJECT
public:
    explicit RectCaptureFrame(QWidget* parent = nullptr);
    ~RectCaptureFrame() override;

    void setRect(std::shared_ptr<SRect> rect);
    void setCornersVisible(bool visible);
    void setRectChangedCallback(std::function<void(std::shared_ptr<SRect>)> callback);
    void setText(const QString& text, bool red);
    QRect lastRect() const { return m_lastRect; }
    int corner() const { return m_corner; }
    double opacity() const { return m_opacity; }

    // The dragged target geometry fitted to the marked area's ratio (0.75)
    // and minimum (320 x 240), keeping the corner opposite the dragged one;
    // b and t are the border and the bar height in device pixels.
    static QRect FitAspect(const QRect& target, int corner, int b, int t);

public slots:
    void onShowOrHideRectWidget(QVariantList vars);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static qreal DesktopRatio();
    static QPoint Scaled(const QPoint& p, qreal r);
    void hitTestCorner();
    void updateRect();
    void report();
    bool insideScreen(const QRect& target) const;
    QString barStyle(double alpha) const;

    std::shared_ptr<SRect> m_rect;
    QFrame* m_bar = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_size = nullptr;
    QString m_statusText = QStringLiteral("Ready");
    QString m_statusColour = QStringLiteral("white");
    double m_opacity = 1.0;
    bool m_barHover = false;
    QRect m_target;
    bool m_pressed = false;
    QPoint m_pressPos;
    bool m_cornersVisible = true;
    int m_corner = 0;
    int m_border = 4;
    int m_cornerLength = 12;
    std::function<void(std::shared_ptr<SRect>)> m_callback;
    QRect m_lastRect;
    QRect m_screen;
};

// Hands the room service its overlay: the maker the controller base
// registers with the screen facts.
void InstallCaptureOverlayMaker();
