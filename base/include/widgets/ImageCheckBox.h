#pragma once

#include "common/QZExport.h"
#include "widgets/ToggleButtonLook.h"

#include <QCheckBox>
#include <QColor>

// Check box drawn from two picture sets, one for unchecked and one for
// checked; the text starts 6 px right of the unchecked picture.
class QZ_API ImageCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit ImageCheckBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    void SetNormalImage(const QRect& drawRect, const QString& path, const QRect& normal, bool useHover,
                        const QRect& hover, bool usePressed, const QRect& pressed, bool useDisabled,
                        const QRect& disabled);
    void SetNormalImage(const QString& path, const QRect& normal, bool useHover, const QRect& hover,
                        bool usePressed, const QRect& pressed, bool useDisabled, const QRect& disabled);
    void SetNormalImage(const QString& path, bool useHover, bool usePressed, bool useDisabled);
    void SetCheckedImage(const QRect& drawRect, const QString& path, const QRect& normal, bool useHover,
                         const QRect& hover, bool usePressed, const QRect& pressed, bool useDisabled,
                         const QRect& disabled);
    void SetCheckedImage(const QString& path, const QRect& normal, bool useHover, const QRect& hover,
                         bool usePressed, const QRect& pressed, bool useDisabled, const QRect& disabled);
    void SetCheckedImage(const QString& path, bool useHover, bool usePressed, bool useDisabled);

    void SetTextColor(int textFlags, const QColor& normal, bool useHover, const QColor& hover,
                      bool usePressed, const QColor& pressed, bool useDisabled, const QColor& disabled);

    // Where the text goes at the current size.
    QRect TextRect() const;
    // The picture rectangle of the set the next paint shows.
    QRect CurrentSourceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DrawImage(QPainter& painter);
    void DrawUncheckImage(QPainter& painter);
    void DrawCheckedImage(QPainter& painter);
    void doDrawImage(QPainter& painter, const StatePicture<QRect>& set);
    void DrawText(QPainter& painter);

    ToggleButtonLook m_look;
};
