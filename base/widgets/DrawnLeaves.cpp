#include "widgets/DrawnLeaves.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

LeafDrawing::~LeafDrawing() = default;

DrawnLeaves::DrawnLeaves(QWidget* parent) : QObject(parent), m_parent(parent) {}

// Made by its parent and destroyed with it, before the leaves: they go
// with the parent, and a filter's object takes its filters with it.
DrawnLeaves::~DrawnLeaves() = default;

void DrawnLeaves::Adopt(const QList<QWidget*>& leaves)
{
    QList<Leaf> kept;
    for (QWidget* leaf : leaves) {
        // A background Qt fills before the leaf's paint is not the leaf's to
        // draw, and a leaf that claims every pixel of its place is painted
        // by Qt alone, without its parent under it: such a leaf paints
        // itself.
        auto* drawing = dynamic_cast<LeafDrawing*>(leaf);
        if (leaf && drawing && leaf->parentWidget() == m_parent && !leaf->isWindow() &&
            !leaf->autoFillBackground() && !leaf->testAttribute(Qt::WA_StyledBackground) &&
            !leaf->testAttribute(Qt::WA_OpaquePaintEvent) &&
            !leaf->testAttribute(Qt::WA_NoSystemBackground) && leaf->styleSheet().isEmpty() &&
            leaf->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) {
            kept.append({leaf, drawing});
        }
    }
    const auto named = [&kept](const QWidget* leaf) {
        return std::any_of(kept.begin(), kept.end(), [leaf](const Leaf& k) { return k.widget == leaf; });
    };
    for (const Leaf& leaf : m_leaves) {
        if (leaf.widget && !named(leaf.widget)) {
            Release(leaf.widget);
        }
    }
    for (const Leaf& leaf : kept) {
        if (!Draws(leaf.widget)) {
            leaf.widget->installEventFilter(this);
        }
    }
    m_leaves = kept;
    m_ordered = false;
    m_parent->update();
}

void DrawnLeaves::Release(QWidget* leaf)
{
    leaf->removeEventFilter(this);
    // It paints itself from now on.
    leaf->update();
}

bool DrawnLeaves::Draws(const QWidget* leaf) const
{
    return leaf != nullptr &&
           std::any_of(m_leaves.begin(), m_leaves.end(), [leaf](const Leaf& k) { return k.widget == leaf; });
}

void DrawnLeaves::Order()
{
    m_leaves.erase(std::remove_if(m_leaves.begin(), m_leaves.end(), [](const Leaf& k) { return !k.widget; }),
                   m_leaves.end());
    const QObjectList& children = m_parent->children();
    std::stable_sort(m_leaves.begin(), m_leaves.end(), [&children](const Leaf& a, const Leaf& b) {
        return children.indexOf(a.widget.data()) < children.indexOf(b.widget.data());
    });
    m_ordered = true;
}

void DrawnLeaves::Draw(QPainter& painter)
{
    if (m_leaves.isEmpty()) {
        return;
    }
    if (!m_ordered) {
        Order();
    }
    const QRect inside = m_parent->rect();
    for (const Leaf& kept : m_leaves) {
        QWidget* leaf = kept.widget.data();
        if (leaf == nullptr || leaf->isHidden()) {
            continue;
        }
        const QRect placed = leaf->geometry() & inside;
        if (placed.isEmpty()) {
            continue;
        }
        // What a painter begun on the leaf starts with.
        painter.save();
        painter.translate(leaf->pos());
        // (A clip costs its region's work for each leaf at every frame.)
        if (placed != leaf->geometry() || !kept.drawing->DrawsInside()) {
            painter.setClipRect(placed.translated(-leaf->pos()));
        }
        painter.setLayoutDirection(leaf->layoutDirection());
        // A font set anew is resolved anew and its glyphs looked up again
        // at the next text; the leaves mostly share their row's.
        const QFont& font = leaf->font();
        if (!(painter.font() == font)) {
            painter.setFont(font);
        }
        const QPalette& palette = leaf->palette();
        painter.setPen(QPen(palette.brush(leaf->foregroundRole()), 1));
        painter.setBackground(palette.brush(leaf->backgroundRole()));
        kept.drawing->DrawLeaf(painter);
        painter.restore();
    }
}

bool DrawnLeaves::eventFilter(QObject* watched, QEvent* event)
{
    auto* leaf = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Paint:
        // Its parent drew it, under this paint's region, in its own paint.
        return true;
    case QEvent::ZOrderChange:
        // Raised or lowered: a child added or removed keeps the others'
        // order.
        m_ordered = false;
        break;
    case QEvent::ParentAboutToChange:
        Release(leaf);
        m_leaves.erase(std::remove_if(m_leaves.begin(), m_leaves.end(),
                                      [leaf](const Leaf& k) { return k.widget == leaf; }),
                       m_leaves.end());
        break;
    default:
        break;
    }
    return false;
}
