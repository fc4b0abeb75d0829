#include "testmode/LayoutCheck.h"

#include "widgets/AnimatedButtons.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageColorButton.h"
#include "widgets/PlatformFaces.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRadioButton>
#include <QRawFont>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>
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

// A label that shows its text cut with an ellipsis: one that elides as it
// paints (its own width then is too small), or one whose code set a cut
// form of the text its tooltip holds whole (cut against a width it had
// then, which may not be the one it has now).
bool Elided(QLabel* label, QStringList& out)
{
    const QChar ellipsis(0x2026);
    QString whole;
    if (auto* eliding = qobject_cast<ElideColorLabel*>(label)) {
        if (eliding->ElidedText() == label->text()) {
            return false;
        }
        whole = label->text();
    } else {
        const QString shown = label->text();
        const QString tip = QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText().trimmed();
        if (!shown.endsWith(ellipsis) || tip.size() < shown.size() || !tip.startsWith(shown.chopped(1))) {
            return false;
        }
        whole = tip;
    }
    out << QStringLiteral("%1 \"%2\" is cut to \"%3\": needs %4, has %5")
               .arg(NameOf(label), whole.left(60),
                    qobject_cast<ElideColorLabel*>(label) ? static_cast<ElideColorLabel*>(label)->ElidedText()
                                                          : label->text())
               .arg(QFontMetrics(label->font()).horizontalAdvance(whole))
               .arg(label->contentsRect().width());
    return true;
}

void ClippedLabel(QLabel* label, QStringList& out)
{
    const QString text = label->text();
    if (text.trimmed().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull()) {
        return;
    }
    if (Elided(label, out)) {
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

// A picture button draws a text too wide for it smaller, then elided: it
// does not fit.
void SqueezedButton(ImageColorButton* button, QStringList& out)
{
    if (button->TextShowsWhole()) {
        return;
    }
    out << QStringLiteral("%1 \"%2\" is squeezed: needs %3, has %4")
               .arg(NameOf(button), button->text().left(60))
               .arg(qCeil(button->TextNeedsWidth()))
               .arg(qFloor(button->TextRoomWidth()));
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
    // them. Not more than the button itself: a sheet with no margins leaves
    // nothing of the slack.
    const int slack = kind == &QPushButton::staticMetaObject ? 12 : 2;
    const int text = QFontMetrics(button->font()).horizontalAdvance(button->text()) +
                     (button->icon().isNull() ? 0 : button->iconSize().width());
    if (need > button->width() + slack || text > button->width()) {
        out << QStringLiteral("%1 \"%2\" needs %3, has %4")
                   .arg(NameOf(button), button->text().left(60))
                   .arg(text > button->width() ? text : need)
                   .arg(button->width());
    }
}

// A combo box cuts its chosen text as it paints when the text is wider
// than its field: the whole text must then be in its tooltip.
void CutCombo(QComboBox* box, QStringList& out)
{
    const QString text = box->currentText();
    if (text.trimmed().isEmpty() || box->isEditable()) {
        return;
    }
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.currentText = text;
    option.currentIcon = box->itemIcon(box->currentIndex());
    option.iconSize = box->iconSize();
    const QRect field =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    int need = QFontMetrics(box->font()).horizontalAdvance(text);
    if (!option.currentIcon.isNull()) {
        need += option.iconSize.width() + 4;
    }
    // (A pixel or two of rounding is no cut.)
    if (need <= field.width() + 2) {
        return;
    }
    const QString tip = QTextDocumentFragment::fromHtml(box->toolTip()).toPlainText().trimmed();
    if (tip.contains(text.trimmed())) {
        return;
    }
    out << QStringLiteral("%1 \"%2\" is cut without its whole text in a tooltip: needs %3, has %4")
               .arg(NameOf(box), text.left(60))
               .arg(need)
               .arg(field.width());
}

// Inside a scroll area's viewport a widget may reach past the window: the
// area scrolls to it.
bool Scrolled(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* at = widget->parentWidget(); at != nullptr && at != window; at = at->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(at->parentWidget())) {
            if (area->viewport() == at) {
                return true;
            }
        }
    }
    return false;
}

// A shown widget that reaches past its window's edge: the window cuts it.
void CutByWindow(QWidget* widget, QWidget* window, QStringList& out)
{
    if (widget == window || Scrolled(widget, window)) {
        return;
    }
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // (A pixel of rounding is no cut.)
    if (!window->rect().adjusted(-1, -1, 1, 1).contains(inWindow)) {
        out << QStringLiteral("%1 at %2,%3 %4x%5 is cut by its window of %6x%7")
                   .arg(NameOf(widget))
                   .arg(inWindow.x())
                   .arg(inWindow.y())
                   .arg(inWindow.width())
                   .arg(inWindow.height())
                   .arg(window->width())
                   .arg(window->height());
    }
}

bool ItemShown(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0.0) {
            return false;
        }
    }
    return true;
}

// A Qt Quick page's items, its root first; none before it has loaded.
QList<QQuickItem*> ItemsOf(QQuickWidget* view)
{
    QQuickItem* root = view->rootObject();
    if (root == nullptr) {
        return {};
    }
    QList<QQuickItem*> items{root};
    items += root->findChildren<QQuickItem*>();
    return items;
}

