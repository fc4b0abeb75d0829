#pragma once

#include <QLineEdit>

// The sign-in pages' text field. In right-to-left mode (a phone number in a
// right-to-left interface) the field is laid out right to left but keeps its
// digits readable: the text aligns by whether the field is empty, and the
// Left and Right arrows move the cursor by a rule of their own. With the
// mode off it is a plain line edit aligned left.
//
// Threads: GUI thread only.
class CustomLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    CustomLineEdit(QWidget* parent, const bool& rightToLeft);

    bool eventFilter(QObject* watched, QEvent* event) override;

    bool IsShiftHeld() const { return m_shiftHeld; }

private:
    // The new cursor position for an arrow key (p cursor, n length).
    static int LeftArrowPosition(int p, int n);
    static int RightArrowPosition(int p, int n);

    const bool m_rightToLeft = false;
    bool m_shiftHeld = false;
};
