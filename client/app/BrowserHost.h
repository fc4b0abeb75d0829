#pragma once

#include <QByteArray>

// The embedded browser's process functions as the main program calls them.
// Until the browser library links there is no browser: start and shutdown
// are logged as absent and the count is always 0.
//
// Threads: GUI thread.
class BrowserHost
{
public:
    static void InitBrowser(const QByteArray& language, bool windows7);
    static int GetBrowserCount();
    static void UnInitBrowser();
};
