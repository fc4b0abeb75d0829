#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// The embedded browser engine as the main program starts and ends it: the
// QZCef library's process functions, guarded so that a process that cannot
// show pages (no render sub-process beside the program) logs why and runs on
// without a browser. On a platform without an OpenGL screen (offscreen,
// minimal) Qt Quick is set to draw in software first, which the engine's
// views need there.
// The program does not link the library (it brings Qt WebEngine and half of
// the start's libraries): InitBrowser decides in its start-up step, and the
// library is opened and the engine started after the first paint
// (utils/FirstPaint) by StartSoon, or at once by StartNow when something
// needs pages first (NewPage, a class entry). Windows that show pages make
// their browser widget with NewPage.
//
// Threads: GUI thread (the thread of InitBrowser and UnInitBrowser); the
// browser count may be read from any.
class BrowserHost
{
public:
    // Decides once whether the engine can run here; it starts later.
    static void InitBrowser(const QByteArray& language, bool windows7);
    // Opens the library and starts the engine now if InitBrowser let it
    // and it has not started (what StartSoon left, at once); true while the
    // engine runs.
    static bool StartNow();
    // The same start without holding this thread for all of it: the shared
    // OpenGL context is made on the call, Qt WebEngine's libraries are then
    // mapped on a worker, and the library's opening and the engine's start
    // each take a turn of their own after that. Once; StartNow still
    // finishes it at once.
    static void StartSoon();
    // The engine may run here and has not started yet.
    static bool IsPending();
    // A page widget of the library (a QZCefQt, driven by its invokable
    // methods and signals), the engine started first; null when this
    // process shows no pages.
    static QWidget* NewPage(QWidget* parent);
    // The library beside the program's folder.
    static QString LibraryPath();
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
