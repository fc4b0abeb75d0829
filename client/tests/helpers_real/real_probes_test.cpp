// A student's sign-in runs QZCdnProbe on the gateway's domain list and
// uploads its result, the next sign-in within a day skips it; the network
// probe's periods arrive as event records.
#include "RealHelpersFixture.h"

TEST_F(RealProbes, StudentSignInRunsTheCdnProbeOncePerDay)
{
    // The stand-in's default list: itself by number and by name; the name
    // answers 300 ms late. The score weighs each host's answers' spread and
    // speed too, whose noise a checkers' build grows by its slowdown (under
    // load it outweighed a plain 300 ms): the delay grows with it.
    const int delayMs = 300 * testsupport::Slowdown();
    ASSERT_EQ(Post("/_backend/cdn/impair",
                   QStringLiteral(R"({"host":"localhost","delayMs":%1})").arg(delayMs).toUtf8()),
              200);
    const QString cachePath = AppPaths::UserDataDir() + "/Cache/cdn-score-cache.json";
    QFile::remove(cachePath);
    SignIn();
    ASSERT_TRUE(WaitForLog("StartCdnProbe QZCdnProbe.exe started")) << Logs().right(3000).toStdString();
    ASSERT_TRUE(WaitForLog("QZCdnProbe log: ")) << Logs().right(3000).toStdString();
    ASSERT_TRUE(LoggedDespiteOthers(
        "GetCoCosCdnList QZCdnProbe.exe finished: 0 0",
        "GetCoCosCdnList QZCdnProbe.exe finished: ", [&]() { jobs->Probes().GetCoCosCdnList(); }))
        << Logs().right(3000).toStdString();
    EXPECT_FALSE(Logs().contains("not found"));
    ASSERT_TRUE(testsupport::WaitFor(
        []() { return IniManager::GetSubConfigIniIntValue("/User/lastCdnProbeTime", 0) > 0; }, kWaitMs));

    QFile results(backend.DataDir() + "/cdn_probe_results.jsonl");
    ASSERT_TRUE(results.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = results.readAll().trimmed().split('\n');
    const QJsonObject upload = QJsonDocument::fromJson(lines.last()).object();
    EXPECT_EQ(upload.value("role").toString(), "student");
    EXPECT_EQ(upload.value("user_id").toInt(), 20001);
    const QJsonObject probe = upload.value("probe_result").toObject();
    EXPECT_EQ(probe.value("winner").toString(), "127.0.0.1") << lines.last().toStdString();
    const QJsonArray scores = probe.value("scores").toArray();
    ASSERT_EQ(scores.size(), 2);
    EXPECT_EQ(scores[0].toObject().value("domain").toString(), "127.0.0.1");
    EXPECT_TRUE(scores[1].toObject().value("available").toBool());
    EXPECT_EQ(upload.value("domain_list").toArray().first().toObject().value("domain").toString(),
              "127.0.0.1");

    EXPECT_FALSE(QFile::exists(testsupport::BinDir() + "/cdn-score-cache.json"))
        << "nothing is written into the program's folder";
    QFile cache(cachePath);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cache.readAll().contains("\"scores\":[{\"domain\":"));

    // Within the day the next sign-in does not probe again.
    const int runs = Logs().count("StartCdnProbe QZCdnProbe.exe started");
    SVCManager::GetInstance()->LogoutQZServer();
    SignIn();
    ASSERT_TRUE(WaitForLog("StartCdnProbe skipped: probe was started within 24 hours"));
    EXPECT_EQ(Logs().count("StartCdnProbe QZCdnProbe.exe started"), runs);
}

TEST_F(RealProbes, NetworkProbePeriodsBecomeEventRecords)
{
    {
        // "::1" has no IPv4 address: a failing period without a packet.
        QSettings test(AppPaths::TestModeIniPath(), QSettings::IniFormat);
        test.setValue("NetworkProbe/FirstTarget", "::1");
        test.setValue("NetworkProbe/SecondTarget", "127.0.0.1");
        test.setValue("NetworkProbe/PeriodMs", 300);
    }
    jobs->Probes().StartNetPingExe();
    ASSERT_TRUE(WaitForLog("\"event\":\"probeProcessStarted\"")) << Logs().right(3000).toStdString();
    ASSERT_TRUE(LoggedDespiteOthers("\"event\":\"targetSelected\"", "\"event\":\"probeProcessFinished\"",
                                    [&]() { jobs->Probes().StartNetPingExe(); }))
        << Logs().right(3000).toStdString();
    const QString logs = Logs();
    EXPECT_FALSE(logs.contains("launchError"));
    EXPECT_FALSE(logs.contains("invalidChildOutput"));
    EXPECT_TRUE(logs.contains(R"("event":"probeEventReceived","payload":{"averageRttMs":-1,)"))
        << logs.toStdString();
    EXPECT_LT(logs.indexOf("\"target\":\"::1\""), logs.indexOf("\"event\":\"targetSelected\""));
}
