#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>

// The device-information files the worker uploads at a user's sign-in and
// the machine's values for the online log.
//
// Threads: any, but the writers block (they read many files, start
// programs or trace a route): worker threads only, never the GUI thread.
namespace qzreport {

// The device survey the main program writes ("config/dxdiag2.xml" in the
// per-user product folder).
QString DxDiagPath();
// Where the worker writes its own device files: the same "config" folder.
QString BrowserListPath();              // "browserlist.log"
QString UninstallListPath();            // "uninstall.reg"
QString TraceFilePath(uint64_t userId); // "trace_<user id>.log"

// The folders holding desktop entries ("applications" under each XDG data
// folder), the user's first.
QStringList DesktopEntryDirs();
// One line per desktop entry whose Categories name WebBrowser ("id\tName\tExec"),
// after a first line "default\t<the entry xdg-settings names>" (empty when the
// tool is absent or fails, logged). False when the file cannot be written.
bool WriteBrowserList(const QString& path);
// The installed packages ("name\tversion" from dpkg-query -W), else the
// menu's entries ("id\tName"). False when the file cannot be written.
bool WriteInstalledPrograms(const QString& path);
// The route trace towards host (JSON of the real-time library's trace).
// False when the host does not resolve or the file cannot be written.
bool WriteRouteTrace(const QString& host, const QString& path);
// The route trace towards the trace server, into TraceFilePath(userId), made
// by "QZReport /mode=trace /uid=N" (RunRouteTrace): the real-time library
// and its chain are opened there only, never in the program that stays for
// the class. On a worker thread; false when it failed or ran past its limit
// (logged).
bool WriteRouteTraceApart(uint64_t userId);

// The online log's device values by type: 0 client id, 2 operating
// system, 3 MAC address, 4 processor, 6 graphics, 7 memory (MiB), 9 client
// interface language, 10 version.
std::map<int, std::string> OnlineLogDeviceValues();
// "oss_endpoint" under "res" of the main program's cached server
// configuration ("config/ConfigInfo.json", else "config/DefConfigInfo.json");
// empty when none holds a well-formed "host[:port]" (a malformed one is logged).
QString CachedOssEndpoint();

} // namespace qzreport
