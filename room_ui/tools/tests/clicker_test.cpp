// The clicker window's page calls and the clicker pair's relays, against
// recording class managers; the page itself is replaced by a recorder of
// the scripts and error reports the window hands the browser.
#include "ToolsFixture.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/SubClassRecords.h"
#include "room_ui/ClickerModelView.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/WebClickerWidget.h"

#include "json/JsonHelper.h"
#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

using namespace toolstest;

namespace {

class RecordingClicker final : public WebClickerWidget
{
public:
    using WebClickerWidget::WebClickerWidget;
    QStringList scripts;
    QStringList errors;
    int closes = 0;

protected:
    void RunScript(const QString& script) override { scripts << script; }
    void ReportPageError(const QString& id, const QString& content, const QString& error) override
    {
        errors << id + "|" + content + "|" + error;
    }
    void CloseBrowser() override { ++closes; }
};

class RecordingClickerView final : public ViewClickerBase
{
public:
    using ViewClickerBase::ViewClickerBase;
    int made = 0;

protected:
    WebClickerWidget* MakeClickerWindow(int page, QWidget* parent) override
    {
        ++made;
        return new RecordingClicker(GetRoomContext(), page, parent);
    }
};

std::vector<std::pair<std::wstring, std::wstring>> Items(const AddConsistentStorage_C2S& record)
{
    std::vector<std::pair<std::wstring, std::wstring>> out;
    for (const auto& item : record.items) {
        out.emplace_back(item.key, item.value);
    }
    return out;
}

class ClickerWindow : public ::testing::Test
{
protected:
    ClickerWindow() : room(1, 26)
    {
        room.course->SetSubClass((quint64(26) << 56) | 77, 1);
        clicker = std::make_unique<RecordingClicker>(room.context.get(), 3, room.dialog.get());
        Classes().AddConsistentStorageSeen.clear();
        Classes().GetConsistentStorageSeen.clear();
        Classes().DelConsistentStorageSeen.clear();
        Classes().ClassTransferDataSeen.clear();
        ClassesLC().onlineCountSeen.clear();
    }
    void Call(const QString& id, const QString& content)
    {
        clicker->OnJsCallCPlus("https://page", id, content);
    }

    ToolRoom room;
    std::unique_ptr<RecordingClicker> clicker;
};

TEST_F(ClickerWindow, StorageCallsBecomeStoreRecords)
{
    Call("gSetData", R"({"operate":1,"data":[{"key":"a","value":"1"},{"key":"b"},{"key":"c","value":"3"}]})");
    ASSERT_EQ(Classes().AddConsistentStorageSeen.size(), 1u);
    const auto& add = Classes().AddConsistentStorageSeen[0];
    EXPECT_EQ(add.classId, qint64(room.context->GetCID()));
    EXPECT_EQ(Items(add),
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"a", L"1"}, {L"b", L""}, {L"c", L"3"}}));

    Call("gSetData", R"({"operate":0})");
    ASSERT_EQ(Classes().GetConsistentStorageSeen.size(), 1u);
    EXPECT_TRUE(Classes().GetConsistentStorageSeen[0].keys.empty());

    Call("gSetData", R"({"operate":"2","data":[{"key":"x"},{"key":5}]})");
    ASSERT_EQ(Classes().DelConsistentStorageSeen.size(), 1u);
    EXPECT_EQ(Classes().DelConsistentStorageSeen[0].keys, (std::vector<std::wstring>{L"x", L""}));

    for (const char* ignored : {R"({"operate":7,"data":[]})", R"({"data":[]})", "not json", "[1,2]"}) {
        Call("gSetData", ignored);
    }
    EXPECT_EQ(Classes().AddConsistentStorageSeen.size(), 1u);
    EXPECT_EQ(Classes().GetConsistentStorageSeen.size(), 1u);
    EXPECT_EQ(Classes().DelConsistentStorageSeen.size(), 1u);
}

