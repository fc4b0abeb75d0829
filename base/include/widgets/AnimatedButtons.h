#pragma once

#include "common/QZExport.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPushButton>
#include <QSharedPointer>
#include <memory>
#include <vector>

class QPropertyAnimation;
class QTimer;

// One text line of ImageAutoZoomButton; its rectangle is in fractions of the
// button's size, so the text follows the button while it zooms.
struct QZ_API ButtonTextLine
{
    int flags = Qt::AlignCenter;
    QFont font;
    QColor color;
    QRectF rect;
    QString text;
};

// A button that, on hover, grows its own geometry about a centre point and
// shrinks back, carrying its picture and text lines with it.
class QZ_API ImageAutoZoomButton : public QPushButton
{
    Q_OBJECT
public:
    ImageAutoZoomButton(const QString& path, int durationMs, QWidget* parent = nullptr);
    ~ImageAutoZoomButton() override;

    void SetCenterPointSize(const QSizeF& normalSize, const QSizeF& zoomSize, const QPointF& centre);
    void SetTextInfo(const QFont& font, const QColor& color, const QRectF& rect);
    void AddTextInfo(int flags, const QFont& font, const QColor& color, const QRectF& rect,
                     const QString& text);
    void UpdateTextInfoText(int index, const QString& text);

    QPropertyAnimation* Animation() const { return m_animation; }
    int TextLineCount() const { return m_textLines.size(); }
    QString TextLineText(int index) const;
    // Pixel rectangle of a rectangle in fractions, at the current size.
    QRectF ToPixels(const QRectF& fractions) const;
    // The text a line shows at the current size.
    QString ShownText(int index) const;
    // Whether the button's own text, wrapped at word boundaries when one
    // line does not hold it, fits the text rectangle at the current size.
    bool TextFits() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::unique_ptr<QPixmap> m_picture;
    QPropertyAnimation* m_animation = nullptr;
    QFont m_textFont;
    QColor m_textColor;
    QRectF m_textRect;
    bool m_textOn = false;
    QList<QSharedPointer<ButtonTextLine>> m_textLines;
};

// A button that plays its frame pictures once on hover: frames 1 to last,
// one per interval, then frame 0 again.
class QZ_API ImageAnimationButton : public QPushButton
{
    Q_OBJECT
public:
    ImageAnimationButton(int intervalMs, QWidget* parent = nullptr);
    ~ImageAnimationButton() override;

    void AddAnimationFrameImagePath(const QString& path);
    int CurrentFrame() const { return m_current; }
    bool IsPlaying() const;

public slots:
    void OnPlayNextPixmap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_intervalMs = 0;
    std::vector<std::unique_ptr<QPixmap>> m_frames;
    QTimer* m_timer = nullptr;
    int m_current = -1;
    int m_last = -1;
};
