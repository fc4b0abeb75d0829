#pragma once

// The beauty processor's two start-up services: the crash handler, which
// leaves one dump "<name>_<pid>_YYYYMMDD_hhmmss.dmp" in the product's logs
// folder and then lets the process die by the crash's signal (the room tells
// a crash from an exit by that), and the message handler (the one of
// qt_lines/QtLines.h), which turns every log message into one timestamped
// line on standard output, where the room service that started the program
// collects it.
//
// Threads: installCrashHandler first thing in main, installLogHandler right
// after the core application exists; the message handler may run on any
// thread (one lock keeps lines whole).

#include <QString>
#include <QtGlobal>

namespace beauty {

// False when the crash layer could not be set up (logged once a log exists).
bool installCrashHandler(const QString& name);
void installLogHandler(const QString& logName);
// The line for a message, as the line road gets it (without the line end).
QString processorLogLine(QtMsgType type, const QString& message);

} // namespace beauty
