#include "config/HostTable.h"
#include "config/IniManager.h"
#include "helpers/StrategyFixtures.h"
#include "strategy/STRUNAManager.h"
#include "strategy/StrunaPlusManager.h"
#include "strategy/StrunaSettings.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

using namespace strategytest;

namespace {

// The stand-in's push service and static files, with the client pointed at
// it through its settings.
class StrategyUpdateCycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        for (HostKey key : {HostKey::StrunaStaticHost, HostKey::StrunaNotifyHost, HostKey::StrunaSyncHost}) {
            IniManager::SetCommonConfigIniValue(HostTable::SettingPath(key), backend.HttpUrl());
        }
        engineDir = IniManager::GetSTRUNA2SavePath();
        staticDir = backend.DataDir() + "/struna2/static/";
    }
    void TearDown() override
    {
        StrunaPlusManager::Instance().StopHttpNotify();
        WaitForHttpIdle();
    }

    // Serves a file as the stand-in's object store would.
    void Serve(const QString& path, const QByteArray& text)
    {
        ASSERT_TRUE(WriteText(staticDir + path, text));
    }

    // Queues a change command on the push service; its HTTP status.
    int Publish(const QByteArray& command)
    {
        QNetworkRequest request(QUrl(backend.HttpUrl("/push/pub?topics=struna")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader(testsupport::BackendProcess::AdminHeader(), backend.AdminSecret());
        return Finish(net.post(request, command));
    }
    int Get(const QString& path) { return Finish(net.get(QNetworkRequest(QUrl(backend.HttpUrl(path))))); }
    int Finish(QNetworkReply* reply)
    {
        testsupport::WaitFor([reply] { return reply->isFinished(); }, 15000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }
    QString StoredVersion()
    {
        QString v;
        IniManager::GetConfigIniValue(StrunaSettings::kVersionKey, QStringLiteral("0"), v);
        return v;
    }

    testsupport::BackendProcess backend;
    QNetworkAccessManager net;
    QString engineDir;
    QString staticDir;
};

TEST_F(StrategyUpdateCycle, ChangeCommandsReachNewNodeValues)
{
    const QByteArray listV1 = StrategyList({{1, "feature", "", 0, "feature_v1.json", "1"}});
    ASSERT_TRUE(WriteText(engineDir + "Strategy.json", listV1));
    ASSERT_TRUE(WriteText(engineDir + "sub/feature_v1.json", R"({"enable":false,"max":1})"));

    const QByteArray listV2 = StrategyList(
        {{1, "feature", "", 0, "feature_v2.json", "2"}, {2, "limit", "1", 0, "limit.json", "1"}});
    const QByteArray conditionsV2 = ConditionList({{1, "lang", "==", "zh"}});
    Serve("lists/strategy_v2.json", listV2);
    Serve("lists/condition_v2.json", conditionsV2);
    Serve("sub/feature_v2.json", R"({"enable":true,"max":5})");
    Serve("sub/limit.json", R"({"enable":"1","count":"7"})");

    STRUNAManager* client = STRUNAManager::GetInstance();
    client->SetUserId(12345);
    client->SetCondition(R"({"getUserId":"12345","lang":"zh"})");
    EXPECT_FALSE(client->GetSTRUNANodeEnable("feature", true));
    EXPECT_EQ(client->GetSTRUNANodeValue("feature", "max", 0), 1);
    EXPECT_EQ(client->GetSTRUNANodeValue("limit", "count", -1), -1);
    EXPECT_FALSE(client->Connect("127.0.0.1", 1));

    // Before the push channel runs, a sync only moves the version on.
    ASSERT_EQ(Publish(R"({"cmd":16711742,"strategyPath":"./static/lists/never.json"})"), 200);
    EXPECT_FALSE(client->Login(12345, "student"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return StoredVersion() == "1"; }, 15000));

    ASSERT_TRUE(client->StartHttpNotify());
    EXPECT_TRUE(client->StartHttpNotify());
    ASSERT_EQ(Publish(R"({"cmd":16711744,"conditionPath":"./static/lists/condition_v2.json"})"), 200);
    ASSERT_EQ(Publish(R"({"CMD":16711742,"strategyPath":"./static/lists/strategy_v2.json"})"), 200);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return client->GetSTRUNANodeValue("feature", "max", 0) == 5 &&
                   client->GetSTRUNANodeValue("limit", "count", 0) == 7;
        },
        15000));
    EXPECT_TRUE(client->GetSTRUNANodeEnable("feature", false));
    EXPECT_TRUE(client->GetSTRUNANodeEnable("limit", false));
    EXPECT_EQ(ReadText(engineDir + "Strategy.json"), listV2);
    EXPECT_EQ(ReadText(engineDir + "Condition.json"), conditionsV2);
    EXPECT_FALSE(QFileInfo::exists(engineDir + "sub/feature_v1.json"));
    EXPECT_FALSE(QFileInfo::exists(engineDir + "StrategyTemp.json"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return StoredVersion() == "3"; }, 15000));

    // Forced use of both lists: "limit" now asks for another language.
    Serve("lists/strategy_v3.json", StrategyList({{1, "feature", "", 0, "feature_v3.json", "3"},
                                                  {2, "limit", "1", 0, "limit.json", "1"}}));
    Serve("lists/condition_v3.json", ConditionList({{1, "lang", "==", "en"}}));
    Serve("sub/feature_v3.json", R"({"enable":0,"max":"9"})");
    ASSERT_EQ(Publish(R"({"cmd":16711746,"strategyPath":"./static/lists/strategy_v3.json",)"
                      R"("conditionPath":"./static/lists/condition_v3.json","sid":3})"),
              200);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return client->GetSTRUNANodeValue("feature", "max", 0) == 9 &&
                   client->GetSTRUNANodeValue("limit", "count", -1) == -1;
        },
        15000));
    EXPECT_FALSE(client->GetSTRUNANodeEnable("feature", true));

    QElapsedTimer timer;
    timer.start();
    client->StopHttpNotify();
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(StrategyUpdateCycle, BadListsFromTheServerLeaveTheOldOnes)
{
    const QByteArray listV1 = StrategyList({{1, "feature", "", 0, "feature_v1.json", "1"}});
    ASSERT_TRUE(WriteText(engineDir + "Strategy.json", listV1));
    ASSERT_TRUE(WriteText(engineDir + "sub/feature_v1.json", R"({"enable":true,"max":1})"));
    const QByteArray broken = R"({"code":0,"data":[{"id":1,"sname":"feature","strategyPath":"./sta)";
    Serve("lists/broken.json", broken);

    STRUNAManager* client = STRUNAManager::GetInstance();
    client->SetCondition("{}");
    StrunaPlusManager& engine = StrunaPlusManager::Instance();
    ASSERT_TRUE(client->StartHttpNotify());
    ASSERT_EQ(Publish(R"({"cmd":16711742,"strategyPath":"./static/lists/broken.json"})"), 200);
    ASSERT_EQ(Publish(R"({"cmd":16711744,"conditionPath":"./static/lists/missing.json"})"), 200);
    ASSERT_EQ(Publish(R"({"cmd":1,"strategyPath":"./static/lists/broken.json"})"), 200);
    ASSERT_TRUE(testsupport::WaitFor([&] { return engine.CompletedListLoads() >= 2; }, 15000));
    EXPECT_EQ(ReadText(engineDir + "Strategy.json"), listV1);
    EXPECT_EQ(ReadText(engineDir + "StrategyTemp.json"), broken);
    EXPECT_FALSE(QFileInfo::exists(engineDir + "Condition.json"));
    EXPECT_EQ(client->GetSTRUNANodeValue("feature", "max", 0), 1);

    // The stand-in keeps its static files inside their folder.
    EXPECT_EQ(Get("/qz/struna2/static/lists/broken.json"), 200);
    EXPECT_EQ(Get("/qz/struna2/static/..%2F..%2Fseed.json"), 400);
    EXPECT_EQ(Get("/qz/struna2/static/lists/nothing.json"), 404);
    client->StopHttpNotify();
}

} // namespace
