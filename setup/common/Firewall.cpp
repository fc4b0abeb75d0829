/*
 * Builds the fixed list of network programs from the install folder and version, then logs the
 * entry name of each one found on disk and changes nothing in the system.
 */
#include "common/Firewall.h"

#include "common/SetupLog.h"

#include <QFileInfo>

namespace setup {

std::vector<std::pair<QString, QString>> FirewallPrograms(const QString& installPath, const QString& version)
{
    const QString bin = installPath + version + "/bin/";
    return {
        {installPath + "QZLaunch", "orvaneQZ-Launch"},
        {bin + "QZUpdate", "orvaneQZ-QZUpdate"},
        {bin + "QZReport", "orvaneQZ-QZReport"},
        {bin + "QZClient", "orvaneQZ-QZClient"},
        {bin + "QZCdnProbe", "orvaneQZ-QZCdnProbe"},
        {bin + "QZReportEx", "orvaneQZ-QZReportEx"},
        {bin + "QZCefSubProcess", "orvaneQZ-QZCefSubProcess"},
        {bin + "Snaplet", "orvaneQZ-Snaplet"},
        {bin + "QZGuardian", "orvaneQZ-QZGuardian"},
        {bin + "QZEffect/voxmill", "orvaneQZ-QZKrisp"},
        {bin + "QZEffect/QZVideoEffectApp", "orvaneQZ-QZEffectVideo"},
        {bin + "QZNetworkProbe", "orvaneQZ-QZNetworkProbe"},
        {bin + "QZSystemMonitor", "orvaneQZ-QZSystemMonitor"},
        {bin + "QZEffect/QZBeautyProcessor", "orvaneQZ-QZBeautyProcessor"},
    };
}

bool AddFirewallRules(const QString& installPath, const QString& version, QStringList* skipped)
{
    if (installPath.isEmpty()) {
        return false;
    }
    for (const auto& row : FirewallPrograms(installPath, version)) {
        // A missing program is passed over and does not change the result; isFile follows links,
        // so a link to a program counts.
        if (QFileInfo(row.first).isFile()) {
            SetupLog("firewall entry skipped: %s", row.second.toUtf8().constData());
            if (skipped) {
                *skipped << row.second;
            }
        }
    }
    return true;
}

} // namespace setup
