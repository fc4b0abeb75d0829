#pragma once

#include "classes/OutClassLibrary.h"

#include <QString>

// The teacher client's out-of-class pages: the teacher area's shell from
// QZTeacher ("lib/libQZTeacher.so" beside the program's folder), opened
// at the first page and never unloaded (its pages and translator may
// outlive any owner here). The library's factories are the exported
// statics of ITeacherOutClassWidget, resolved by their symbol names.
//
// Threads: GUI thread.
namespace teacherpages {

// {create, destroy} over the library; a library that cannot be opened
// gives no page (logged once per attempt).
OutClassLibrary Library();
// Opens the library now; false with the reason when it cannot.
bool Open(QString* error);

} // namespace teacherpages
