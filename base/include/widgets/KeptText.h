#pragma once

#include "common/QZExport.h"

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;
class QTextLayout;

// One line of text drawn as QPainter::drawText(rect, flags, text) draws it,
// pixel for pixel, with its shaping kept between paints while the text, the
// painter's font, the rectangle and the flags stay the same. Text that
// drawText would treat specially (line breaks, tabs, mnemonics, leading or
// trailing spaces, length variants, wrapping, decorated fonts) is handed to
// drawText itself. For a text repainted often unchanged, such as a label
// over a running video, where shaping is most of a paint.
class QZ_API KeptTextLine
{
public:
    KeptTextLine();
    ~KeptTextLine();
    KeptTextLine(const KeptTextLine&) = delete;
    KeptTextLine& operator=(const KeptTextLine&) = delete;

    void Draw(QPainter& painter, const QRect& rect, int flags, const QString& text);
    // Whether Draw lays that text out itself (else drawText does).
    static bool Keeps(const QFont& font, int flags, const QString& text);

private:
    QString m_text;
    QFont m_font;
    QRect m_rect;
    int m_flags = 0;
    int m_dpi = 0;
    std::unique_ptr<QTextLayout> m_layout;
    qreal m_xoff = 0;
    qreal m_yoff = 0;
    bool m_clip = false;
};

// A text cut with "…" at its right to a width, as QFontMetrics(font)
// elidedText cuts it, kept while the text, the font and the width stay:
// measuring a text for its ellipsis shapes all of it, and a label over a
// running video is repainted with every frame.
class QZ_API KeptElision
{
public:
    const QString& Shown(const QString& text, const QFont& font, int width);

private:
    QString m_text;
    QFont m_font;
    int m_width = -1;
    QString m_shown;
};

// A QLabel whose plain, single-line, enabled text is drawn through a
// KeptTextLine; any other label (rich text, pictures, frames, margins,
// wrapping, disabled, a style sheet's style) paints as QLabel does.
// Shortened, it asks a layout for its whole text but makes do with a first
// letter and an ellipsis, and shows as much as its width holds: a name on
// a narrow bar is cut with "…" rather than drawn under the next widget.
class QZ_API KeptTextLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString shownText READ ShownText)
public:
    explicit KeptTextLabel(QWidget* parent = nullptr);

    void SetShortened(bool shortened);
    // The text as the next paint shows it.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KeptTextLine m_line;
    bool m_shortened = false;
    mutable KeptElision m_shortening;
};
