#include "config/HostTable.h"

#include "config/IniManager.h"
#include "log/LogManager.h"

#include <array>
#include <atomic>
#include <iterator>

namespace {

using F = HostForm;
using K = HostKey;

constexpr HostRow kRowArray[] = {
    {K::MainWebHost, "MainWebHost", F::HostPort,
     "sign-in web fallback, main host of a teacher before sign-in"},
    {K::MainApiHost, "MainApiHost", F::HostPort, "main API: sign-in, timetable, class information, updates"},
    {K::MainApiHostPack, "MainApiHostPack", F::HostPort, "main API of the packaged edition"},
    {K::LoginHost, "LoginHost", F::HostPort, "student sign-in"},
    {K::LoginHostTeacher, "LoginHostTeacher", F::HostPort, "teacher sign-in"},
    {K::LoginHostPack, "LoginHostPack", F::HostPort, "sign-in of the packaged edition"},
    {K::GatewayHost, "GatewayHost", F::HostPort, "gateway: reports, access rules, uploads"},
    {K::GatewayHostPack, "GatewayHostPack", F::HostPort,
     "gateway of the packaged edition or a course abroad"},
    {K::CdnGatewayHost, "CdnGatewayHost", F::HostPort, "main window's CDN requests"},
    {K::CdnGatewayHostGlobal, "CdnGatewayHostGlobal", F::HostPort, "CDN requests of a teacher or abroad"},
    {K::CheckerHost, "CheckerHost", F::HostPort, "picture checks of the chat"},
    // The player's paths bring their own port, used unless the host names
    // one (a local stand-in's).
    {K::PlayerClientHost, "PlayerClientHost", F::HostPort, "courseware player"},
    {K::CrmApiHost, "CrmApiHost", F::HostPort, "private messages"},
    {K::SaleHost, "SaleHost", F::HostPort, "sale pages"},
    {K::SaleHostPack, "SaleHostPack", F::HostPort, "sale pages of the packaged edition"},
    {K::LbsHost, "LbsHost", F::HostName, "signalling sign-in (LBS), ports in LbsPorts"},
    {K::StudentApiHost, "StudentApiHost", F::HostPort, "out-of-class page: lessons, popups"},
    {K::StudentCenterHost, "StudentCenterHost", F::HostPort, "study centre (tablet service)"},
    {K::InitSettingHost, "InitSettingHost", F::HostPort, "start-up settings"},
    {K::StrunaStaticHost, "StrunaStaticHost", F::BaseUrl, "strategy client: lists and sub-strategy files"},
    {K::StrunaNotifyHost, "StrunaNotifyHost", F::BaseUrl, "strategy client: push long poll"},
    {K::StrunaSyncHost, "StrunaSyncHost", F::BaseUrl, "strategy client: push sync"},
    {K::PingHost1, "PingHost1", F::HostName, "abnormal-exit record: network reachable, first try"},
    {K::PingHost2, "PingHost2", F::HostName, "abnormal-exit record: network reachable, second try"},
    // https only: the whiteboard refuses any other scheme.
    {K::CourseReportHost, "CourseReportHost", F::BaseUrl, "whiteboard: course information report"},
    // The clicker's page is this host's "/index.html#/" (object storage's web address).
    {K::ClickerPageHost, "ClickerPageHost", F::BaseUrl, "room clicker: page base"},
    // A student opens a tool page only under this host, over https.
    {K::ToolHost, "ToolHost", F::BaseUrl, "room tool box: board game pages"},
    // Unset: the main web host.
    {K::TextbookHost, "TextbookHost", F::HostPort, "one-to-one change book: before a book's teacher address"},
    {K::StudentWebHost, "StudentWebHost", F::HostPort,
     "student web pages: signed auto-login, song resources"},
    {K::QZPlayerDownloadHost, "QZPlayerDownloadHost", F::HostPort,
     "teacher timetable: the courseware player's installer, opened in the web browser"},
    {K::TrialHost, "TrialHost", F::BaseUrl, "student timetable: trial lesson reservation page"},
    {K::FerroPowerHost, "FerroPowerHost", F::HostPort, "rendering power test: the game-engine page"},
};

constexpr size_t kRowCount = static_cast<size_t>(HostKey::FerroPowerHost);

// A key's row is found by the key's value, so the rows keep the key order.
constexpr bool InKeyOrder()
{
    size_t at = 0;
    for (const HostRow& row : kRowArray) {
        if (static_cast<size_t>(row.key) != ++at) {
            return false;
        }
    }
    return at == kRowCount;
}
static_assert(InKeyOrder(), "one host row per key, in key order");

const std::vector<HostRow> kRows(std::begin(kRowArray), std::end(kRowArray));
std::array<std::atomic<bool>, kRowCount + 1> g_reportedMissing{};

size_t IndexOf(HostKey key)
{
    const auto index = static_cast<size_t>(key);
    return index >= 1 && index <= kRowCount ? index : 0;
}

} // namespace

namespace HostTable {

const std::vector<HostRow>& Rows()
{
    return kRows;
}

const HostRow& Row(HostKey key)
{
    const size_t index = IndexOf(key);
    return kRows.at(index == 0 ? 0 : index - 1);
}

QString SettingPath(HostKey key)
{
    return QStringLiteral("/HTTPHOST/") + QLatin1String(Row(key).name);
}

QString Read(HostKey key)
{
    const HostRow& row = Row(key);
    QString value;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/") + QLatin1String(row.name), QString(), value);
    value = value.trimmed();
    if (value.isEmpty()) {
        IniManager::GetCommonConfigIniValue(SettingPath(key), QString(), value);
        value = value.trimmed();
    }
    if (row.form == HostForm::BaseUrl) {
        while (value.endsWith(QLatin1Char('/'))) {
            value.chop(1);
        }
    }
    if (value.isEmpty() && !g_reportedMissing[IndexOf(key)].exchange(true)) {
        QString file;
        IniManager::GetInstance()->GetCommonConfigIniPath(file);
        QZ_LOG(LogLevel::Error,
               QStringLiteral("host setting HTTPHOST/%1 (%2) is not set in %3; no request goes to it")
                   .arg(QLatin1String(row.name), QLatin1String(row.caller), file));
    }
    return value;
}

} // namespace HostTable
