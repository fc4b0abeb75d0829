// Event logs, the strategy-engine condition and the statistics text log of
// the signalling façade.
#include "helpers/SvcRecordingManagers.h"
#include "imora/StatisMgr.h"
#include "imora/TransactBase.h"
#include "imora/TransactSvc.h"
#include "records/QZUser.h"
#include "svc/SVCManager.h"
#include "svc/SvcEventLog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <vector>

namespace {

svc::EventLogFields SampleFields()
{
    svc::EventLogFields f;
    f.event = 9040;
    f.action = 2;
    f.operatorId = (5ULL << 56) | 74565ULL;
    f.targetId = (0x7AULL << 56) | 0x00FFFFFFFFFFFFFFULL; // an id a double cannot hold
    f.courseId = 9007199254740993ULL;                     // 2^53 + 1
    f.courseStyle = 14;
    f.module = 3;
    f.status = -1;
    f.reserved = QStringLiteral("r \"q\" \u4e2d");
    return f;
}

svc::EventLogFacts SampleFacts()
{
    svc::EventLogFacts facts;
    facts.deviceId = QStringLiteral("dev-1");
    facts.timeSeconds = 1700000120;
    facts.fromEnv = QStringLiteral("web");
    facts.abroad = true;
    facts.hasUser = true;
    facts.userName = QStringLiteral("Ann");
    return facts;
}

using RecordingStatis = svcfacadetest::RecordingStatisMgr;

} // namespace

TEST(SvcEventLogTest, GoldenTextKeepsSortedKeysAndExactIds)
{
    const svc::EventLog log = svc::BuildEventLog(SampleFields(), SampleFacts());
    EXPECT_EQ(svc::EventLogText(log).toStdString(),
              "{\"action\":2,\"courseId\":9007199254740993,\"courseStyle\":14,\"event\":9040,"
              "\"fromEnv\":\"web\",\"isAborad\":1,\"module\":3,\"new_device_id\":\"dev-1\","
              "\"operatorRole\":5,\"operatorUid\":74565,\"reserved\":\"r \\\"q\\\" \u4e2d\",\"status\":-1,"
              "\"targetRole\":122,\"targetUid\":72057594037927935,\"terminal\":\"win32\",\"time\":1700000120,"
              "\"topic\":\"jp.000003\",\"user_name\":\"Ann\",\"version\":\"5.2.0.16\"}");
}

TEST(SvcEventLogTest, CallerChangesAndUserPresenceShowInTheText)
{
    svc::EventLogFacts facts = SampleFacts();
    facts.hasUser = false;
    facts.abroad = false;
    svc::EventLog log = svc::BuildEventLog(SampleFields(), facts);
    // What the optional function of InsertLog may do: change, add, remove.
    log.object.insert(QStringLiteral("event"), 41);
    log.object.insert(QStringLiteral("targetUid"), 7);
    log.object.insert(QStringLiteral("extra"), QStringLiteral("x"));
    log.object.remove(QStringLiteral("reserved"));

    const QJsonObject parsed = QJsonDocument::fromJson(svc::EventLogText(log).toUtf8()).object();
    EXPECT_EQ(parsed.value("event").toInt(), 41);
    EXPECT_EQ(parsed.value("targetUid").toInt(), 7); // the new value, not the id it replaced
    EXPECT_EQ(parsed.value("extra").toString(), "x");
    EXPECT_FALSE(parsed.contains("reserved"));
    EXPECT_FALSE(parsed.contains("user_name"));
    EXPECT_EQ(parsed.value("isAborad").toInt(), 0);
    EXPECT_TRUE(svc::EventLogText(log).contains("\"courseId\":9007199254740993"));
}

