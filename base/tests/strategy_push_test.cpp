#include "config/HostTable.h"
#include "config/IniManager.h"
#include "helpers/StrategyFixtures.h"
#include "helpers/StrategyScriptedServer.h"
#include "strategy/StrunaCommands.h"
#include "strategy/StrunaSettings.h"
#include "strategy/http_communicator.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using Server = StrategyScriptedServer;

class StrategyPush : public ::testing::Test
{
protected:
    void TearDown() override { strategytest::WaitForHttpIdle(); }
};

class RecordingNotify : public struna_notify_callback
{
public:
    void OnNotifyCommand(const std::shared_ptr<socket_cmd_base>& command, const char* text) override
    {
        commands.push_back(command);
        texts.push_back(QByteArray(text));
    }
    std::vector<std::shared_ptr<socket_cmd_base>> commands;
    QList<QByteArray> texts;
};

QString StoredVersion()
{
    QString v;
    IniManager::GetConfigIniValue(StrunaSettings::kVersionKey, QStringLiteral("<none>"), v);
    return v;
}

qint64 SyncVersionOf(const Server::Request& r)
{
    return qint64(QJsonDocument::fromJson(r.body)
                      .object()
                      .value("sync")
                      .toArray()
                      .at(0)
                      .toObject()
                      .value("ver")
                      .toDouble(-1));
}

void PointAt(const QString& url)
{
    IniManager::SetCommonConfigIniValue(HostTable::SettingPath(HostKey::StrunaNotifyHost), url);
    IniManager::SetCommonConfigIniValue(HostTable::SettingPath(HostKey::StrunaSyncHost), url);
}

TEST_F(StrategyPush, LongPollMovesOnFromItsMarkAndSyncsOnce)
{
    int polls = 0;
    Server server([&](const Server::Request& r) {
        if (r.method == "GET") {
            return ++polls == 1 ? Server::Json(R"({"errcode":0,"tm":12345,"other":[1]})") : Server::Hang();
        }
        return Server::Json(R"({"sync":[{"key":"struna","cur":3,"next":3}]})");
    });
    PointAt(server.url());
    http_communicator channel;
    ASSERT_TRUE(channel.Start());
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.count("GET") == 2 && server.count("POST") == 1; }));
    ASSERT_TRUE(testsupport::WaitFor([&] { return StoredVersion() == "3"; }));

    const auto& first = server.requests()[0];
    EXPECT_EQ(first.target, "/push/sub?topics=struna&since_time=0&timeout=119");
    EXPECT_TRUE(first.rawHeaders.contains("\r\nContent-type:application/json;charset=utf-8"));
    QList<QByteArray> targets;
    for (const auto& r : server.requests()) {
        targets << r.method + " " + r.target;
    }
    EXPECT_TRUE(targets.contains("GET /push/sub?topics=struna&since_time=12345&timeout=119"));
    for (const auto& r : server.requests()) {
        if (r.method == "POST") {
            EXPECT_EQ(r.target, "/push/sync");
            EXPECT_EQ(r.headers.value("content-type"), "application/json;charset=utf-8");
            EXPECT_EQ(r.body, http_communicator::BuildSyncBody(0));
        }
    }
    EXPECT_EQ(http_communicator::BuildSyncBody(5),
              QByteArray("{\n    \"sync\": [\n        {\n            \"key\": \"struna\",\n"
                         "            \"val\": \"\",\n            \"ver\": 5\n        }\n    ]\n}\n"));

    // The second poll hangs; stopping does not wait for it.
    QElapsedTimer timer;
    timer.start();
    channel.Stop();
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_EQ(channel.LastTm(), 12345);

    // A new start goes on from the last mark.
    polls = 1;
    ASSERT_TRUE(channel.Start());
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.count("GET") == 3; }));
    EXPECT_EQ(server.requests().last().target, "/push/sub?topics=struna&since_time=12345&timeout=119");
    channel.Stop();
}

