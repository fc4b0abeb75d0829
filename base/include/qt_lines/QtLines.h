#pragma once

// The Qt message handler of a program without the shared logger (the
// effect programs, the recording tool): every Qt message becomes one line
// in the program's own form, masked and written by the line road
// (redact/LogLine.h), whose FormLine fills in the form. The form is the
// program's, since the room and the tools read each program's lines as they
// are; the handler is this one.
// A program with the shared logger has its handler there (log/LogManager.h).
//
// Threads: InstallQtHandler on the main thread, before the program's other
// threads start; the handler then runs on any thread (the line file keeps
// each line whole).

#include "redact/LogLine.h"

#include <QString>
#include <QtGlobal>
#include <array>

namespace logline {

// A program's line: in pattern, %1 is the local time
// ("yyyy-MM-dd hh:mm:ss.zzz"), %2 the level's name, %3 the message, %4 the
// function Qt names (empty when it names none) and %5 the thread's id.
struct QtLineForm
{
    const char* pattern = "%1 [%2] %3";
    // The names of debug, info, warning, critical and fatal.
    std::array<const char*, 5> levels = {{"DEBUG", "INFO", "WARNING", "CRITICAL", "FATAL"}};
};

// Every Qt message of the process into file (its mirror as the file has it;
// nothing while it is not open and mirrors nothing). The form and the file
// must outlive the handler: the program's own, for its whole run.
void InstallQtHandler(LineFile& file, const QtLineForm& form);
// ... or onto a stream, where the program that started this one reads it.
void InstallQtHandler(Stream stream, const QtLineForm& form);

// The line a message makes in a form, without its line end.
QString QtLine(const QtLineForm& form, QtMsgType type, const QMessageLogContext& context,
               const QString& message);

} // namespace logline
