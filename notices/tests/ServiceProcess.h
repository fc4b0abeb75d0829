#pragma once

#include "testsupport/ProgramLog.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

// The relay service HostServiceModule run as the user's daemon would run
// it (-e, the test's HOME and runtime folder), its log file, and the lines
// the stand-in notice window it starts prints.
class ServiceProcess
{
public:
    ~ServiceProcess();

    static QString ProgramPath();
    static QString PanelPath();
    // Where the stand-in windows append their lines.
    static QString PanelOutPath();

    // environment: KEY=VALUE entries beside the test's own (DISPLAY is set
    // unless given empty). False when it does not report itself started.
    bool Start(const QStringList& environment = {});
    // -t through the control socket, then waits for the process.
    bool Stop();
    QProcess& Process() { return m_process; }

    QString Log() const;
    bool WaitLog(const QString& text, int timeoutMs = 20000) const;
    // Occurrences of text in the log.
    int CountLog(const QString& text) const;

    QList<QJsonObject> PanelLines() const;
    // The window messages of comm type 0..2 in order ("event":"message").
    QList<QJsonObject> PanelMessages() const;
    bool WaitPanel(const std::function<bool(const QList<QJsonObject>&)>& pred, int timeoutMs = 20000) const;

    // Runs the program once with arguments; its exit code (-1 on a crash or
    // time-out) and its standard output.
    static int RunOnce(const QStringList& arguments, QByteArray* out = nullptr);

private:
    QProcess m_process;
    // Two starts within one second share a file name: the lines of this
    // process are those with its pid, written since its start.
    testsupport::ProgramLog m_log;
};
