#pragma once

#include "widgets/Toast.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QStringList>

// The toasts that came up on screen since the watch began: a toast is a
// window of its own that deletes itself after its time, so what a member saw
// is read from the application's top-level widgets.
class ToastWatch
{
public:
    ToastWatch()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<Toast*>(widget) != nullptr) {
                m_before.insert(widget);
            }
        }
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* toast = qobject_cast<Toast*>(widget);
            if (toast != nullptr && !m_before.contains(widget)) {
                texts << toast->Text();
            }
        }
        return texts;
    }

private:
    QSet<QWidget*> m_before;
};
