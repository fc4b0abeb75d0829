#pragma once

#include <Poco/Logger.h>
#include <string>

namespace strell {

// The library's one logger, "strell_ua": an asynchronous channel (lines are
// formatted and written on its own thread, so a caller never waits for the
// disk), and a splitter that gets the log file once a path is set; each
// line "[yyyy-MM-dd hh:mm:ss.zzz/I]: text" (local time, the priority's
// letter) is made, masked and written by the line road (redact/LogLine.h). The core sets it up and shuts it
// down; everything else only writes to it.
//
// A library thread may still write while a core ends (a transport let go on
// a timer's thread after its core, say) or while the process exits: the
// logger and the channel it writes to are made once and never freed, and
// what that channel passes the lines on to comes and goes under its lock.
//
// Threads: writing from any thread. Set-up, path and shut-down are called by
// the core's owner, one at a time.

extern const char* const kLoggerName;

// The logger; the same one for the whole process.
Poco::Logger& logger();

void setupLogger();
void setLogLevel(int level);
// Adds the log file (appending, every line flushed) and writes "Local date: "
// straight into it; a path that cannot be opened is reported and the
// library goes on without a file. An empty path does nothing.
void setLogPath(const std::string& path);
// Writes out what is still queued, then drops the channels behind the
// logger's (later lines go nowhere until the next set-up).
void shutdownLogger();

// Whether debug lines are written: callers test it before they build an
// expensive text.
bool debugEnabled();

} // namespace strell
