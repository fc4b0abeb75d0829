#include "utils/CustomLineEdit.h"

#include <QKeyEvent>

CustomLineEdit::CustomLineEdit(QWidget* parent, const bool& rightToLeft)
    : QLineEdit(parent), m_rightToLeft(rightToLeft)
{
    if (!m_rightToLeft) {
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    setLayoutDirection(Qt::RightToLeft);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    installEventFilter(this);
}

int CustomLineEdit::LeftArrowPosition(int p, int n)
{
    if (0 < p && p + 1 < n) {
        return p + 1;
    }
    if (p + 1 == n) {
        return 0;
    }
    if (p == n) {
        return n == 1 ? 0 : 1;
    }
    return p;
}

int CustomLineEdit::RightArrowPosition(int p, int n)
{
    if (p == n) {
        return p;
    }
    if (1 < p && p < n) {
        return p - 1;
    }
    if (p == 0) {
        return n == 1 ? 1 : n - 1;
    }
    return n;
}

bool CustomLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_rightToLeft || watched != this) {
        return QObject::eventFilter(watched, event);
    }
    // The digits read left to right however the field is laid out.
    const int alignment = int(this->alignment());
    if (text().isEmpty()) {
        if (alignment != Qt::AlignRight) {
            setAlignment(Qt::AlignRight);
        }
    } else if (alignment != Qt::AlignLeft) {
        setAlignment(Qt::AlignLeft);
    }

    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int p = cursorPosition();
        const int n = text().size();
        switch (key) {
        case Qt::Key_Shift:
            m_shiftHeld = true;
            break;
        case Qt::Key_Left:
            if (m_shiftHeld) {
                break;
            }
            setCursorPosition(LeftArrowPosition(p, n));
            return true;
        case Qt::Key_Right:
            if (m_shiftHeld) {
                break;
            }
            setCursorPosition(RightArrowPosition(p, n));
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            return true;
        }
        if (key == Qt::Key_Shift) {
            m_shiftHeld = false;
        }
    }
    return QObject::eventFilter(watched, event);
}
