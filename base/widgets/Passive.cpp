#include "widgets/Passive.h"

#include <QWidget>

namespace passive {

void TakesNoFocus(QWidget* window)
{
    // The flag keeps a click from activating it; the attribute keeps its
    // mapping from doing so (an X window manager gives a new window the
    // focus unless its user time says it was not asked for).
    if (!window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        window->setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    }
    window->setAttribute(Qt::WA_ShowWithoutActivating);
}

} // namespace passive
