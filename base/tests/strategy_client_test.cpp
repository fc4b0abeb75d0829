#include "config/HostTable.h"
#include "config/IniManager.h"
#include "helpers/StrategyFixtures.h"
#include "strategy/STRUNAManager.h"
#include "strategy/StrunaSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace strategytest;

namespace {

class StrategyClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (HostKey key : {HostKey::StrunaStaticHost, HostKey::StrunaNotifyHost, HostKey::StrunaSyncHost}) {
            IniManager::SetCommonConfigIniValue(HostTable::SettingPath(key),
                                                QStringLiteral("http://127.0.0.1:9"));
        }
        // One strategy per node text, named after its row.
        const std::vector<std::pair<std::string, QByteArray>> nodes = {
            {"on", R"({"enable":true,"max":5,"nested":{"deep":"12"},"frac":2.5,"text":"x","big":"30"})"},
            {"text0", R"({"enable":"0"})"},
            {"text1", R"({"enable":"1"})"},
            {"textx", R"({"enable":"x"})"},
            {"two", R"({"enable":2})"},
            {"half", R"({"enable":0.5})"},
            {"null", R"({"enable":null})"},
            {"none", R"({"max":1})"},
            {"array", R"([{"enable":true}])"},
            {"broken", R"({"enable":)"},
        };
        std::vector<Strategy> list;
        int id = 1;
        for (const auto& n : nodes) {
            list.emplace_back(id, n.first, "", 0, n.first + ".json");
            WriteText(IniManager::GetSTRUNA2SavePath() + "sub/" + QString::fromStdString(n.first) + ".json",
                      n.second);
            ++id;
        }
        WriteText(IniManager::GetSTRUNA2SavePath() + "Strategy.json", StrategyList(list));
    }
    void TearDown() override { WaitForHttpIdle(); }
};

TEST_F(StrategyClient, NothingIsFoundBeforeTheConditionIsSet)
{
    STRUNAManager* client = STRUNAManager::GetInstance();
    QJsonValue node;
    EXPECT_FALSE(client->GetSTRUNANode("on", node));
    EXPECT_TRUE(node.isNull());
    EXPECT_FALSE(client->GetSTRUNANodeEnable("on", false));
    EXPECT_EQ(client->GetSTRUNANodeValue("on", "max", -3), -3);
}

TEST_F(StrategyClient, EnableSwitchAndIntegerSettings)
{
    STRUNAManager* client = STRUNAManager::GetInstance();
    client->SetCondition("{}");
    struct EnableCase
    {
        const char* name;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    const EnableCase enables[] = {
        {"on", true, true},     {"text0", false, false}, {"text1", true, true},    {"textx", false, false},
        {"two", true, true},    {"half", false, false},  {"null", false, false},   {"none", false, true},
        {"array", false, true}, {"broken", false, true}, {"missing", false, true},
    };
    for (const auto& c : enables) {
        EXPECT_EQ(client->GetSTRUNANodeEnable(c.name, false), c.whenDefaultFalse) << c.name;
        EXPECT_EQ(client->GetSTRUNANodeEnable(c.name, true), c.whenDefaultTrue) << c.name;
    }

    struct ValueCase
    {
        const char* name;
        const char* key;
        int expect;
    };
    const ValueCase values[] = {
        {"on", "max", 5},  {"on", "absent", -1}, {"on", "nested\\deep", 12}, {"on", "text", 0},
        {"on", "big", 30}, {"array", "max", -1}, {"missing", "max", -1},
    };
    for (const auto& c : values) {
        EXPECT_EQ(client->GetSTRUNANodeValue(c.name, c.key, -1), c.expect) << c.name << " " << c.key;
    }

    QJsonValue node;
    ASSERT_TRUE(client->GetSTRUNANode("array", node));
    ASSERT_TRUE(node.isArray());
    EXPECT_EQ(node.toArray().size(), 1);
    QJsonValue unset;
    EXPECT_FALSE(client->GetSTRUNANode("broken", unset)); // not JSON
    EXPECT_TRUE(unset.isNull());
}

TEST_F(StrategyClient, AppendConditionMergesMembersAsText)
{
    STRUNAManager* client = STRUNAManager::GetInstance();
    client->SetCondition(R"({"lang":"zh","getUserId":"7"})");
    client->AppendCondition(R"({"lang":"en","grade":3,"getCourseStyle":"2"})");
    const QJsonObject merged = QJsonDocument::fromJson(client->Condition().toUtf8()).object();
    EXPECT_EQ(merged.value("lang").toString(), "en");
    EXPECT_EQ(merged.value("grade").toString(), "");
    EXPECT_TRUE(merged.value("grade").isString());
    EXPECT_EQ(merged.value("getUserId").toString(), "7");
    EXPECT_EQ(merged.value("getCourseStyle").toString(), "2");
    EXPECT_TRUE(client->Condition().contains("\n    \"")); // indented text

    client->SetCondition(QString());
    client->AppendCondition("not json");
    EXPECT_EQ(client->Condition(), "{\n}\n");
    client->SetCondition("not json");
    client->AppendCondition(R"({"lang":"en"})");
    EXPECT_EQ(QJsonDocument::fromJson(client->Condition().toUtf8()).object(), QJsonObject({{"lang", "en"}}));
}

TEST_F(StrategyClient, ConnectAndLoginReportFalse)
{
    STRUNAManager* client = STRUNAManager::GetInstance();
    EXPECT_FALSE(client->Connect("127.0.0.1", 9));
    client->Disconnect();
    EXPECT_FALSE(client->Login(1, "name"));
    EXPECT_FALSE(client->Login(1, nullptr));
    client->StopHttpNotify(); // never started: returns at once
}

} // namespace
