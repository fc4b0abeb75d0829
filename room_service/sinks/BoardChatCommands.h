#pragma once

#include <QString>
#include <QtGlobal>

class QJsonObject;

// The board's scroll and page commands, carried in chat lines: the one
// place that knows their wire form, both the lines sent and the ones
// obeyed.
//
// Threads: any; Obey raises its bus signals on the caller's thread.
class BoardChatCommands
{
public:
    // The chat line that turns the board's page.
    static QString PageLine(quint32 page, quint32 total);
    // The chat line that moves the board's scroll position in the course.
    static QString ScrollLine(quint64 courseKey, quint32 current, quint32 max, quint32 currentPage);

    // Whether cmd names a board command (the case does not matter).
    static bool IsBoardCommand(const QString& cmd);
    // Whether a whole chat line is one of the board's commands: such a line
    // turns the board, it is no chat of the member's.
    static bool IsBoardLine(const QString& line);
    // Decodes a board command of the course and raises its bus signal; a
    // command with a missing or unreadable field, or a scroll of another
    // course, is dropped.
    static void Obey(const QString& cmd, const QJsonObject& message, quint64 courseKey);

private:
    static void ObeyScroll(const QJsonObject& message, quint64 courseKey);
    static void ObeyPage(const QJsonObject& message);
};