TEST_F(ClickerWindow, TransferDataNeedsAllSixKeys)
{
    clicker->OnBrowserLoadEnd("https://page", true, 200);
    Call("transferData", R"({"BroadcastType":"2","TargetUidVec":["5",6,"x"],"TargetUidNum":258,)"
                         R"("TransferTypeNum":1,"TransferTypeVec":[501],"StringData":"{\"answer\":\"A\"}"})");
    ASSERT_EQ(Classes().ClassTransferDataSeen.size(), 1u);
    const auto& record = Classes().ClassTransferDataSeen[0];
    EXPECT_EQ(record.classId, qint64(room.course->GetCourseKey()));
    EXPECT_EQ(record.srcSubClassId, qint64(room.course->GetSubClassKey()));
    EXPECT_EQ(record.broadcastType, 2);
    EXPECT_EQ(record.targetSubClassIds, (std::vector<int64_t>{qint64(room.course->GetSubClassKey())}));
    EXPECT_EQ(record.targetUserCount, 2);
    EXPECT_EQ(record.targetUserIds, (std::vector<int64_t>{5, 6}));
    EXPECT_EQ(record.transferTypes, (std::vector<int16_t>{501}));
    EXPECT_EQ(record.key, L"{\"answer\":\"A\"}");
    EXPECT_EQ(QString::fromStdWString(record.value), clicker->GetPageContext());
    EXPECT_EQ(clicker->GetPageContext(),
              QStringLiteral(
                  "{\"cid\":%1,\"cstage\":1,\"ctype\":26,\"cur_page\":3,\"cware\":55,\"scid\":%2,\"uid\":%3}")
                  .arg(room.context->GetCID())
                  .arg(room.course->GetSubClassKey())
                  .arg(kTeacherUid));

    Call("transferData", R"({"BroadcastType":0,"TargetUidVec":[],"TargetUidNum":0,"TransferTypeNum":1,)"
                         R"("TransferTypeVec":[501]})");
    Call("transferData", "{broken");
    EXPECT_EQ(Classes().ClassTransferDataSeen.size(), 1u);
}

TEST_F(ClickerWindow, MemberCountsOnlyForTheClassOrItsGroup)
{
    auto& counts = ClassesLC().onlineCountSeen;
    Call("memberNum", R"({"CID":"77"})");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].scope, 0);
    EXPECT_EQ(counts[0].subClassKeys, (std::vector<uint64_t>{room.course->GetSubClassKey()}));
    EXPECT_EQ(counts[0].requesterTag, 2u);
    Call("memberNum", QStringLiteral("{\"CID\":%1}").arg(kClassId));
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1].scope, 1);
    EXPECT_EQ(counts[1].subClassCount, 0u);
    EXPECT_EQ(counts[1].classKey, room.context->GetCID());
    for (const char* ignored : {R"({"CID":12345})", R"({"cid":77})", "nope"}) {
        Call("memberNum", ignored);
    }
    EXPECT_EQ(counts.size(), 2u);
}

TEST_F(ClickerWindow, ScriptsWaitForThePageAndGoBeforeInit)
{
    clicker->CallStringJs("{\"a\":\"q'\\\"\"}", "gSetData");
    clicker->CallJsonJs(QJsonObject{{"n", 1}}, "memberNum");
    EXPECT_TRUE(clicker->scripts.isEmpty());
    EXPECT_EQ(clicker->PendingScripts().size(), 2);
    clicker->OnBrowserLoadEnd("https://page", true, 200);
    ASSERT_EQ(clicker->scripts.size(), 3);
    EXPECT_EQ(clicker->scripts[0],
              QStringLiteral("comm_type_get('gSetData',\"{\\\"a\\\":\\\"q'\\\\\\\"\\\"}\")"));
    EXPECT_EQ(clicker->scripts[1], QStringLiteral("comm_type_get('memberNum',\"{\\\"n\\\":1}\")"));
    EXPECT_TRUE(clicker->scripts[2].startsWith("comm_type_get('init',")) << clicker->scripts[2].toStdString();
    EXPECT_TRUE(clicker->scripts[2].contains("\\\"roleType\\\":\\\"1\\\""))
        << clicker->scripts[2].toStdString();
    EXPECT_TRUE(clicker->scripts[2].contains("\\\"room_status\\\":\\\"1\\\""));

    Call("getInfo", "ignored");
    EXPECT_EQ(
        clicker->scripts.last(),
        QStringLiteral("comm_type_get('getInfo',\"{\\\"appointId\\\":\\\"%1\\\",\\\"courseId\\\":\\\"%2\\\","
                       "\\\"type\\\":26,\\\"uid\\\":\\\"%3\\\",\\\"userId\\\":\\\"%4\\\"}\")")
            .arg(room.context->GetCourseID())
            .arg(room.context->GetCID())
            .arg(kTeacherUid)
            .arg(room.context->GetCurrentUserID()));
}

