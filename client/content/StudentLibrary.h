#pragma once

#include <QFunctionPointer>

// The student library (libQZStudent.so beside the program's library folder),
// opened at the first use of one of its entries and never unloaded: the
// widgets and tasks it makes, and what it registered with Qt, outlive any
// owner here. Null (with a log line naming the library and the entry) when
// the library or the entry is missing.
//
// Threads: GUI thread.
QFunctionPointer ResolveStudentEntry(const char* name);
