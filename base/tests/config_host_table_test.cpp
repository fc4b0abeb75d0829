// The host table: one row per key, no host built in, a missing host named
// once in the log and never asked.
#include "config/HostTable.h"
#include "helpers/FixtureSettings.h"
#include "helpers/HttpTestSupport.h"
#include "http/CurlNetwork.h"
#include "strategy/StrunaSettings.h"
#include "urls/StudentUrlManager.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(HostTable, OneRowPerKeyWithItsOwnName)
{
    QSet<QString> names;
    for (const HostRow& row : HostTable::Rows()) {
        EXPECT_EQ(&HostTable::Row(row.key), &row) << row.name;
        EXPECT_FALSE(QString(row.caller).isEmpty()) << row.name;
        EXPECT_EQ(HostTable::SettingPath(row.key), QStringLiteral("/HTTPHOST/") + row.name);
        names.insert(row.name);
    }
    EXPECT_EQ(names.size(), static_cast<int>(HostTable::Rows().size()));
}

TEST(HostTable, MissingHostIsLoggedOnceAndNothingIsSent)
{
    httptest::EnsureLogs();
    fixtures::ResetSettingsFiles();
    EXPECT_EQ(HostTable::Read(HostKey::StudentApiHost), "");
    EXPECT_EQ(HostTable::Read(HostKey::StudentApiHost), "");
    EXPECT_EQ(HostTable::Read(HostKey::StrunaNotifyHost), "");
    const QString log = httptest::ReadMainLog();
    EXPECT_EQ(log.count("HTTPHOST/StudentApiHost"), 1) << log.right(2000).toStdString();
    EXPECT_EQ(log.count("HTTPHOST/StrunaNotifyHost"), 1);

    // The addresses built without the host name none, and the HTTP client
    // refuses them before any connection.
    const QStringList addresses = {StudentUrlManager().GetBaseUrl() + "/api/lessons",
                                   StrunaSettings::NotifyBaseUrl() + "/push/sub",
                                   StrunaSettings::StaticBaseUrl() + "list.json"};
    for (const QString& url : addresses) {
        CurlNetwork net;
        EXPECT_EQ(net.Get(url.toUtf8().constData(), nullptr, 1000), CurlNetwork::kUrlRefused)
            << url.toStdString();
    }
    // A host that is set goes through.
    IniManager::SetCommonConfigIniValue(HostTable::SettingPath(HostKey::StudentApiHost), "stu.test");
    EXPECT_EQ(StudentUrlManager().GetBaseUrl(), "https://stu.test");
}
