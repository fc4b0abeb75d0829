#pragma once

#include "common/QZExport.h"

#include <QStringList>

// The interface faces of the platform the windows were first drawn for
// (Microsoft YaHei, SimSun, PingFang SC, ...) are seldom installed here.
// A family that is missing falls to whatever fontconfig says the name stands
// for, and for the Song faces that is the desktop's serif. Every program
// that links this library draws them in the desktop's sans face instead:
// each name is given the face "sans-serif" resolves to as its substitute
// when the application object is made (a face of that name that is
// installed still comes first).
//
// Threads: GUI thread (the application's construction).
namespace platformfaces {

// The families the substitutes are given for.
QZ_API QStringList Names();

// The desktop's sans face, as the substitutes name it.
QZ_API QString DesktopSans();

// Whether family is a serif face (of those Debian's desktops install).
QZ_API bool SerifFace(const QString& family);

// Gives every name its substitute; done once as a GUI application is
// made, again for a caller that replaced the substitutes.
QZ_API void Apply();

} // namespace platformfaces
