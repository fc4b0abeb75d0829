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
};

// Leaves drawn by their parent in the parent's own paint. A row over a
// running video is repainted with every frame, and with it every widget on
// it: each a paint event through the application's filters, its regions
// and a painter of its own, more than the little each draws. The parent
// draws them instead, with the same calls on the same pixels, and Qt
// leaves them out of its painting (their updates are off). They stay
// widgets for everything else: layout, input, tooltips, names.
//
// Every change a leaf shows reaches the parent: its showing, hiding,
// moving, resizing and a new palette, font, style, direction or enabled
// state through a filter on the leaf; a change of what it draws through
// Update, which every leaf's own repaint and every writer of a leaf's text
// calls instead of the leaf's update().
//
// Threads: GUI thread.
class QZ_API DrawnLeaves : public QObject
{
    Q_OBJECT
public:
    explicit DrawnLeaves(QWidget* parent);
    ~DrawnLeaves() override;

    // The leaves among `leaves` that can be drawn (direct children of the
    // parent that implement LeafDrawing, have no children and no
    // background of their own) are drawn by the parent from now on; those
    // drawn before and not named again paint themselves again.
    void Adopt(const QList<QWidget*>& leaves);
    // Draws the shown leaves in their stacking order, each as its own
    // paint would; the painter is the parent's, at the parent's origin,
    // and is left as it was.
    void Draw(QPainter& painter) const;
    bool Draws(const QWidget* leaf) const;

    // Repaints what `leaf` shows: through its parent while the parent draws
    // it, else as update() does.
    static void Update(QWidget* leaf);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Release(QWidget* leaf);

    QWidget* m_parent = nullptr;
    QList<QPointer<QWidget>> m_leaves;
};
