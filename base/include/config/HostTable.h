#pragma once

#include "common/QZExport.h"

#include <QString>
#include <vector>

// Every back-end host the client, its libraries, the report log records and
// the strategy client call: one row each, a setting of the common
// config.ini's "HTTPHOST" section. Nothing is built in: a host that is not
// set reads as "" with one logged error naming the setting, and the callers
// send no request (a URL without a host is refused by the HTTP client).
// The settings writer of the stand-in fills every row from this table, so a
// new host is a new row and nothing else.
//
// Threads: any thread; the table is constant and the "logged once" marks
// are atomic.
enum class HostKey : int
{
    MainWebHost = 1,
    MainApiHost,
    MainApiHostPack,
    LoginHost,
    LoginHostTeacher,
    LoginHostPack,
    GatewayHost,
    GatewayHostPack,
    CdnGatewayHost,
    CdnGatewayHostGlobal,
    CheckerHost,
    PlayerClientHost,
    CrmApiHost,
    SaleHost,
    SaleHostPack,
    LbsHost,
    StudentApiHost,
    StudentCenterHost,
    InitSettingHost,
    StrunaStaticHost,
    StrunaNotifyHost,
    StrunaSyncHost,
    PingHost1,
    PingHost2,
    CourseReportHost,
    ClickerPageHost,
    ToolHost,
    TextbookHost,
    StudentWebHost,
    QZPlayerDownloadHost,
    TrialHost,
    FerroPowerHost,
};

// What a row's value holds.
enum class HostForm : int
{
    HostPort = 1, // "host[:port]"; the caller adds the scheme (ConfigManager::GetUrlScheme)
    BaseUrl = 2,  // "scheme://host[:port]", no trailing slash
    HostName = 3, // "host": a name or address without port
};

struct HostRow
{
    HostKey key = HostKey::MainWebHost;
    const char* name = ""; // the key inside "HTTPHOST"
    HostForm form = HostForm::HostPort;
    const char* caller = ""; // who calls it, for the people who deploy
};

namespace HostTable {

QZ_API const std::vector<HostRow>& Rows();
QZ_API const HostRow& Row(HostKey key);
// "/HTTPHOST/<name>" of the common config.ini.
QZ_API QString SettingPath(HostKey key);
// The test-mode file's "/TestMode/<name>" when set, else the common
// config.ini's value, trimmed (a base URL without trailing slashes); "" when
// neither is set, logged once per row.
QZ_API QString Read(HostKey key);

} // namespace HostTable
