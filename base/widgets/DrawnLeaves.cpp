#include "widgets/DrawnLeaves.h"

#include <QEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

namespace {

// Names the parent a leaf of it is drawn by.
const char* const kDrawnBy = "tavloDrawnBy";

} // namespace

LeafDrawing::~LeafDrawing() = default;

DrawnLeaves::DrawnLeaves(QWidget* parent) : QObject(parent), m_parent(parent) {}

// Made by its parent and destroyed with it, before the leaves: they go
// with the parent, and a filter's object takes its filters with it.
DrawnLeaves::~DrawnLeaves() = default;

void DrawnLeaves::Adopt(const QList<QWidget*>& leaves)
{
    QList<QPointer<QWidget>> kept;
    for (QWidget* leaf : leaves) {
        // A background Qt fills before the leaf's paint is not the leaf's to
        // draw: such a leaf paints itself.
        if (leaf && leaf->parentWidget() == m_parent && !leaf->isWindow() &&
            dynamic_cast<LeafDrawing*>(leaf) != nullptr && !leaf->autoFillBackground() &&
            !leaf->testAttribute(Qt::WA_StyledBackground) && leaf->styleSheet().isEmpty() &&
            leaf->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) {
            kept.append(leaf);
        }
    }
    for (const QPointer<QWidget>& leaf : m_leaves) {
        if (leaf && !kept.contains(leaf)) {
            Release(leaf);
        }
    }
    for (const QPointer<QWidget>& leaf : kept) {
        if (!m_leaves.contains(leaf)) {
            leaf->setProperty(kDrawnBy, QVariant::fromValue(static_cast<QObject*>(this)));
            leaf->installEventFilter(this);
            leaf->setUpdatesEnabled(false);
        }
    }
    m_leaves = kept;
    m_parent->update();
}

void DrawnLeaves::Release(QWidget* leaf)
{
    leaf->removeEventFilter(this);
    leaf->setProperty(kDrawnBy, QVariant());
    // Turned on again, the leaf repaints itself.
    leaf->setUpdatesEnabled(true);
}

bool DrawnLeaves::Draws(const QWidget* leaf) const
{
    for (const QPointer<QWidget>& kept : m_leaves) {
        if (kept == leaf) {
            return true;
        }
    }
    return false;
}

void DrawnLeaves::Draw(QPainter& painter) const
{
    if (m_leaves.isEmpty()) {
        return;
    }
    // Stacking order: a later sibling is drawn over an earlier one.
    for (QObject* child : m_parent->children()) {
        if (!child->isWidgetType()) {
            continue;
        }
        auto* leaf = static_cast<QWidget*>(child);
        if (leaf->isHidden() || !Draws(leaf)) {
            continue;
        }
        const QRect placed = leaf->geometry() & m_parent->rect();
        if (placed.isEmpty()) {
            continue;
        }
        // What a painter begun on the leaf starts with.
        painter.save();
        painter.translate(leaf->pos());
        painter.setClipRect(placed.translated(-leaf->pos()));
        painter.setLayoutDirection(leaf->layoutDirection());
        painter.setFont(leaf->font());
        painter.setPen(QPen(leaf->palette().brush(leaf->foregroundRole()), 1));
        painter.setBackground(leaf->palette().brush(leaf->backgroundRole()));
        dynamic_cast<LeafDrawing*>(leaf)->DrawLeaf(painter);
        painter.restore();
    }
}

void DrawnLeaves::Update(QWidget* leaf)
{
    if (leaf == nullptr) {
        return;
    }
    if (leaf->updatesEnabled() || leaf->parentWidget() == nullptr) {
        leaf->update();
        return;
    }
    if (!leaf->property(kDrawnBy).isNull() && leaf->isVisible()) {
        leaf->parentWidget()->update(leaf->geometry());
    }
}

bool DrawnLeaves::eventFilter(QObject* watched, QEvent* event)
{
    auto* leaf = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
        m_parent->update(leaf->geometry());
        break;
    case QEvent::Resize:
        m_parent->update(QRect(leaf->pos(), static_cast<QResizeEvent*>(event)->oldSize()));
        m_parent->update(leaf->geometry());
        break;
    case QEvent::Move: {
        // Where it was, and where it is.
        const auto* moved = static_cast<QMoveEvent*>(event);
        m_parent->update(QRect(moved->oldPos(), leaf->size()));
        m_parent->update(leaf->geometry());
        break;
    }
    case QEvent::ParentAboutToChange:
        m_parent->update(leaf->geometry());
        Release(leaf);
        m_leaves.removeAll(leaf);
        break;
    default:
        break;
    }
    return false;
}