TEST_F(StrategyPush, UnusableAnswersBackOffInsteadOfSpinning)
{
    struct Case
    {
        const char* name;
        QByteArray reply; // empty: the connection is closed without an answer
    };
    const Case cases[] = {
        {"garbage", "<html>502</html>"},
        {"error code", R"({"errcode":5,"tm":99})"},
        {"not an object", "[1,2]"},
        {"closed", QByteArray()},
    };
    for (const auto& c : cases) {
        Server server([&](const Server::Request&) {
            return c.reply.isEmpty() ? Server::Answer{Server::Answer::Close, 0, {}} : Server::Json(c.reply);
        });
        PointAt(server.url());
        http_communicator channel;
        channel.pollThread().SetRetryDelays(100, 200);
        channel.Start();
        // Without the pause this would be hundreds of polls.
        EXPECT_TRUE(testsupport::StaysFalse([&] { return server.count("GET") > 6; }, 500)) << c.name;
        EXPECT_TRUE(testsupport::WaitFor([&] { return server.count("GET") >= 2; })) << c.name;
        EXPECT_EQ(server.count("POST"), 0) << c.name;
        channel.Stop();
    }
}

TEST_F(StrategyPush, RefusedConnectionBacksOff)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        port = probe.serverPort();
    }
    PointAt(QStringLiteral("http://127.0.0.1:%1").arg(port));
    http_communicator channel;
    channel.pollThread().SetRetryDelays(100, 200);
    channel.Start();
    EXPECT_TRUE(testsupport::StaysFalse([&] { return channel.pollThread().PollCount() > 8; }, 1000));
    EXPECT_TRUE(testsupport::WaitFor([&] { return channel.pollThread().PollCount() >= 2; }));
    channel.Stop();
}

TEST_F(StrategyPush, LongPollReplyRules)
{
    struct Case
    {
        const char* body;
        bool usable;
        qint64 lastTm;
    };
    const Case cases[] = {
        {R"({"errcode":0,"tm":12345})", true, 12345},
        {R"({"tm":-7})", true, -7},
        {R"({"errcode":0})", true, 0},
        {R"({"errcode":1,"tm":5})", false, 0},
        {"not json", false, 0},
        {"", false, 0},
        {"{}", false, 0},
    };
    // Nothing listens here: the sync requests these replies send fail.
    PointAt(QStringLiteral("http://127.0.0.1:9"));
    for (const auto& c : cases) {
        http_communicator channel;
        QByteArray body(c.body);
        EXPECT_EQ(channel.OnLongPollReply(body), c.usable) << c.body;
        EXPECT_EQ(channel.LastTm(), c.lastTm) << c.body;
        EXPECT_EQ(channel.pollThread().SinceTime(), c.usable ? c.lastTm : 0) << c.body;
    }
}

TEST_F(StrategyPush, SyncReplyForwardsCommandsAndStoresTheVersion)
{
    PointAt(QStringLiteral("http://127.0.0.1:9"));
    http_communicator channel;
    RecordingNotify notify;
    channel.SetNotifyCallback(&notify);
    const QByteArray reply = R"({"list":[
        {"recver_type":"struna","msg":{"data":{"content":{"cmd":16711742,"strategyPath":"./static/s.json"}}}},
        {"recver_type":"STRUNA","msg":{"data":{"content":{"cmd":16711744,"conditionPath":"x"}}}},
        {"recver_type":"other","msg":{"data":{"content":{"cmd":16711744}}}},
        "text", null,
        {"recver_type":"struna","msg":{"data":{"content":{}}}},
        {"recver_type":"struna","msg":{"data":"content"}},
        {"recver_type":"struna","msg":{"data":{"content":{"cmd":1}}}}],
      "sync":[{"key":"other","cur":1,"next":1},{"key":"struna","cur":5,"next":5},{"key":"struna","cur":9,"next":9}]})";
    channel.OnNetworkResponse(0, 0, reply, QVariant(qint64(0)));
    ASSERT_EQ(notify.commands.size(), 2u);
    ASSERT_TRUE(notify.commands[0]);
    EXPECT_EQ(notify.commands[0]->cmd, 0xff003e);
    EXPECT_EQ(std::static_pointer_cast<strategy_changed_resp_cmd>(notify.commands[0])->strategyPath,
              "./static/s.json");
    EXPECT_TRUE(notify.texts[0].contains("\"strategyPath\": \"./static/s.json\""));
    EXPECT_FALSE(notify.commands[1]); // no change command: handed on empty, the command thread skips it
    EXPECT_EQ(StoredVersion(), "5");

    // Failed transfers and garbage store nothing.
    channel.OnNetworkResponse(0, 7, R"({"sync":[{"key":"struna","cur":8,"next":8}]})", QVariant());
    channel.OnNetworkResponse(0, 0, "<html>", QVariant());
    EXPECT_EQ(StoredVersion(), "5");

    // Without a callback the version is still stored.
    channel.SetNotifyCallback(nullptr);
    channel.OnNetworkResponse(
        0, 0, R"({"list":[{"recver_type":"struna","msg":{"data":{"content":{"cmd":16711742}}}}],
                                        "sync":[{"key":"struna","cur":6,"next":6}]})",
        QVariant(qint64(5)));
    EXPECT_EQ(StoredVersion(), "6");
    EXPECT_EQ(notify.commands.size(), 2u);
}

