#pragma once

#include <QString>

// The style sheet every room window carries: the rooms' widgets are
// polished under it, and tests that show a room's part as the room shows it
// set the same one.
inline QString RoomDialogSheet()
{
    return QStringLiteral("QDialog{font: 14px \"Microsoft YaHei\";}");
}
