#include "config/HostTable.h"
#include "config/IniManager.h"
#include "helpers/StrategyFixtures.h"
#include "strategy/StrunaPlusManager.h"
#include "strategy/StrunaSettings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace strategytest;

namespace {

struct Download
{
    QString url;
    QString path;
    unsigned long taskId = 0;
    int tag = 0;
};

class StrategyStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing here may reach a real host, even by mistake.
        IniManager::SetCommonConfigIniValue(HostTable::SettingPath(HostKey::StrunaStaticHost),
                                            QStringLiteral("http://127.0.0.1:9"));
    }

    QString dir() const { return tmp.path() + QStringLiteral("/Struna2.0/"); }
    QString sub(const QString& name) const { return dir() + QStringLiteral("sub/") + name; }

    std::unique_ptr<StrunaPlusManager> make()
    {
        return std::make_unique<StrunaPlusManager>(
            dir(), [this](const QString& url, const QString& path, unsigned long taskId, int tag) {
                downloads.push_back({url, path, taskId, tag});
            });
    }

    QTemporaryDir tmp;
    std::vector<Download> downloads;
};

TEST_F(StrategyStore, FirstConstructionMakesItsFolders)
{
    auto engine = make();
    EXPECT_TRUE(QFileInfo(dir()).isDir());
    EXPECT_TRUE(QFileInfo(dir() + "sub").isDir());
    EXPECT_TRUE(engine->Strategies().empty());
    EXPECT_TRUE(engine->Conditions().empty());
    EXPECT_TRUE(downloads.empty());
}

TEST_F(StrategyStore, ConstructionReadsPresentSubFilesAndSkipsBadElements)
{
    ASSERT_TRUE(WriteText(dir() + "Strategy.json", R"({"code":0,"data":[
        {"id":1,"sname":"a","strategyPath":"./static/sub/a.json","lastUpdate":"1"},
        {"id":2,"sname":"b","strategyPath":"./static/sub/b.json","lastUpdate":"1"},
        {"id":3,"sname":"c","strategyPath":"./static/sub/c.json","forClient":"3"},
        {"id":4,"sname":"d","strategyPath":"./static/sub/d.json","forClient":" 2x"},
        null, 7, "text", {"sname":"no id","strategyPath":"./static/sub/a.json"},
        {"ID":5.9,"SNAME":"e","StrategyPath":"./static/sub/e.json","PRIORITY":4,"enabled":"yes"}]})"));
    ASSERT_TRUE(WriteText(sub("a.json"), QByteArray("{\"x\":1}\0tail", 12)));
    ASSERT_TRUE(WriteText(sub("c.json"), "{\"c\":1}"));
    ASSERT_TRUE(WriteText(sub("d.json"), "{\"d\":1}"));
    ASSERT_TRUE(WriteText(sub("e.json"), "{\"e\":1}"));
    auto engine = make();
    EXPECT_EQ(engine->Strategies().at(4).content, ""); // the client type is not known yet
    engine->SetClientType(2);
    const auto s = engine->Strategies();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s.at(1).content, "{\"x\":1}"); // up to the first NUL
    EXPECT_EQ(s.at(2).content, "");          // file missing: nothing fetched
    EXPECT_EQ(s.at(3).content, "");          // another client's strategy
    EXPECT_EQ(s.at(4).content, "{\"d\":1}"); // leading number of " 2x" is this client's type
    EXPECT_EQ(s.at(5).sname, "e");
    EXPECT_EQ(s.at(5).priority, 4);
    EXPECT_EQ(s.at(5).enabled, 0);
    EXPECT_EQ(s.at(5).content, "{\"e\":1}");
    EXPECT_TRUE(downloads.empty());
}

TEST_F(StrategyStore, ClientFilterUsesTheLeadingNumber)
{
    auto engine = make();
    engine->SetClientType(2);
    ASSERT_TRUE(
        WriteText(dir() + "StrategyTemp.json", StrategyList({{1, "a", "", 0, "a.json", "1", "3"},
                                                             {2, "b", "", 0, "b.json", "1", ""},
                                                             {3, "c", "", 0, "c.json", "1", "0"},
                                                             {4, "d", "", 0, "d.json", "1", " 2,3"}})));
    engine->LoadStrategyFile(true);
    std::vector<unsigned long> fetched;
    for (const auto& d : downloads) {
        fetched.push_back(d.taskId);
    }
    EXPECT_EQ(fetched, (std::vector<unsigned long>{2, 3, 4}));
    EXPECT_EQ(engine->Strategies().size(), 4u);
}

