#pragma once

#include "common/QZExport.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QPainter;
class QWidget;

// A widget that can draw what its own paint draws with a painter set up for
// it by someone else (placed, clipped and carrying its direction).
class QZ_API LeafDrawing
{
public:
    virtual ~LeafDrawing();
    virtual void DrawLeaf(QPainter& painter) = 0;
    // True when DrawLeaf never draws outside the widget's rect(): its
    // painter then needs no clip to it.
    virtual bool DrawsInside() const { return false; }
};

// Leaves drawn by their parent in the parent's own paint. A row over a
// running video is repainted with every frame, and with it every widget on
// it, each with a painter of its own and its own drawing, more than the
// little each draws. The parent draws them instead, with the same calls on
// the same pixels, and a leaf's own paint event ends here unpainted.
//
// A leaf stays an ordinary widget: its updates stay on, so whatever changes
// what it shows (a text set through QLabel, a level, its showing, moving or
// a new palette) repaints its place as any widget's would, and that place
// is painted by its parent. No writer of a leaf has anything to remember.
// (A leaf whose updates were off would drop every such repaint: the source
// check "widget_updates" refuses that.)
//
// Threads: GUI thread.
class QZ_API DrawnLeaves : public QObject
{
    Q_OBJECT
public:
    explicit DrawnLeaves(QWidget* parent);
    ~DrawnLeaves() override;

    // The leaves among `leaves` that can be drawn (direct children of the
    // parent that implement LeafDrawing, have no children, no background of
    // their own and do not claim to paint every pixel) are drawn by the
    // parent from now on; those drawn before and not named again paint
    // themselves again.
    void Adopt(const QList<QWidget*>& leaves);
    // Draws the shown leaves in their stacking order, each as its own
    // paint would; the painter is the parent's, at the parent's origin,
    // and is left as it was.
    void Draw(QPainter& painter);
    bool Draws(const QWidget* leaf) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Leaf
    {
        QPointer<QWidget> widget;
        LeafDrawing* drawing = nullptr;
    };
    void Release(QWidget* leaf);
    // The leaves in their parent's stacking order (a later one over an
    // earlier one).
    void Order();

    QWidget* m_parent = nullptr;
    QList<Leaf> m_leaves;
    bool m_ordered = false;
};