TEST_F(ClickerWindow, CaptionClockTitleStarsAndBadCalls)
{
    Call("timerSet", R"({"status":1})");
    EXPECT_FALSE(clicker->TimerLabel()->isHidden());
    EXPECT_EQ(clicker->TimerLabel()->text(), "00:00:00");
    ASSERT_NE(clicker->Timer(), nullptr);
    EXPECT_EQ(clicker->Timer()->interval(), 1000);
    for (int i = 0; i < 3725; ++i) {
        clicker->OnTimerTitle();
    }
    EXPECT_EQ(clicker->TimerLabel()->text(), "01:02:05");
    Call("timerSet", R"({"status":0})");
    EXPECT_TRUE(clicker->TimerLabel()->isHidden());
    EXPECT_FALSE(clicker->Timer()->isActive());

    Call("resetWebView", R"({"width":640,"height":480,"title":"Quiz"})");
    EXPECT_EQ(clicker->TitleLabel()->text(), "Quiz");
    EXPECT_TRUE(clicker->isVisible());
    EXPECT_EQ(clicker->size(), QSize(400, 300));

    QSignalSpy stars(RoomBridge::GetInstance(), &RoomBridge::signalSendStar);
    Call("addStar", R"({"num":"2","userId":"20001"})");
    ASSERT_EQ(stars.size(), 1);
    EXPECT_EQ(stars[0][0].toULongLong(), 20001u);
    EXPECT_EQ(stars[0][1].value<long>(), 0);
    EXPECT_EQ(stars[0][2].value<long>(), 2);

    Call("closeTool", "whatever");
    EXPECT_EQ(clicker->closes, 1);

    Call("timerSet", "{}");
    Call("timerSet", "x");
    Call("resetWebView", "{}");
    Call("addStar", "[");
    Call("GetInfo", "{}");
    EXPECT_EQ(clicker->errors,
              (QStringList{"timerSet|{}|WebClickerWidget showTransRes root = NULL",
                           "timerSet|x|WebClickerWidget showTransRes ReadJson fail",
                           "resetWebView|{}|WebClickerWidget::OnJSCallCPlus showTransRes root = NULL",
                           "addStar|[|WebClickerWidget::OnJSCallCPlus showTransRes ReadJson fail",
                           "GetInfo|{}|WebClickerWidget::OnJSCallCPlus Undefine ID"}));
    EXPECT_EQ(stars.size(), 1);
}

// The teacher's close button asks the page, which decides; without a page
// (it never loaded: an outage, a wrong address) the window closes itself.
TEST_F(ClickerWindow, TheCloseButtonAsksThePageOnceItLoaded)
{
    clicker->OnCloseWidget();
    EXPECT_EQ(clicker->closes, 1);
    EXPECT_TRUE(clicker->PendingScripts().isEmpty());
    clicker->OnBrowserLoadEnd("https://page", true, 200);
    clicker->OnCloseWidget();
    EXPECT_EQ(clicker->closes, 1);
    ASSERT_FALSE(clicker->scripts.isEmpty());
    EXPECT_EQ(clicker->scripts.last(), QStringLiteral("comm_type_get('closeTool',\"{}\")"));
}

