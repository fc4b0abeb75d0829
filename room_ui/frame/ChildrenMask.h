#pragma once

#include <QObject>

class QWidget;

// Cuts a transparent top-level window to its visible child widgets (to a
// child's own mask where it has one) and keeps the cut up to date. Without a compositing manager the
// transparent rest of such a window shows black over what lies beneath; with one, clicks there still belong
// to the window beneath.
//
// Threads: GUI thread.
class ChildrenMask : public QObject
{
public:
    // Owned by window.
    static ChildrenMask* Keep(QWidget* window);
    // A child changed its own mask (no event tells of that).
    void Update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ChildrenMask(QWidget* window);

    QWidget* m_window;
};