// The texts of a Qt Quick page that elide or drop lines (a placeholder
// cut to "..." included): Text items report it as "truncated".
void TruncatedItems(QQuickWidget* view, QStringList& out)
{
    for (QQuickItem* item : ItemsOf(view)) {
        const QVariant truncated = item->property("truncated");
        if (!truncated.isValid() || !truncated.toBool() || !ItemShown(item)) {
            continue;
        }
        const QString name =
            item->objectName().isEmpty()
                ? (item->parentItem() != nullptr ? item->parentItem()->objectName() : QString())
                : item->objectName();
        out << QStringLiteral("%1 (%2) in %3 \"%4\" is cut to %5x%6")
                   .arg(name.isEmpty() ? QStringLiteral("?") : name,
                        QLatin1String(item->metaObject()->className()), NameOf(view),
                        item->property("text").toString().left(60))
                   .arg(item->width())
                   .arg(item->height());
    }
}

// The faces a text's letters are drawn with in font, its other scripts'
// fall-back faces included.
void FacesOfRun(const QString& text, const QFont& font, QStringList& faces)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString face = run.rawFont().familyName();
        if (!faces.contains(face, Qt::CaseInsensitive)) {
            faces << face;
        }
    }
}

// The same for a plain or a rich text (whose runs may name faces of their
// own).
QStringList FacesOf(const QString& text, const QFont& font, bool rich)
{
    QStringList faces;
    if (!rich) {
        FacesOfRun(text, font, faces);
        return faces;
    }
    QTextDocument document;
    document.setDefaultFont(font);
    document.setHtml(text);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid()) {
                FacesOfRun(fragment.text(), fragment.charFormat().font().resolve(font), faces);
            }
        }
    }
    return faces;
}

void SerifText(const QString& who, const QString& text, const QFont& font, bool rich, QStringList& out)
{
    if (text.trimmed().isEmpty()) {
        return;
    }
    for (const QString& face : FacesOf(text, font, rich)) {
        if (platformfaces::SerifFace(face)) {
            out << QStringLiteral("%1 \"%2\" is drawn in the serif face %3 (its font names \"%4\")")
                       .arg(who, text.left(60), face, font.family());
        }
    }
}

// The texts a widget shows in its own font.
void SerifWidget(QWidget* widget, QStringList& out)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->pixmap(Qt::ReturnByValue).isNull()) {
            SerifText(NameOf(widget), label->text(), label->font(), !Plain(label), out);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        SerifText(NameOf(widget), button->text(), button->font(), false, out);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        SerifText(NameOf(widget), edit->text().isEmpty() ? edit->placeholderText() : edit->text(),
                  edit->font(), false, out);
    }
}

void SerifItems(QQuickWidget* view, QStringList& out)
{
    for (QQuickItem* item : ItemsOf(view)) {
        const QVariant font = item->property("font");
        const QVariant text = item->property("text");
        if (font.type() != QVariant::Font || text.type() != QVariant::String || !ItemShown(item)) {
            continue;
        }
        const QString name = item->objectName().isEmpty() ? QStringLiteral("?") : item->objectName();
        SerifText(QStringLiteral("%1 (%2) in %3")
                      .arg(name, QLatin1String(item->metaObject()->className()), NameOf(view)),
                  text.toString(), font.value<QFont>(), false, out);
    }
}

// A button without a text shows a picture only: a user learns what it does
// from its tooltip.
void Unnamed(QAbstractButton* button, QStringList& out)
{
    if (!button->text().trimmed().isEmpty() || !button->toolTip().trimmed().isEmpty() ||
        !button->accessibleName().trimmed().isEmpty() || !button->isEnabled()) {
        return;
    }
    // (A check box's or radio button's own text may sit in a label beside.)
    if (qobject_cast<QCheckBox*>(button) != nullptr || qobject_cast<QRadioButton*>(button) != nullptr) {
        return;
    }
    out << QStringLiteral("%1 shows a picture without a tooltip").arg(NameOf(button));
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
        CutByWindow(widget, window, findings.clipped);
        if (auto* view = qobject_cast<QQuickWidget*>(widget)) {
            TruncatedItems(view, findings.clipped);
            SerifItems(view, findings.serif);
            continue;
        }
        SerifWidget(widget, findings.serif);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            Unnamed(button, findings.unnamed);
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            ClippedLabel(label, findings.clipped);
        } else if (auto* picture = qobject_cast<ImageColorButton*>(widget)) {
            SqueezedButton(picture, findings.clipped);
        } else if (auto* zooming = qobject_cast<ImageAutoZoomButton*>(widget)) {
            if (!zooming->TextFits()) {
                findings.clipped << QStringLiteral("%1 \"%2\" does not fit its picture's text room at %3x%4")
                                        .arg(NameOf(zooming), zooming->text().left(60))
                                        .arg(zooming->width())
                                        .arg(zooming->height());
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            ClippedButton(button, findings.clipped);
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            CutCombo(box, findings.clipped);
        }
    }
    return findings;
}

} // namespace layoutcheck