TEST_F(StrategyStore, RefusedDownloadedListsLeaveEverythingAsItWas)
{
    const QByteArray original = StrategyList({{1, "a", "", 0, "a.json"}});
    ASSERT_TRUE(WriteText(dir() + "Strategy.json", original));
    ASSERT_TRUE(WriteText(sub("a.json"), "{\"a\":1}"));
    auto engine = make();
    const QByteArray refused[] = {
        StrategyList({{2, "b", "", 0, "b.json"}}, 1),
        R"({"data":[{"id":2,"strategyPath":"./static/sub/b.json"}]})",
        R"({"code":"0","data":[{"id":2,"strategyPath":"./static/sub/b.json"}]})",
        R"({"code":0,"data":{"id":2}})",
        R"({"code":0})",
        R"({"code":0,"data":[{"id":2,"strategyPath":"./sta)",
        "<html>502 Bad Gateway</html>",
        "",
    };
    for (const auto& text : refused) {
        ASSERT_TRUE(WriteText(dir() + "StrategyTemp.json", text));
        engine->LoadStrategyFile(true);
        EXPECT_EQ(ReadText(dir() + "Strategy.json"), original) << text.constData();
        EXPECT_TRUE(QFileInfo::exists(dir() + "StrategyTemp.json")) << text.constData();
        const auto s = engine->Strategies();
        EXPECT_EQ(s.size(), 1u) << text.constData();
        EXPECT_EQ(s.at(1).content, "{\"a\":1}") << text.constData();
    }
    EXPECT_TRUE(downloads.empty());

    const QByteArray accepted = StrategyList({{2, "b", "", 0, "b.json"}});
    ASSERT_TRUE(WriteText(dir() + "StrategyTemp.json", accepted));
    engine->LoadStrategyFile(true);
    EXPECT_EQ(ReadText(dir() + "Strategy.json"), accepted);
    EXPECT_FALSE(QFileInfo::exists(dir() + "StrategyTemp.json"));
    EXPECT_EQ(engine->Strategies().size(), 2u); // 1 is kept: entries are never removed
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].taskId, 2u);
}

TEST_F(StrategyStore, NewStrategyIsFetchedAndReadWhenItsFileArrives)
{
    auto engine = make();
    ASSERT_TRUE(
        WriteText(dir() + "StrategyTemp.json", StrategyList({{10, "feature", "", 0, "x.json?v=2#top"}})));
    engine->LoadStrategyFile(true);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].url, QStringLiteral("http://127.0.0.1:9/qz/struna2/static/sub/x.json?v=2#top"));
    EXPECT_EQ(downloads[0].path, sub("x.json"));
    EXPECT_EQ(downloads[0].taskId, 10u);
    EXPECT_EQ(downloads[0].tag, 0xefef);

    bool matched = true;
    EXPECT_EQ(engine->GetStrategyInfo("feature", "{}", matched), "");
    EXPECT_FALSE(matched);

    ASSERT_TRUE(WriteText(sub("x.json"), "{\"enable\":true}"));
    engine->LoadSubStrategyTask(10, true);
    // The cached candidate list sees the content filled in later.
    EXPECT_EQ(engine->GetStrategyInfo("feature", "{}", matched), "{\"enable\":true}");
    EXPECT_TRUE(matched);
}

TEST_F(StrategyStore, ChangedStrategyKeepsItsOldNodeUntilTheNewFileArrives)
{
    ASSERT_TRUE(WriteText(dir() + "Strategy.json", StrategyList({{1, "feature", "", 0, "old.json", "1"}})));
    ASSERT_TRUE(WriteText(sub("old.json"), "{\"v\":1}"));
    auto engine = make();
    ASSERT_TRUE(
        WriteText(dir() + "StrategyTemp.json", StrategyList({{1, "feature", "", 0, "new.json", "2"}})));
    engine->LoadStrategyFile(true);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].path, sub("new.json"));
    EXPECT_EQ(downloads[0].taskId, 1u);
    bool matched = false;
    EXPECT_EQ(engine->GetStrategyInfo("feature", "{}", matched), "{\"v\":1}");
    EXPECT_TRUE(QFileInfo::exists(sub("old.json")));

    ASSERT_TRUE(WriteText(sub("new.json"), "{\"v\":2}"));
    engine->LoadSubStrategyTask(1, true);
    EXPECT_EQ(engine->GetStrategyInfo("feature", "{}", matched), "{\"v\":2}");
    EXPECT_FALSE(QFileInfo::exists(sub("old.json")));
    EXPECT_EQ(engine->Strategies().at(1).lastUpdate, "2");
}

TEST_F(StrategyStore, FailedFetchKeepsTheNodeAndFetchesAgainWithTheNextList)
{
    ASSERT_TRUE(WriteText(dir() + "Strategy.json", StrategyList({{1, "feature", "", 0, "same.json", "1"}})));
    ASSERT_TRUE(WriteText(sub("same.json"), "{\"v\":1}"));
    auto engine = make();
    const QByteArray changed = StrategyList({{1, "feature", "", 0, "same.json", "2"}});
    ASSERT_TRUE(WriteText(dir() + "StrategyTemp.json", changed));
    engine->LoadStrategyFile(true);
    ASSERT_EQ(downloads.size(), 1u);
    engine->LoadSubStrategyTask(1, false);
    bool matched = false;
    EXPECT_EQ(engine->GetStrategyInfo("feature", "{}", matched), "{\"v\":1}");
    EXPECT_FALSE(QFileInfo::exists(sub("same.json"))); // stale: must not pass for version 2

    ASSERT_TRUE(WriteText(dir() + "StrategyTemp.json", changed));
    engine->LoadStrategyFile(true);
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[1].path, sub("same.json"));
}

