#pragma once

#include "common/QZExport.h"
#include "widgets/DrawnLeaves.h"
#include "widgets/KeptText.h"

#include <QBrush>
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QSizePolicy>
#include <QSlider>
#include <QWidget>
#include <memory>

// A dialog filled with one colour (nothing else of the dialog is drawn).
class QZ_API BackgroundColorDialog : public QDialog
{
    Q_OBJECT
public:
    BackgroundColorDialog(const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_brush;
};

// A widget filled with one colour.
class QZ_API BackgroundColorFrame : public QWidget
{
    Q_OBJECT
public:
    BackgroundColorFrame(const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_brush;
};

// A widget showing one picture stretched over it.
class QZ_API BackgroundImageFrame : public QWidget, public LeafDrawing
{
    Q_OBJECT
public:
    BackgroundImageFrame(const QString& path, QWidget* parent = nullptr);
    // A picture read already (the splash's, decoded beside the start-up).
    BackgroundImageFrame(const QPixmap& picture, QWidget* parent);
    bool HasPicture() const { return !m_picture->isNull(); }
    void SetPicture(const QPixmap& picture);
    void DrawLeaf(QPainter& painter) override;
    bool DrawsInside() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QPixmap> m_picture;
};

// A label whose text is one plain line (no pixmap, no wrap, no markup, not
// selectable) answers its size hints from one measure of the text, as Qt's
// label would from three; any other label answers as Qt's does. The hints
// are kept until what they rest on changes (the text, font, margins, indent,
// frame, alignment, format, minimum size or size policy).
class QZ_API OneLineLabel : public QLabel
{
    Q_OBJECT
public:
    explicit OneLineLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    struct HintKey
    {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        int frameWidth = 0;
        int alignment = 0;
        int format = 0;
        QSize minimum;
        QSizePolicy policy;
        bool operator==(const HintKey& other) const;
    };
    // False where Qt's own hints apply.
    bool IsOneLine() const;
    QSize OneLineHint() const;

    mutable HintKey m_key;
    mutable QSize m_hint;
    mutable bool m_hintKept = false;
};

// A label that shortens its text with an ellipsis on the right to fit.
class QZ_API ElideColorLabel : public OneLineLabel, public LeafDrawing
{
    Q_OBJECT
public:
    explicit ElideColorLabel(QWidget* parent = nullptr);
    void SetTextColor(int textFlags, const QColor& color);
    // The text as the next paint shows it.
    QString ElidedText() const;
    void DrawLeaf(QPainter& painter) override { DrawText(painter); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void DrawText(QPainter& painter);

private:
    int m_textFlags = Qt::AlignCenter;
    QColor m_textColor;
    // Member names on tiles repaint with every frame under them.
    mutable KeptElision m_elision;
    KeptTextLine m_line;
};

// Caption area of a frameless window: dragging it with the left button
// moves the window. A maximized window is not dragged.
class QZ_API MoveWindowCaption : public QWidget
{
    Q_OBJECT
public:
    explicit MoveWindowCaption(QWidget* parent = nullptr);
    bool IsDragging() const { return m_dragging; }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint m_lastPos;
    bool m_dragging = false;
    QPointer<QWidget> m_window;
};

// Horizontal slider that jumps to the pressed position; dragging does not
// move it.
class QZ_API PressSliderProgress : public QSlider
{
    Q_OBJECT
public:
    explicit PressSliderProgress(QWidget* parent = nullptr);
    // The value a press at x gives (truncated toward zero).
    int ValueAt(int x) const;

signals:
    void OnPressProgressSignal(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
