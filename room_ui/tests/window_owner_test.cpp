#include "frame/RoomWindowOwner.h"

#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The windows a room shows are made its own; a window the window manager
// never sees (the tray icon's, embedded in the desktop's tray, is one) is
// left as it is: made a tool window and mapped again, it left the tray an
// empty slot in class.
TEST(RoomWindowOwnerTest, OwnsTheRoomsWindowsButNoneTheWindowManagerNeverSees)
{
    struct Row
    {
        const char* what;
        Qt::WindowFlags flags;
        bool owned;
    };
    const Row rows[] = {
        {"a plain window", Qt::Window, true},
        {"a frameless tool window", Qt::Tool | Qt::FramelessWindowHint, true},
        {"a tray icon's window", Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint, false},
        {"a menu", Qt::Popup, false},
    };
    QWidget room;
    room.winId();
    for (const Row& row : rows) {
        QWidget window(nullptr, row.flags);
        window.winId();
        ASSERT_NE(window.windowHandle(), nullptr) << row.what;
        EXPECT_EQ(RoomWindowOwner::NeedsOwner(&window, &room), row.owned) << row.what;
    }
}

} // namespace