TEST_F(StrategyPush, SyncChainsWhileTheServerMovesForward)
{
    Server server([&](const Server::Request&) { return Server::Json(R"({"errcode":0})"); });
    PointAt(server.url());
    http_communicator channel;
    IniManager::SetConfigIniValue(StrunaSettings::kVersionKey, QStringLiteral("not a number"));
    channel.SendSync();
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.count("POST") == 1; }));
    EXPECT_EQ(SyncVersionOf(server.requests()[0]), 0);

    // cur 5 of 7 after sending 0: stored, and the next sync asks from 5.
    channel.OnNetworkResponse(0, 0, R"({"sync":[{"key":"struna","cur":5,"next":7}]})", QVariant(qint64(0)));
    EXPECT_EQ(StoredVersion(), "5");
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.count("POST") == 2; }));
    EXPECT_EQ(SyncVersionOf(server.requests()[1]), 5);

    // Caught up: nothing more.
    channel.OnNetworkResponse(0, 0, R"({"sync":[{"key":"struna","cur":7,"next":7}]})", QVariant(qint64(5)));
    // "More" without progress: not asked again until the next change mark.
    channel.OnNetworkResponse(0, 0, R"({"sync":[{"key":"struna","cur":7,"next":9}]})", QVariant(qint64(7)));
    EXPECT_EQ(StoredVersion(), "7");
    EXPECT_TRUE(testsupport::StaysFalse([&] { return server.count("POST") > 2; }, 300));
}

TEST_F(StrategyPush, SyncAskedForDuringAnotherWaitsForItsReply)
{
    // Two change marks close together: the second sync must not ask from
    // the version the first is still fetching, or its commands come twice.
    Server server([&](const Server::Request& r) {
        if (SyncVersionOf(r) == 0) {
            return Server::Json(R"({"list":[{"recver_type":"struna","msg":{"data":{"content":)"
                                R"({"cmd":16711742,"strategyPath":"./static/a.json"}}}}],)"
                                R"("sync":[{"key":"struna","cur":1,"next":1}]})");
        }
        return Server::Json(R"({"list":[],"sync":[{"key":"struna","cur":1,"next":1}]})");
    });
    PointAt(server.url());
    IniManager::SetConfigIniValue(StrunaSettings::kVersionKey, QStringLiteral("0"));
    http_communicator channel;
    RecordingNotify notify;
    channel.SetNotifyCallback(&notify);
    channel.SendSync();
    channel.SendSync();
    channel.SendSync();
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.count("POST") == 2; }));
    EXPECT_TRUE(testsupport::StaysFalse([&] { return server.count("POST") > 2; }, 300));
    EXPECT_EQ(SyncVersionOf(server.requests()[0]), 0);
    EXPECT_EQ(SyncVersionOf(server.requests()[1]), 1);
    EXPECT_EQ(notify.commands.size(), 1u);
    EXPECT_EQ(StoredVersion(), "1");
}

} // namespace