TEST(ClickerWindowAddress, CarriesTheTimeAfterThePageBase)
{
    SetHost(HostKey::ClickerPageHost, "https://oss.test:8443");
    EXPECT_EQ(WebClickerWidget::PageAddress(1700000000123ull),
              "https://oss.test:8443/index.html#/?t=1700000000123");
    EXPECT_EQ(WebClickerWidget::ClockText(359999), "99:59:59");
}

// ---------------------------------------------------------------- the pair

class ClickerPair : public ::testing::Test
{
protected:
    ClickerPair() : room(0)
    {
        model = std::make_shared<ModelClickerBase>(room.context.get());
        view = std::make_shared<RecordingClickerView>(room.context.get());
        model->SetRoomView(view);
        view->SetRoomModel(model);
    }
    RecordingClicker* Window() const { return static_cast<RecordingClicker*>(view->ClickerWindow()); }

    ToolRoom room;
    std::shared_ptr<ModelClickerBase> model;
    std::shared_ptr<RecordingClickerView> view;
};

TEST_F(ClickerPair, StoreStatusSteersTheWindowBeforeTheDataGoesIn)
{
    SetBookCurrentPageNotify_S2C page;
    page.cur_page_ = 4;
    model->OnSetBookCurrentPageNotify(&page);
    const QString update = R"({"clientData":{"status":"update"}})";
    model->OnConsistentStorageNotify(kClassId, 1, kTeacherUid, "h5InteractiveTool", update);
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_EQ(view->made, 1);
    ASSERT_EQ(Window()->PendingScripts().size(), 1);
    QJsonObject expected{{"CID", QString::number(kClassId)},
                         {"operate", "1"},
                         {"data", QJsonArray{QJsonObject{{"key", "h5InteractiveTool"},
                                                         {"value", update},
                                                         {"ownerUID", QString::number(kTeacherUid)}}}}};
    QString text;
    JsonHelper::ToJsonString(expected, text);
    QString quoted;
    JsonHelper::QuoteString(text, quoted);
    EXPECT_EQ(Window()->PendingScripts()[0], "comm_type_get('gSetData'," + quoted + ")");
    Window()->OnBrowserLoadEnd("u", true, 200);
    EXPECT_TRUE(Window()->GetPageContext().contains("\"cur_page\":4"));

    model->OnConsistentStorageNotify(kClassId, 1, kTeacherUid, "h5InteractiveTool",
                                     R"({"clientData":{"status":"try_update"}})");
    EXPECT_EQ(view->made, 1);
    model->OnConsistentStorageNotify(kClassId, 1, kTeacherUid, "h5InteractiveTool", "plain text");
    EXPECT_EQ(view->made, 1);
    // The first data call, "init", then the two data calls since.
    EXPECT_EQ(Window()->scripts.size(), 4);
    model->OnConsistentStorageNotify(kClassId, 1, kTeacherUid, "h5InteractiveTool",
                                     R"({"clientData":{"status":"close"}})");
    EXPECT_EQ(Window(), nullptr);
    model->OnConsistentStorageNotify(kClassId, 1, kTeacherUid, "H5InteractiveTool", update);
    EXPECT_EQ(view->made, 1);
}

