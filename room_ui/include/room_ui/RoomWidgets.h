#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "widgets/DrawnLeaves.h"

#include <QColor>
#include <QMap>
#include <QPen>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

class QPainter;

// Small widgets that the media tool bars and the room's tips place over the
// classroom.
//
// Threads: GUI thread; each is owned by its Qt parent.

// A raised-hand badge over a member's video, blinking between two sprite
// cells every 500 ms while it lives.
class QZUIROOM_API HandUpStateWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HandUpStateWindow(QWidget* parent = nullptr);
    int Ticks() const { return m_ticks; }

public slots:
    void slotTimeOut();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_sprite;
    int m_ticks = 0;
    QTimer m_timer;
};

// The dark tip strip shown while the room chooses its audio channel. Its
// background picture is stretched by nine parts with one-pixel margins.
class QZUIROOM_API AVChangeMaskWnd : public QWidget
{
    Q_OBJECT
public:
    explicit AVChangeMaskWnd(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
};

// A panel filled with a vertical two-colour gradient, start at the top.
class QZUIROOM_API GradientWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GradientWidget(QWidget* parent = nullptr);
    void SetColors(const QColor& start, const QColor& end);
    void SetStartColor(const QColor& start);
    void SetEndColor(const QColor& end);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_start = QColor(0, 0, 0, 0);
    QColor m_end = QColor(0, 0, 0, 255);
};

// A tool bar's row with a picture behind it, drawn by a style sheet's
// rule for the row's name (a border-image, corners) as a sheet on the row
// would draw it. The row itself carries no sheet: a sheet's style would
// become the style of every widget on the row, whose labels then shape
// their text at each paint, and the rule scales its picture at each
// paint, while the row is repainted with every video frame under it. A
// hidden stand-in of the same name carries the sheet; what it draws is
// kept for each size and pixel ratio.
class QZUIROOM_API PictureRow : public QWidget
{
    Q_OBJECT
public:
    PictureRow(const QString& objectName, const QString& sheet, QWidget* parent);
    ~PictureRow() override;
    QString PictureSheet() const;
    // The widgets on the row it draws itself, over its picture (see
    // DrawnLeaves): the row is repainted with every video frame under it.
    void DrawLeaves(const QList<QWidget*>& leaves);
    bool Draws(const QWidget* leaf) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QWidget> m_standIn;
    QPixmap m_drawn;
    DrawnLeaves* m_leaves = nullptr;
};

// The square ring of the intellisense hints: a grey track, an arc whose
// length is the value's share of the range, and the value as text in the
// white centre, arc and text in the colour of the first stop at or above
// the value. Its drawing lives with the hints (tools/ValueRings.cpp).
class QZUIROOM_API RingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RingWidget(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize minimumSizeHint() const override { return QSize(32, 32); }

    void SetRange(double min, double max);
    void SetValue(double value);
    void SetColorStops(const QMap<int, QColor>& stops);
    void SetFormat(const QString& format);
    void SetInnerRatio(float ratio) { m_fInnerRatio = ratio; }
    void SetTextStyle(int style) { m_nTextStyle = style; }
    void SetBaseColor(const QColor& color) { m_baseColor = color; }
    void SetBasePen(const QPen& pen) { m_basePen = pen; }
    void SetDecimals(int decimals) { m_nDecimals = decimals; }

    double Value() const { return m_dValue; }
    double Minimum() const { return m_dMin; }
    double Maximum() const { return m_dMax; }
    QString Format() const { return m_strFormat; }
    int FormatFlags() const { return m_nFormatFlags; }
    // The colour the value is drawn in (the first stop at or above it).
    QColor ValueColor() const;
    // Whether the painting draws an arc (a value above the range's start
    // in a non-empty range).
    bool DrawsArc() const;
    virtual QString FormatValueText(double value) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void PaintBackground(QPainter& painter, const QRectF& outer);
    virtual void PaintTrack(QPainter& painter, const QRectF& outer, const QRectF& inner);
    virtual void PaintValueArc(QPainter& painter, const QRectF& outer, const QRectF& inner);
    virtual QRectF ComputeInnerRect(const QRectF& outer) const;
    virtual void PaintInnerDisc(QPainter& painter, const QRectF& inner);
    virtual void PaintValueText(QPainter& painter, const QRectF& inner);
    virtual void OnFormatChanged();

private:
    double m_dMax = 100.0;
    double m_dMin = 0.0;
    double m_dValue = 0.0;
    float m_fInnerRatio = 0.9f;
    QMap<int, QColor> m_mapColorStops;
    QString m_strFormat = QStringLiteral("%p%");
    int m_nDecimals = 0;
    int m_nFormatFlags = 2;
    QColor m_baseColor = QColor(255, 255, 255, 255);
    QPen m_basePen = QPen(Qt::NoPen);
    int m_nTextStyle = 0;
};
