#pragma once

#include <QString>

// The style sheet room windows once carried (a font rule for the window
// alone). A window that holds a room's parts may carry one like it: tests
// show those parts under it too, and check that a room looks the same
// without it.
inline QString RoomDialogSheet()
{
    return QStringLiteral("QDialog{font: 14px \"Microsoft YaHei\";}");
}
