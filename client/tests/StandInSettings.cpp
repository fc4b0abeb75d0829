#include "StandInSettings.h"

#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "utils/Tools.h"

#include <QDir>

namespace clienttest {

void PointAtStandIn(quint16 signallingPort, quint16 httpPort)
{
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsHost", "127.0.0.1");
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsPorts", QString::number(signallingPort));
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsFallbacks", "");
    AppPaths::EnsureDir(AppPaths::UserDataDir());
    const QString testMode = AppPaths::TestModeIniPath();
    Tools::WriteIni(testMode, "TestMode/PlainHttp", "1");
    const QString host = QStringLiteral("127.0.0.1:%1").arg(httpPort);
    for (const char* key : {"MainApiHost", "MainWebHost", "LoginHost", "LoginHostTeacher", "StudentApiHost",
                            "GatewayHost", "CdnGatewayHost", "CdnGatewayHostGlobal", "InitSettingHost"}) {
        Tools::WriteIni(testMode, QStringLiteral("TestMode/") + key, host);
    }
}

void PointUpdatesAtStandIn(quint16 httpPort, const QString& dataDir)
{
    AppPaths::EnsureDir(AppPaths::UserDataDir());
    const QString testMode = AppPaths::TestModeIniPath();
    Tools::WriteIni(testMode, "TestMode/PlainHttp", "1");
    Tools::WriteIni(testMode, "TestMode/MainApiHost", QStringLiteral("127.0.0.1:%1").arg(httpPort));
    IniManager::SetCommonConfigIniValue("/UPDATE/PackageKeyFile", dataDir + "/package_key.pub.pem");
    QDir().mkpath(dataDir + "/packages");
}

} // namespace clienttest