TEST(SvcEventLogTest, ConditionCarriesTheUserAsTexts)
{
    EXPECT_TRUE(svc::MakeConditionText(nullptr, {}).isEmpty());

    QZUser user;
    ASSERT_TRUE(
        user.ParseUserInfo(QJsonDocument::fromJson(R"({"nickName": "Ann", "userImg": "", "type": "tea",
        "chatToken": "ct", "ssoToken": "st", "relId": 74565, "roleStyle": 1, "user_occup": "math",
        "tea_group": "12", "is_buy": false})")
                               .object()));
    const QString text = svc::MakeConditionText(&user, {"5.2.0.16", "En", "debian12-64"});
    EXPECT_TRUE(text.contains('\n')); // the indented form
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonObject expected{{"getUserId", "74565"}, {"getUserOccup", "math"}, {"getTeacherGroup", "12"},
                               {"is_buy", "0"},        {"getUserType", "tea"},   {"getQzVersion", "5.2.0.16"},
                               {"lang", "En"},         {"getFrom", "pc"},        {"getUserOs", "debian12-64"},
                               {"ssoToken", "st"},     {"token", "ct"}};
    EXPECT_EQ(o, expected);
}

TEST(SvcEventLogTest, TextLogTypesOutsideSixteenBitsAreRefused)
{
    RecordingStatis statis;
    struct Case
    {
        int type;
        bool sent;
    };
    for (const Case& c : {Case{0, true}, Case{-32768, true}, Case{32767, true}, Case{32768, false},
                          Case{65537, false}, Case{-32769, false}}) {
        const size_t before = statis.textLogs.size();
        EXPECT_EQ(svc::SendUserTextLog(&statis, c.type, QStringLiteral("t \u4e2d")), c.sent) << c.type;
        ASSERT_EQ(statis.textLogs.size(), before + (c.sent ? 1 : 0)) << c.type;
        if (c.sent) {
            EXPECT_EQ(statis.textLogs.back().logType, c.type);
            EXPECT_EQ(statis.textLogs.back().text, L"t \u4e2d");
        }
    }
    EXPECT_FALSE(svc::SendUserTextLog(nullptr, 0, QStringLiteral("x")));
}

// The façade's own event log: its origin text, the reset user record and
// the server-corrected clock, sent as a text log of type 0.
TEST(SvcEventLogTest, FacadeSendsTheEventAsTextLogTypeZero)
{
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Statis, []() {
        auto* mgr = new RecordingStatis;
        ManagerParts parts;
        parts.manager = mgr;
        parts.iface = static_cast<IStatisMgr*>(mgr);
        return parts;
    });
    SVCManager* facade = SVCManager::GetInstance();
    auto* statis = dynamic_cast<RecordingStatis*>(facade->GetStatisMgr());
    ASSERT_NE(statis, nullptr) << "the library started before the recorder was installed";

    facade->SetFromEnv(QStringLiteral("browser"));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    facade->InsertLog(9042, 1, (2ULL << 56) | 7, 0, 4242, 0, 0, 1, QStringLiteral("cdn"),
                      [](QJsonObject& o) { o.insert(QStringLiteral("event"), 9043); });
    facade->SendSLSTextLog(65537, QStringLiteral("never sent"));

    ASSERT_EQ(statis->textLogs.size(), 1u);
    EXPECT_EQ(statis->textLogs[0].logType, 0);
    const QJsonObject o =
        QJsonDocument::fromJson(QString::fromStdWString(statis->textLogs[0].text).toUtf8()).object();
    EXPECT_EQ(o.value("topic").toString(), "jp.000003");
    EXPECT_EQ(o.value("event").toInt(), 9043);
    EXPECT_EQ(o.value("operatorRole").toInt(), 2);
    EXPECT_EQ(o.value("operatorUid").toInt(), 7);
    EXPECT_EQ(o.value("courseId").toInt(), 4242);
    EXPECT_EQ(o.value("fromEnv").toString(), "browser");
    ASSERT_TRUE(o.contains("user_name")); // the record exists before sign-in, reset
    EXPECT_EQ(o.value("user_name").toString(), "");
    EXPECT_GE(o.value("time").toVariant().toLongLong(), before);
    EXPECT_LE(o.value("time").toVariant().toLongLong(), QDateTime::currentSecsSinceEpoch());
}
