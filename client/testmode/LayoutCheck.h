#pragma once

#include <QStringList>

class QWidget;

// What a look at a window finds wrong, without a person: widgets that a box
// or grid layout puts side by side but that overlap on the screen, and
// texts that do not fit their widget (a label's line wider than the label,
// or more lines than its height holds, a wrapped sentence cut after its
// first lines included; a label's text cut with an ellipsis, by the label
// as it paints or by the code that set it against a width it had then; a
// plain button's or check box's text wider than the button; a picture
// button's text drawn smaller or elided to fit, or a zooming picture
// button's text wider or taller than its room; a Qt Quick text that
// elides or drops lines; a combo box's chosen text cut without the whole
// of it in the box's tooltip), and widgets that reach past the edge of their
// window (outside a scroll area); and texts drawn in a serif face (a
// label's, a button's, an edit's or a Qt Quick text's, every face its
// letters are drawn with, the fall-back faces of other scripts included);
// and buttons that show only a picture with no tooltip to name them.
// Each finding is one line naming the window, the widget (object name and
// class) and the text.
//
// Threads: GUI thread.
namespace layoutcheck {

struct Findings
{
    QStringList overlaps;
    QStringList clipped;
    QStringList serif;
    QStringList unnamed;
};

// The shown widgets of window (itself included) looked at.
Findings Check(QWidget* window);

} // namespace layoutcheck