// Every member writes the clicker's state (the answers among it); only the
// teacher's or an assistant's opens or closes the window, and every entry
// still reaches an open window's page.
TEST_F(ClickerPair, OnlyTheTeacherOrAnAssistantSteersTheWindow)
{
    constexpr quint64 kAssistantUid = (quint64(176) << 56) | 30005;
    constexpr quint64 kOtherStudentUid = 20002;
    const QString update = R"({"clientData":{"status":"update"}})";
    const QString next = R"({"clientData":{"status":"update","question":2}})";
    const QString close = R"({"clientData":{"status":"close"}})";
    const QString answer = R"({"clientData":{"status":"try_update"},"answer":"A"})";
    const struct
    {
        const char* what;
        quint64 writer;
        QString value;
        bool openBefore;
        bool made;
        bool openAfter;
    } rows[] = {
        {"the teacher opens it", kTeacherUid, update, false, true, true},
        {"the teacher by the bare uid", 10001, update, false, true, true},
        {"an assistant opens it", kAssistantUid, update, false, true, true},
        // The same state read back (as the page does when it loads) keeps
        // the window; a new one renews it.
        {"the same state keeps it", kAssistantUid, update, true, false, true},
        {"an assistant renews it", kAssistantUid, next, true, true, true},
        {"a student's update opens nothing", kOtherStudentUid, update, false, false, false},
        {"a student's update renews nothing", kOtherStudentUid, update, true, false, true},
        {"a student's close closes nothing", kOtherStudentUid, close, true, false, true},
        {"a student's answer is taken", kOtherStudentUid, answer, true, false, true},
        {"the teacher closes it", kTeacherUid, close, true, false, false},
        {"an assistant closes it", kAssistantUid, close, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.openBefore && Window() == nullptr) {
            view->CreateClickerWnd();
        } else if (!row.openBefore) {
            view->DeleteClickerWnd();
        }
        const RecordingClicker* before = Window();
        const int made = view->made;
        model->OnConsistentStorageNotify(kClassId, 1, row.writer, "h5InteractiveTool", row.value);
        EXPECT_EQ(view->made, made + (row.made ? 1 : 0));
        ASSERT_EQ(Window() != nullptr, row.openAfter);
        if (Window() != nullptr) {
            if (!row.made) {
                EXPECT_EQ(Window(), before);
            }
            const QString owner = QStringLiteral("ownerUID\\\":\\\"%1").arg(row.writer);
            ASSERT_FALSE(Window()->PendingScripts().isEmpty());
            EXPECT_TRUE(Window()->PendingScripts().last().contains(owner))
                << qPrintable(Window()->PendingScripts().last());
        }
    }
}

TEST_F(ClickerPair, TransferDataAndCountsReachThePage)
{
    view->CreateClickerWnd();
    ASSERT_NE(Window(), nullptr);
    Window()->OnBrowserLoadEnd("u", true, 200);
    const int before = Window()->scripts.size();

    ClassTransferDataNotify other;
    other.sourcetype_ = 502;
    model->OnClassTransferDataNotify(&other);
    EXPECT_EQ(Window()->scripts.size(), before);
    ClassTransferDataNotify mine;
    mine.sourcetype_ = 501;
    mine.srcUserId = 20001;
    mine.broadcastType = 3;
    mine.key = L"{\"answer\":\"B\"}";
    model->OnClassTransferDataNotify(&mine);
    ASSERT_EQ(Window()->scripts.size(), before + 1);
    EXPECT_TRUE(Window()->scripts.last().startsWith("comm_type_get('transferData',"));
    EXPECT_TRUE(Window()->scripts.last().contains("\\\"SourceType\\\":501"));
    EXPECT_TRUE(Window()->scripts.last().contains("\\\"SourceUID\\\":\\\"20001\\\""));

    SubClassGetOnlineUserCount_S2C list;
    list.requesterTag = 2;
    list.scope = 0;
    for (int i = 0; i < 3; ++i) {
        SubClassGetOnlineUserCount_S2C::subclasscountinfo group;
        group.subClassKey = (qint64(26) << 56) | (70 + i);
        group.onlineCount = i + 1;
        list.groups.push_back(group);
    }
    model->OnSubClassGetOnlineUserCount(list);
    ASSERT_EQ(Window()->scripts.size(), before + 4);
    EXPECT_TRUE(Window()->scripts.last().contains("\\\"CID\\\":\\\"72\\\",\\\"CurrentNum\\\":\\\"3\\\""));
    list.requesterTag = 0;
    model->OnSubClassGetOnlineUserCount(list);
    EXPECT_EQ(Window()->scripts.size(), before + 4);

    view->DestroyAllWnd();
    EXPECT_EQ(Window(), nullptr);
    model->OnClassTransferDataNotify(&mine); // dropped without a window
}

} // namespace