TEST_F(StrategyStore, UnchangedStrategyIsCarriedOverAndMissingIdsAreKept)
{
    ASSERT_TRUE(WriteText(dir() + "Strategy.json",
                          StrategyList({{1, "a", "", 0, "a.json", "1"}, {2, "b", "", 0, "b.json", "1"}})));
    ASSERT_TRUE(WriteText(sub("a.json"), "{\"a\":1}"));
    ASSERT_TRUE(WriteText(sub("b.json"), "{\"b\":1}"));
    auto engine = make();
    ASSERT_TRUE(WriteText(dir() + "StrategyTemp.json", StrategyList({{1, "a", "", 7, "a.json", "1"}})));
    engine->LoadStrategyFile(true);
    EXPECT_TRUE(downloads.empty());
    const auto s = engine->Strategies();
    EXPECT_EQ(s.at(1).content, "{\"a\":1}");
    EXPECT_EQ(s.at(1).priority, 7);
    EXPECT_EQ(s.at(2).content, "{\"b\":1}");
}

TEST_F(StrategyStore, SubStrategyNamesThatLeaveTheFolderAreRefused)
{
    struct Case
    {
        const char* path;
        const char* name; // nullptr: refused
    };
    const Case cases[] = {
        {"./static/ab/x.json?v=2", "x.json"},
        {"./static/ab/x%20y.json", "x y.json"},
        {"./static/..%2F..%2Fevil.json", "evil.json"},
        {"./static/ab/..", nullptr},
        {"./static/ab/.", nullptr},
        {"./static/ab/", nullptr},
        {"./static/ab/%2E%2E", nullptr},
        {"./static/ab/..%2F", nullptr},
        {"./static/a%5C..%5Cb.json", nullptr},
        {"./static/ab/x%0Ay", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        QString name;
        const bool ok = StrunaPlusManager::SubStrategyFileName(c.path, name);
        EXPECT_EQ(ok, c.name != nullptr) << c.path;
        if (c.name) {
            EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.path;
        }
    }

    ASSERT_TRUE(WriteText(dir() + "Strategy.json", StrategyList({{1, "a", "", 0, "a.json", "1"}})));
    ASSERT_TRUE(WriteText(sub("a.json"), "{\"a\":1}"));
    auto engine = make();
    ASSERT_TRUE(WriteText(dir() + "StrategyTemp.json", R"({"code":0,"data":[
        {"id":1,"sname":"a","strategyPath":"./static/sub/..","lastUpdate":"2"},
        {"id":2,"sname":"b","strategyPath":"./static/%2E%2E","lastUpdate":"1"}]})"));
    engine->LoadStrategyFile(true);
    EXPECT_TRUE(downloads.empty());
    const auto s = engine->Strategies();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.at(1).lastUpdate, "1");
    EXPECT_EQ(s.at(1).content, "{\"a\":1}");
}

TEST_F(StrategyStore, ConditionTempIsAcceptedAtStartButStrategyTempIsNot)
{
    ASSERT_TRUE(WriteText(dir() + "Condition.json", ConditionList({{1, "lang", "==", "zh"}})));
    ASSERT_TRUE(WriteText(dir() + "ConditionTemp.json", ConditionList({{2, "grade", "in", "1,2"}})));
    ASSERT_TRUE(WriteText(dir() + "StrategyTemp.json", StrategyList({{5, "e", "", 0, "e.json"}})));
    auto engine = make();
    const auto c = engine->Conditions();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c.at(2).typeName, "grade");
    EXPECT_EQ(c.at(2).op, "in");
    EXPECT_FALSE(QFileInfo::exists(dir() + "ConditionTemp.json"));
    EXPECT_TRUE(QFileInfo::exists(dir() + "StrategyTemp.json"));
    EXPECT_TRUE(engine->Strategies().empty());
}

TEST_F(StrategyStore, ConditionElementsAreReadByTheirRules)
{
    ASSERT_TRUE(WriteText(dir() + "Condition.json", R"({"code":0,"data":[null,
        {"ID":3,"TYPENAME":"lang","Value":"zh","OPERATOR":"==","Probability":0.25},
        {"id":4,"typeName":7,"value":null,"operator":"in"},
        {"typeName":"no id"}, []]})"));
    auto engine = make();
    const auto c = engine->Conditions();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.at(3).typeName, "lang");
    EXPECT_EQ(c.at(3).value, "zh");
    EXPECT_EQ(c.at(3).op, "==");
    EXPECT_FLOAT_EQ(c.at(3).probability, 0.25f);
    EXPECT_EQ(c.at(4).typeName, "");
    EXPECT_EQ(c.at(4).value, "");
    EXPECT_FLOAT_EQ(c.at(4).probability, 1.0f); // applies to everyone unless told otherwise
}

} // namespace
