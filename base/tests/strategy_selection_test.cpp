#include "helpers/StrategyFixtures.h"
#include "strategy/StrunaPlusManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace strategytest;

namespace {

TEST(StrategySelection, SplitStringKeepsInnerEmptyPieces)
{
    using V = std::vector<std::string>;
    const std::pair<const char*, V> cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"", {}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {"a", {"a"}},
        {",", {""}},
        {"a, b", {"a", " b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrunaPlusManager::SplitString(c.first, ","), c.second) << c.first;
    }
}

TEST(StrategySelection, VersionToNumberPacksEachPieceIntoTheBytesItNeeds)
{
    struct Case
    {
        const char* text;
        int64_t value;
        bool ok;
    };
    const Case cases[] = {
        {"5.2.0.16", (5LL << 24) + (2LL << 16) + 16, true},
        {"2.5", (2 << 8) + 5, true},
        // Each piece takes the bytes its own value needs, so 1.300 ranks
        // above 2.5: kept as the server's engine computes it.
        {"1.300", (1 << 16) + 300, true},
        {"abc", 0, true},
        {"16777215", 16777215, true},
        {"1.2.3.4.5.6.7.8", 0x0102030405060708LL, true},
        {"-1", -1, false},
        {"1.-1", -1, false},
        {"16777216", -1, false},
        {"1.2.3.4.5.6.7.8.9", -1, false},
        {"70000.70000.70000", -1, false},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(StrunaPlusManager::VersionToNumber(c.text, ".", ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(StrategySelection, CompareConditionOperators)
{
    struct Case
    {
        const char* user;
        const char* value;
        const char* op;
        bool expect;
    };
    const Case cases[] = {
        {"zh", "zh", "==", true},
        {"zh", "zh ", "==", false},
        {"5.2.0.16", "5.2.0.9", ">", true},
        {"1.300", "2.5", ">", true},
        {"2.5", "2.5", ">=", true},
        {"2.5", "2.5", "<=", true},
        {"2.4", "2.5", "<", true},
        {"abc", "1", "<", true},
        {"-1", "0", "<", false},
        {"1", "-1", ">", false},
        {"15", "10,20", "between", true},
        {"10", "10,20", "between", true},
        {"20", "10,20", "between", true},
        {"21", "10,20", "between", false},
        {"15", "10,20,30", "between", false},
        {"15", "10", "between", false},
        {"4294967297", "4294967296,4294967298", "between", true},
        {"-5", "-10,0", "between", true},
        {"x", "0,1", "between", true},
        {"b", "a,b,c", "in", true},
        {"b", "a, b", "in", false},
        {"d", "a,b,c", "in", false},
        {"b", "a,b", "IN", false},
        {"b", "b", "!=", false},
        {"b", "b", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrunaPlusManager::CompareCondition(c.user, c.value, c.op), c.expect)
            << c.user << " " << c.op << " " << c.value;
    }
}

// An engine over a temp folder holding these lists; each strategy's file
// holds {"id":N}.
class Engine
{
public:
    Engine(const std::vector<Strategy>& strategies, const std::vector<Condition>& conditions, uint64_t userId,
           const std::vector<int>& withoutFile = {})
    {
        const QString dir = m_tmp.path() + "/";
        WriteText(dir + "Strategy.json", StrategyList(strategies));
        WriteText(dir + "Condition.json", ConditionList(conditions));
        for (const auto& s : strategies) {
            if (std::find(withoutFile.begin(), withoutFile.end(), s.id) == withoutFile.end()) {
                WriteText(dir + "sub/" + QString::fromStdString(s.file),
                          "{\"id\":" + QByteArray::number(s.id) + "}");
            }
        }
        m_engine = std::make_unique<StrunaPlusManager>(
            dir, [](const QString&, const QString&, unsigned long, int) {});
        m_engine->SetUserId(userId);
    }
    // The chosen strategy's id, 0 for none.
    int Choose(const char* name, const char* condition)
    {
        bool matched = false;
        const std::string text = m_engine->GetStrategyInfo(name, condition, matched);
        EXPECT_EQ(matched, !text.empty());
        if (text.empty()) {
            return 0;
        }
        return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object().value("id").toInt();
    }
    StrunaPlusManager& engine() { return *m_engine; }

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<StrunaPlusManager> m_engine;
};

TEST(StrategySelection, ChoosesByConditionCountThenPriority)
{
    struct Case
    {
        const char* name;
        std::vector<Strategy> strategies;
        std::vector<Condition> conditions;
        uint64_t userId;
        const char* condition;
        int expect;
    };
    const Case cases[] = {
        {"empty condition: every condition skipped, priority decides",
         {{1, "f", "1", 1, "1.json"}, {2, "f", "1", 3, "2.json"}},
         {{1, "lang", "==", "zh"}},
         1,
         "{}",
         2},
        {"equal priority: the lower id",
         {{2, "f", "", 3, "2.json"}, {1, "f", "", 3, "1.json"}},
         {},
         1,
         "{}",
         1},
        {"more satisfied conditions beat priority",
         {{1, "f", "1,2", 0, "1.json"}, {2, "f", "1", 9, "2.json"}},
         {{1, "lang", "==", "zh"}, {2, "grade", "in", "1,2,3"}},
         1,
         R"({"lang":"zh","grade":"2"})",
         1},
        {"a false condition excludes, even after a true one",
         {{1, "f", "1,2", 5, "1.json"}, {2, "f", "", 0, "2.json"}},
         {{1, "lang", "==", "zh"}, {2, "grade", "in", "1,2,3"}},
         1,
         R"({"lang":"zh","grade":"9"})",
         2},
        {"only the best group counts, even when it has no choosable candidate",
         {{1, "f", "1", -1, "1.json"}, {2, "f", "", 3, "2.json"}},
         {{1, "lang", "==", "zh"}},
         1,
         R"({"lang":"zh"})",
         0},
        {"an unknown condition id is ignored",
         {{1, "f", "99,1", 0, "1.json"}, {2, "f", "", 5, "2.json"}},
         {{1, "lang", "==", "zh"}},
         1,
         R"({"lang":"zh"})",
         1},
        {"member names of the condition text ignore letter case",
         {{1, "f", "1", 0, "1.json"}, {2, "f", "", 5, "2.json"}},
         {{1, "lang", "==", "zh"}},
         1,
         R"({"LANG":"zh"})",
         1},
        {"a member that is not a string is skipped",
         {{1, "f", "1", 9, "1.json"}, {2, "f", "", 5, "2.json"}},
         {{1, "grade", "==", "3"}},
         1,
         R"({"grade":3})",
         1},
        {"user 12345 draws 0.45: a condition with probability 0.45 applies",
         {{1, "f", "1", 9, "1.json"}, {2, "f", "", 5, "2.json"}},
         {{1, "lang", "==", "zh", 0.45}},
         12345,
         R"({"lang":"en"})",
         2},
        {"user 12345 draws 0.45: a condition with probability 0.44 is skipped",
         {{1, "f", "1", 9, "1.json"}, {2, "f", "", 5, "2.json"}},
         {{1, "lang", "==", "zh", 0.44}},
         12345,
         R"({"lang":"en"})",
         1},
        {"between on a 64-bit user value",
         {{1, "f", "1", 0, "1.json"}, {2, "f", "", 5, "2.json"}},
         {{1, "uid", "between", "4294967296,4294967298"}},
         1,
         R"({"uid":"4294967297"})",
         1},
        {"version ordering",
         {{1, "f", "1", 0, "1.json"}, {2, "f", "", 5, "2.json"}},
         {{1, "getQzVersion", ">=", "5.2.0.9"}},
         1,
         R"({"getQzVersion":"5.2.0.16"})",
         1},
        {"an unknown operator never holds",
         {{1, "f", "1", 9, "1.json"}, {2, "f", "", 5, "2.json"}},
         {{1, "lang", "~=", "zh"}},
         1,
         R"({"lang":"zh"})",
         2},
        {"another name is not a candidate",
         {{1, "g", "", 9, "1.json"}, {2, "f", "", 5, "2.json"}},
         {},
         1,
         "{}",
         2},
    };
    for (const auto& c : cases) {
        Engine e(c.strategies, c.conditions, c.userId);
        EXPECT_EQ(e.Choose("f", c.condition), c.expect) << c.name;
    }
}

TEST(StrategySelection, UnusableConditionTextsChooseNothingAndCacheNothing)
{
    Engine e({{1, "f", "", 0, "1.json"}}, {}, 1);
    bool matched = true;
    EXPECT_EQ(e.engine().GetStrategyInfo("f", nullptr, matched), "");
    EXPECT_FALSE(matched);
    EXPECT_EQ(e.engine().GetStrategyInfo("f", "{\"lang\":", matched), "");
    EXPECT_EQ(e.engine().GetStrategyInfo("missing", "{}", matched), "");
    EXPECT_EQ(e.engine().GetStrategyInfo(nullptr, "{}", matched), "");
    EXPECT_EQ(e.engine().CachedNames(), 0u);
    EXPECT_EQ(e.Choose("f", "{}"), 1);
    EXPECT_EQ(e.engine().CachedNames(), 1u);
}

TEST(StrategySelection, ChosenStrategyWithoutItsFileFindsNothing)
{
    Engine e({{1, "f", "", 5, "1.json"}, {2, "f", "", 1, "2.json"}}, {}, 1, {1});
    EXPECT_EQ(e.Choose("f", "{}"), 0);
}

} // namespace
