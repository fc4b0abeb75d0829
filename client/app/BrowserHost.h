#pragma once

#include <QByteArray>
#include <QString>

// The embedded browser engine as the main program starts and ends it: the
// QZCef library's process functions, guarded so that a process that cannot
// show pages (no render sub-process beside the program) logs why and runs on
// without a browser. On a platform without an OpenGL screen (offscreen,
// minimal) Qt Quick is set to draw in software first, which the engine's
// views need there. Windows that show pages ask IsRunning before they make
// a browser widget.
//
// Threads: GUI thread (the thread of InitBrowser and UnInitBrowser); the
// browser count may be read from any.
class BrowserHost
{
public:
    // Qt WebEngine's needs that must be met before the application object
    // exists (one OpenGL context shared by every window).
    static void PrepareApplication();

    // Starts the engine once, when it can run here.
    static void InitBrowser(const QByteArray& language, bool windows7);
    static int GetBrowserCount();
    // Ends the engine when InitBrowser started it.
    static void UnInitBrowser();
    static bool IsRunning();

    // Why the engine cannot run under this Qt platform (empty: no
    // application object) with this render sub-process; empty when it can.
    static QString UnavailableReason(const QString& platformName, const QString& subProcessPath);
    // The render sub-process the engine starts: beside the program.
    static QString SubProcessPath();

    // Ends the render sub-processes run from the program's folder that no
    // live program of that folder owns (copies left by an earlier run);
    // returns how many were ended.
    static int EndRenderProcesses();
};
