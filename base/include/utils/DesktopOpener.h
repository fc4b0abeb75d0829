#pragma once

#include "common/QZExport.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

// Opens web and mail links and local files with the desktop's opener
// (xdg-open), for every QDesktopServices::openUrl of the program: once
// installed it is the handler of the http, https, mailto and file schemes,
// so no caller asks Qt's own browser search (which finds nothing on a plain
// desktop) nor Qt's own start of the opener (a fork of this process). The opener is
// started detached by the program launcher off the interface thread, in a
// session of its own, so the browser it starts outlives the program, and
// with no pipe of this program's, whose closing would end it at its next
// write (ProgramRun::StartDetached).
// A link that cannot be handed over (no opener, a start that failed) is
// logged and given to the failure hook, which tells the user.
//
// Threads: the interface thread.
class QZ_API DesktopOpener : public QObject
{
    Q_OBJECT
public:
    using FailureHook = std::function<void(const QUrl& url, const QString& why)>;

    static void Install(FailureHook onFailure);
    static void Uninstall();
    // Where the opener is looked for; empty: the PATH.
    static void SetSearchPaths(const QStringList& paths);

public slots:
    void Open(const QUrl& url);

private:
    explicit DesktopOpener(FailureHook onFailure);
    void Fail(const QUrl& url, const QString& why);

    FailureHook m_onFailure;
};
