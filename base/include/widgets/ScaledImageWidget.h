#pragma once

#include "common/QZExport.h"
#include "widgets/ImageColorButton.h"
#include "widgets/NinePatch.h"

#include <QColor>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

// A widget painted with one nine-part picture. Derived widgets call its
// paint handler as their base painting.
class QZ_API ScaledImageWidget : public QWidget
{
    Q_OBJECT
public:
    ScaledImageWidget(const QString& path, int left, int top, int right, int bottom,
                      QWidget* parent = nullptr);
    ScaledImageWidget(const QPixmap& picture, int left, int top, int right, int bottom,
                      QWidget* parent = nullptr);

    const QPixmap& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    NinePatch::Parts m_source;
    NinePatch::Margins m_margins;
};

// A push button painted with one nine-part picture in every state.
class QZ_API ScaledImageButton : public QPushButton
{
    Q_OBJECT
public:
    ScaledImageButton(const QString& path, int left, int top, int right, int bottom,
                      QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    NinePatch::Parts m_source;
    NinePatch::Margins m_margins;
};

// An ImageColorButton whose state picture is scaled by nine parts over the
// whole button. Note the order of the margins: left, right, top, bottom.
class QZ_API ScaledImageButtonEx : public ImageColorButton
{
    Q_OBJECT
public:
    ScaledImageButtonEx(int left, int right, int top, int bottom, QWidget* parent = nullptr);

    NinePatch::Margins Margins() const { return m_margins; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void doDrawImage(QPainter& painter, const QRectF& target, const QPixmap& picture,
                     const QRectF& source) override;

private:
    NinePatch::Parts m_source;
    NinePatch::Margins m_margins;
};

// Three optional layers, painted in order: a nine-part picture, a picture
// stretched over the widget, a colour fill.
class QZ_API ImageColorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ImageColorWidget(QWidget* parent = nullptr);

    void SetScalePixmap(const QString& path, int left, int top, int right, int bottom);
    void SetPixmapImage(const QString& path);
    void SetBKColor(const QColor& color);

    NinePatch::Margins ScaleMargins() const { return m_margins; }
    bool IsScalePixmapLoaded() const { return m_scaleLoaded; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_scaleLoaded = false;
    QPixmap m_scalePicture;
    NinePatch::Parts m_source;
    NinePatch::Margins m_margins;
    bool m_overlayLoaded = false;
    QPixmap m_overlay;
    bool m_colorSet = false;
    QColor m_color;
};

// Nine-part picture with a notch in one edge (a bubble's pointer). The six
// numbers: left margin, notch x and width (in the picture), top, right and
// bottom margins.
class QZ_API NotchedImagePainter
{
public:
    NotchedImagePainter(NinePatch::Edge edge, const QString& path, int left, int notchX, int notchWidth,
                        int top, int right, int bottom);
    void Paint(QPainter& painter, const QSize& widget) const;
    float Ratio() const { return m_ratio; }
    // Target parts at that widget size.
    NinePatch::NotchParts Targets(const QSize& widget) const;

private:
    NinePatch::Edge m_edge;
    QPixmap m_picture;
    NinePatch::NotchParts m_source;
    NinePatch::Margins m_margins;
    NinePatch::Notch m_notch;
    float m_ratio = 0.0f;
};

class QZ_API ScaledImageTopWidget : public QWidget
{
    Q_OBJECT
public:
    ScaledImageTopWidget(const QString& path, int left, int notchX, int notchWidth, int top, int right,
                         int bottom, QWidget* parent = nullptr);
    const NotchedImagePainter& Painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotchedImagePainter m_painter;
};

class QZ_API ScaledImageTopMenu : public QMenu
{
    Q_OBJECT
public:
    ScaledImageTopMenu(const QString& path, int left, int notchX, int notchWidth, int top, int right,
                       int bottom, QWidget* parent = nullptr);
    const NotchedImagePainter& Painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotchedImagePainter m_painter;
};

class QZ_API ScaledImageBottomWidget : public QWidget
{
    Q_OBJECT
public:
    ScaledImageBottomWidget(const QString& path, int left, int notchX, int notchWidth, int top, int right,
                            int bottom, QWidget* parent = nullptr);
    const NotchedImagePainter& Painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotchedImagePainter m_painter;
};
