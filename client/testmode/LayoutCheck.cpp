#include "testmode/LayoutCheck.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>

namespace layoutcheck {
namespace {

QString NameOf(const QWidget* widget)
{
    const QString name = widget->objectName().isEmpty() ? QStringLiteral("?") : widget->objectName();
    return QStringLiteral("%1 (%2) in %3")
        .arg(name, QLatin1String(widget->metaObject()->className()),
             widget->window()->objectName().isEmpty()
                 ? QLatin1String(widget->window()->metaObject()->className())
                 : widget->window()->objectName());
}

// The widgets a box or grid layout places, its sub-layouts' included.
void PlacedWidgets(QLayout* layout, QList<QWidget*>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget()) {
            if (!widget->isHidden() && !widget->isWindow()) {
                out << widget;
            }
        } else if (QLayout* inner = item->layout()) {
            PlacedWidgets(inner, out);
        }
    }
}

void Overlaps(QWidget* owner, QStringList& out)
{
    QLayout* layout = owner->layout();
    if (layout == nullptr ||
        (qobject_cast<QBoxLayout*>(layout) == nullptr && qobject_cast<QGridLayout*>(layout) == nullptr)) {
        return;
    }
    QList<QWidget*> placed;
    PlacedWidgets(layout, placed);
    for (int i = 0; i < placed.size(); ++i) {
        for (int j = i + 1; j < placed.size(); ++j) {
            const QRect both = placed[i]->geometry().intersected(placed[j]->geometry());
            // (A shared border pixel is no overlap.)
            if (both.width() > 1 && both.height() > 1) {
                out << QStringLiteral("%1 overlaps %2 by %3x%4")
                           .arg(NameOf(placed[i]), NameOf(placed[j]))
                           .arg(both.width())
                           .arg(both.height());
            }
        }
    }
}

bool Plain(const QLabel* label)
{
    return label->textFormat() == Qt::PlainText ||
           (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

void ClippedLabel(QLabel* label, QStringList& out)
{
    const QString text = label->text();
    if (text.trimmed().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull()) {
        return;
    }
    const QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics metrics(label->font());
    int needW = 0;
    int needH = 0;
    if (label->wordWrap()) {
        needH = label->heightForWidth(label->width());
        needW = 0;
    } else if (Plain(label)) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            needW = std::max(needW, metrics.horizontalAdvance(line));
        }
        needH = metrics.height() * lines.size();
    } else {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        needW = int(document.idealWidth());
        needH = int(document.size().height());
    }
    // (A pixel or two of rounding is no clipping.)
    if (needW > room.width() + 2 || needH > label->height() + 2) {
        out << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                   .arg(NameOf(label), text.left(60))
                   .arg(needW)
                   .arg(needH)
                   .arg(room.width())
                   .arg(label->height());
    }
}

void ClippedButton(QAbstractButton* button, QStringList& out)
{
    // Only the standard buttons: a button that paints itself fits its text
    // its own way.
    const QMetaObject* kind = button->metaObject();
    if (kind != &QPushButton::staticMetaObject && kind != &QCheckBox::staticMetaObject &&
        kind != &QRadioButton::staticMetaObject) {
        return;
    }
    if (button->text().trimmed().isEmpty()) {
        return;
    }
    const int need = button->sizeHint().width();
    // A push button's hint carries the style's margins; its text may use
    // them.
    const int slack = kind == &QPushButton::staticMetaObject ? 12 : 2;
    if (need > button->width() + slack) {
        out << QStringLiteral("%1 \"%2\" needs %3, has %4")
                   .arg(NameOf(button), button->text().left(60))
                   .arg(need)
                   .arg(button->width());
    }
}

} // namespace

Findings Check(QWidget* window)
{
    Findings findings;
    if (window == nullptr || !window->isVisible()) {
        return findings;
    }
    QList<QWidget*> widgets{window};
    widgets += window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || (widget != window && widget->window() != window)) {
            continue;
        }
        Overlaps(widget, findings.overlaps);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            ClippedLabel(label, findings.clipped);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            ClippedButton(button, findings.clipped);
        }
    }
    return findings;
}

} // namespace layoutcheck
