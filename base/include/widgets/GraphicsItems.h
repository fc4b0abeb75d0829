#pragma once

#include "common/QZExport.h"

#include <QGraphicsObject>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QTransform>
#include <memory>

// Animation carriers and picture items of the graphics scene. Each owns one
// property animation of one of its own properties.

class QZ_API GraphicsAutoZoomItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF geometry READ geometry WRITE setGeometry)
public:
    explicit GraphicsAutoZoomItem(QGraphicsItem* parent = nullptr);
    ~GraphicsAutoZoomItem() override;

    virtual void SetItemSize(double width, double height);
    double GetWidth() const { return m_width; }
    double GetHeight() const { return m_height; }

    QRectF geometry() const;
    void setGeometry(const QRectF& rect);

    void StartAutoZoom(const QRectF& from, const QRectF& to, int durationMs, int loopCount);
    void AddZoomValueAt(double step, const QRectF& rect);
    void PauseAutoZoom();
    void ContinueAutoZoom();
    void StopAutoZoom();
    QPropertyAnimation* Animation() const { return m_animation.get(); }

    QRectF boundingRect() const override;

signals:
    void FinishedZoomSignal();
    void NotifyGeometryChangeSignal();

protected:
    double m_width = 0;
    double m_height = 0;

private:
    std::unique_ptr<QPropertyAnimation> m_animation;
};

class QZ_API GraphicsAutoZoomScaleItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF geometryScale READ geometryScale WRITE setGeometryScale)
public:
    explicit GraphicsAutoZoomScaleItem(QGraphicsItem* parent = nullptr);
    ~GraphicsAutoZoomScaleItem() override;

    virtual void SetItemSize(double width, double height);
    double GetWidth() const { return m_width; }
    double GetHeight() const { return m_height; }

    QRectF geometryScale() const { return m_geometryScale; }
    void setGeometryScale(const QRectF& scale);

    void StartAutoZoom(const QRectF& from, const QRectF& to, int durationMs, int loopCount);
    void AddZoomValueAt(double step, const QRectF& rect);
    void PauseAutoZoom();
    void ContinueAutoZoom();
    void StopAutoZoom();
    QPropertyAnimation* Animation() const { return m_animation.get(); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void FinishedZoomSignal();
    void NotifyGeometryScaleChangeSignal();

protected:
    double m_width = 0;
    double m_height = 0;

private:
    std::unique_ptr<QPropertyAnimation> m_animation;
    QRectF m_geometryScale{0, 0, 1, 1};
    QRectF m_startRect{0, 0, 1, 1};
};

class QZ_API GraphicsZoomScaleItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(double zoomScale READ zoomScale WRITE setZoomScale)
public:
    explicit GraphicsZoomScaleItem(QGraphicsItem* parent = nullptr);
    ~GraphicsZoomScaleItem() override;

    virtual void SetItemSize(double width, double height);
    double GetWidth() const { return m_width; }
    double GetHeight() const { return m_height; }

    double zoomScale() const { return m_zoomScale; }
    void setZoomScale(double zoom);

    void SetNormalPos(const QPointF& pos);
    void SetNormalPos(double x, double y);
    void StartAutoZoom(double from, double to, int durationMs, int loopCount);
    void SetZoomAtValue(double step, double zoom);
    void StopAutoZoom();
    bool IsZooming() const { return m_zooming; }
    QPointF Centre() const { return m_centre; }
    QPropertyAnimation* Animation() const { return m_animation.get(); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void NotifyChangeScaleSignal(double zoom);
    void FinishedZoomSignal();

public slots:
    void OnFinishedZoomSlot();

protected:
    double m_width = 0;
    double m_height = 0;

private:
    double m_zoomScale = 1.0;
    double m_startZoom = 1.0;
    std::unique_ptr<QPropertyAnimation> m_animation;
    QPointF m_normalPos;
    QPointF m_centre;
    std::unique_ptr<QTransform> m_transform;
    bool m_zooming = false;
};

// A picture at its own size.
class QZ_API GraphicsPixmapObject : public QGraphicsObject
{
    Q_OBJECT
public:
    GraphicsPixmapObject(const QString& path, QGraphicsItem* parent = nullptr);
    ~GraphicsPixmapObject() override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    double m_width = 0;
    double m_height = 0;
    std::unique_ptr<QPixmap> m_picture;
};

// A picture that spins endlessly, one turn per period.
class QZ_API RotationGraphicsItem : public QGraphicsObject
{
    Q_OBJECT
public:
    RotationGraphicsItem(const QString& path, QGraphicsItem* parent = nullptr);
    ~RotationGraphicsItem() override;

    virtual void SetItemSize(double width, double height);
    void StartRotation(int periodMs);
    void StopRotation();
    QPropertyAnimation* Animation() const { return m_animation.get(); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    double m_width = 0;
    double m_height = 0;
    std::unique_ptr<QPropertyAnimation> m_animation;
    std::unique_ptr<QPixmap> m_picture;
};
