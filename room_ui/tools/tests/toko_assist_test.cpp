// The teaching-assist panel: what the popup lists and in which language,
// the caption button enabled by a catalogue with options, the click and
// choice filters on an injected clock, the choice record and the play
// request, the focus-loss rule and the classify list following the scroll;
// the download model's reading of the two replies and its file queue.
#include "ToolsFixture.h"
#include "room_ui/QZPMedia.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/TokoAssist.h"

#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace toolstest;

namespace {

constexpr char kMd5[] = "0123456789abcdef0123456789abcdef";

toko_assist_command_s Option(const QString& id, const QString& classify, const QString& en)
{
    toko_assist_command_s option;
    option.id = id;
    option.classify_id = classify;
    option.name_en = en;
    option.name_cn = en + QStringLiteral("-cn");
    option.win_width = 320;
    option.win_height = 180;
    option.position_x = 12;
    option.position_y = 34;
    option.icon = QStringLiteral("https://cdn.test/icons/") + id + QStringLiteral(".png");
    option.video = QStringLiteral("https://cdn.test/videos/") + id + QStringLiteral(".mp4");
    option.video_md5 = QString::fromLatin1(kMd5);
    return option;
}

toko_assist_classify_s Classify(const QString& id, const QString& en, QList<toko_assist_command_s> options)
{
    toko_assist_classify_s classify;
    classify.id = id;
    classify.name_en = en;
    classify.name_cn = en + QStringLiteral("-cn");
    classify.loaded = true;
    classify.options = std::move(options);
    return classify;
}

// Two classifies with options (2 and 12, so the list scrolls) and an empty
// one between them.
QList<toko_assist_classify_s> Catalogue()
{
    QList<toko_assist_command_s> many;
    for (int i = 0; i < 12; ++i) {
        many << Option(QStringLiteral("2%1").arg(i), QStringLiteral("c2"),
                       QStringLiteral("Praise %1").arg(i));
    }
    return {Classify(QStringLiteral("c1"), QStringLiteral("Greetings"),
                     {Option(QStringLiteral("11"), QStringLiteral("c1"), QStringLiteral("Hello")),
                      Option(QStringLiteral("12"), QStringLiteral("c1"), QStringLiteral("Bye"))}),
            Classify(QStringLiteral("c0"), QStringLiteral("Empty"), {}),
            Classify(QStringLiteral("c2"), QStringLiteral("Praise"), many)};
}

QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

struct Clock
{
    qint64 now = 1000000;
    Clock()
    {
        tokoassist::SetClockForTests([this]() { return now; });
        ViewTokoAssist::ResetChoiceStampForTests();
    }
    ~Clock() { tokoassist::SetClockForTests(nullptr); }
};

struct AssistPair
{
    explicit AssistPair(ToolRoom& room, bool withContainer = true)
    {
        if (withContainer) {
            auto* container = new QWidget(room.dialog.get());
            container->setObjectName("room_right_widget_container_toko_assist");
        }
        model = std::make_shared<ModelTokoAssist>(room.context.get());
        view = std::make_shared<ViewTokoAssist>(room.context.get());
        model->SetRoomView(view);
        view->SetRoomModel(model);
        model->InitModel();
        view->InitView();
    }
    std::shared_ptr<ModelTokoAssist> model;
    std::shared_ptr<ViewTokoAssist> view;
};

// The course log records of one event written since a count.
QList<QJsonObject> Records(size_t from, int event)
{
    QList<QJsonObject> records;
    const auto logs = svcfacadetest::RecordingStatis()->TextLogs();
    for (size_t i = from; i < logs.size(); ++i) {
        const QJsonObject o =
            QJsonDocument::fromJson(QString::fromStdWString(logs[i].text).toUtf8()).object();
        if (o.value("event").toInt() == event) {
            records << o;
        }
    }
    return records;
}

TEST(TokoAssistPanel, ListsOnlyClassifiesWithOptionsInTheChosenLanguage)
{
    for (bool english : {true, false}) {
        TokoAssistOptionWnd window(english);
        ASSERT_TRUE(window.UpdateWnd(Catalogue()));
        const QString suffix = english ? QString() : QStringLiteral("-cn");
        EXPECT_EQ(Texts(window.ClassifyList()), QStringList({"Greetings" + suffix, "Praise" + suffix}));
        const QStringList options = Texts(window.OptionList());
        ASSERT_EQ(options.size(), 1 + 2 + 1 + 12);
        EXPECT_EQ(options[0], "Greetings" + suffix);
        EXPECT_EQ(options[1], QString()); // options carry their names in their widgets
        EXPECT_EQ(options[3], "Praise" + suffix);
        auto* name = window.OptionList()
                         ->itemWidget(window.OptionList()->item(1))
                         ->findChild<QLabel*>("tokoOptionName");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), english ? "Hello" : "Hello-cn");
        EXPECT_EQ(window.PendingIcons(), 14);
        QString group;
        window.GetClassifyEnName("c2", group);
        EXPECT_EQ(group, "Praise");
        window.GetClassifyEnName("nope", group);
        EXPECT_EQ(group, QString());
    }
    // Only empty classifies: nothing listed.
    TokoAssistOptionWnd window(true);
    EXPECT_FALSE(window.UpdateWnd({Classify("c0", "Empty", {})}));
    EXPECT_EQ(window.ClassifyList()->count(), 0);
    EXPECT_EQ(window.OptionList()->count(), 0);
}

TEST(TokoAssistPanel, TheButtonComesWithTheFirstCatalogueThatHasOptions)
{
    ToolRoom room(1);
    AssistPair pair(room);
    ASSERT_NE(pair.view->Container(), nullptr);
    ASSERT_NE(pair.view->Button(), nullptr);
    EXPECT_FALSE(pair.view->Container()->isEnabled());
    EXPECT_EQ(pair.view->Container()->toolTip(), "Current course is not supported.");

    const QList<toko_assist_classify_s> empty{Classify("c0", "Empty", {})};
    emit RoomBridge::GetInstance()->signalUpdateTokoAssistData(&empty);
    EXPECT_FALSE(pair.view->Container()->isEnabled());
    EXPECT_FALSE(pair.view->Button()->isVisibleTo(room.dialog.get()));

    const QList<toko_assist_classify_s> list = Catalogue();
    emit RoomBridge::GetInstance()->signalUpdateTokoAssistData(&list);
    EXPECT_TRUE(pair.view->Container()->isEnabled());
    EXPECT_EQ(pair.view->Container()->toolTip(), QString());
    EXPECT_TRUE(pair.view->Button()->isVisibleTo(room.dialog.get()));
    EXPECT_EQ(pair.model->Catalogue().size(), 4);

    // A null delivery only hands the kept list on again.
    emit RoomBridge::GetInstance()->signalUpdateTokoAssistData(nullptr);
    EXPECT_EQ(pair.model->Catalogue().size(), 4);

    // Without the container the window is still made and filled.
    ToolRoom bare(1);
    AssistPair none(bare, false);
    EXPECT_EQ(none.view->Button(), nullptr);
    none.view->UpdateWnd(list);
    EXPECT_EQ(none.view->Window()->ClassifyList()->count(), 2);
}

TEST(TokoAssistPanel, ClicksAndChoicesAreFilteredAndAChoiceLogsAndPlays)
{
    Clock clock;
    QTemporaryDir folder;
    SetQZPDownloadFolderForTests(folder.path());
    ToolRoom room(1);
    AssistPair pair(room);
    const QList<toko_assist_classify_s> list = Catalogue();
    pair.view->UpdateWnd(list);
    TokoAssistOptionWnd* window = pair.view->Window();
    QSignalSpy chosen(window, &TokoAssistOptionWnd::signalSelectOption);
    QSignalSpy played(RoomBridge::GetInstance(), &RoomBridge::signalSetPlayVideoInfo);
    const size_t logsBefore = svcfacadetest::RecordingStatis()->TextLogs().size();

    // A head entry: nothing, and the window stays open.
    pair.view->OnClickedTokoAssistBtn();
    ASSERT_TRUE(window->isVisible());
    window->OnOptionClicked(window->OptionList()->item(0));
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_TRUE(window->isVisible());

    // 30 ms later the click is dropped; past 50 ms it chooses and hides.
    clock.now += 30;
    window->OnOptionClicked(window->OptionList()->item(1));
    EXPECT_EQ(chosen.count(), 0);
    clock.now += 51;
    window->OnOptionClicked(window->OptionList()->item(1));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(chosen[0][0].toString(), "c1");

    // The video is not in the folder: action 3, and the play request all
    // the same.
    ASSERT_EQ(played.count(), 1);
    EXPECT_EQ(played[0][0].toInt(), 5);
    EXPECT_EQ(played[0][1].toString(),
              QStringLiteral(R"({"video_msg":{"height":180,"left":12,"md5":["%1"],"top":34,"width":320},)"
                             R"("video_status":"open"})")
                  .arg(kMd5));
    QList<QJsonObject> records = Records(logsBefore, 50);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].value("action").toInt(), 3);
    EXPECT_EQ(records[0].value("reserved").toString(),
              R"({"content_id":"11","content_name_en":"Hello","group_id":"c1","group_name_en":"Greetings"})");

    // A second choice 150 ms after the first is dropped; one past 200 ms
    // with the video present logs action 2.
    clock.now += 150;
    pair.view->OnSelectOption("c1", list[0].options[1]);
    EXPECT_EQ(played.count(), 1);
    QFile video(folder.path() + "/" + kMd5 + ".mp4");
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.close();
    clock.now += 60;
    pair.view->OnSelectOption("c1", list[0].options[1]);
    EXPECT_EQ(played.count(), 2);
    records = Records(logsBefore, 50);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[1].value("action").toInt(), 2);

    // A classify the window never listed names no group.
    toko_assist_command_s stray = list[0].options[0];
    stray.classify_id = "zz";
    EXPECT_EQ(pair.view->ChoiceRecord(stray),
              R"({"content_id":"11","content_name_en":"Hello","group_id":"zz","group_name_en":""})");
    SetQZPDownloadFolderForTests(QString());
}

TEST(TokoAssistPanel, FocusLossKeepsTheWindowOnlyWithTheCursorOverTheLists)
{
    struct Case
    {
        const char* where;
        QPoint cursor;
        bool stays;
    };
    const Case cases[] = {
        {"option list", {300, 120}, true},
        {"classify list", {60, 150}, true},
        {"head picture", {200, 10}, false},
        {"outside", {500, 500}, false},
    };
    for (const Case& c : cases) {
        TokoAssistOptionWnd window(true);
        window.UpdateWnd(Catalogue());
        window.ShowWnd(400, 100);
        EXPECT_EQ(window.pos(), QPoint(400 - 231, 110));
        window.SetCursorForTests([&c]() { return c.cursor; });
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(&window, &out);
        EXPECT_EQ(window.isVisible(), c.stays) << c.where;
    }
}

TEST(TokoAssistPanel, TheClassifyListFollowsTheScrollOnceAChoiceHasScrolled)
{
    Clock clock;
    TokoAssistOptionWnd window(true);
    window.UpdateWnd(Catalogue());
    window.resize(462, 345);
    window.show();
    QListWidget* options = window.OptionList();
    QListWidget* classifies = window.ClassifyList();
    // An option of the second classify at the top selects its entry.
    options->scrollToItem(options->item(6), QAbstractItemView::PositionAtTop);
    ASSERT_GT(options->verticalScrollBar()->value(), 0);
    ASSERT_NE(classifies->currentItem(), nullptr);
    EXPECT_EQ(classifies->currentItem()->text(), "Praise");

    // Choosing the first classify finds its head; the next scroll leaves
    // the left side alone and clears the flag.
    clock.now += 100;
    classifies->setCurrentRow(0);
    EXPECT_TRUE(window.ScrollSyncSuppressed());
    options->scrollToItem(options->item(8), QAbstractItemView::PositionAtTop);
    EXPECT_FALSE(window.ScrollSyncSuppressed());
    EXPECT_EQ(classifies->currentItem()->text(), "Greetings");
    options->scrollToItem(options->item(9), QAbstractItemView::PositionAtTop);
    EXPECT_EQ(classifies->currentItem()->text(), "Praise");
}

// ---------------------------------------------------------------- download model

class DownloadModel : public ModelTokoAssistFileDownload
{
public:
    using ModelTokoAssistFileDownload::ModelTokoAssistFileDownload;
    using ModelTokoAssistFileDownload::ParseClassifyInfos;
    using ModelTokoAssistFileDownload::ParseOptionInfos;
    using ModelTokoAssistFileDownload::RequestAssistCommandFile;
};

QByteArray OptionReply(const QString& entries)
{
    return QStringLiteral(R"({"result":0,"option_info_list":[%1]})").arg(entries).toUtf8();
}

QString OptionEntry(const QString& id, const QString& classify, const QString& icon, const QString& video)
{
    return QStringLiteral(
               R"({"id":"%1","classify_id":"%2","name_en":"n%1","win_width":"320","win_height":180,)"
               R"("position_x":5,"position_y":null,"icon":"%3","video":"%4","video_md5":"%5"})")
        .arg(id, classify, icon, video, QString::fromLatin1(kMd5));
}

TEST(TokoAssistDownload, RepliesBuildTheCatalogueByTheChainRules)
{
    ToolRoom room(1);
    struct Case
    {
        const char* what;
        QByteArray classifies;
        QList<QByteArray> options;
        QList<int> optionCounts; // per classify; empty: nothing built
        int published;
        int queued;
    };
    const QString a = OptionEntry("1", "c1", "https://h/i/1.png", "https://h/v/1.mp4");
    const QString b = OptionEntry("2", "c1", "https://h/i/2.png", "https://h/v/2.mp4");
    const QString stray = OptionEntry("9", "zz", "https://h/i/9.png", "https://h/v/9.mp4");
    const QByteArray two =
        R"({"result":0,"classify_info_list":[{"id":"c1","name_en":"A"},{"id":"c2","name_en":"B"}]})";
    const QList<Case> cases = {
        {"two classifies, two and no options",
         two,
         {OptionReply(a + "," + b), OptionReply("")},
         {2, 0},
         1,
         4},
        {"an unmatched option before a match",
         two,
         {OptionReply(stray + "," + a), OptionReply("")},
         {1, 0},
         1,
         4},
        {"options matching no classify stop the chain", two, {OptionReply(stray)}, {0, 0}, 0, 2},
        {"an option reply without result 0", two, {R"({"result":1,"option_info_list":[]})"}, {0, 0}, 0, 0},
        {"classify result not 0", R"({"result":2,"classify_info_list":[{"id":"c1"}]})", {}, {}, 0, 0},
        {"no classify array", R"({"result":0})", {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadModel model(room.context.get());
        QSignalSpy published(&model, &ModelTokoAssistFileDownload::signalUpdateTokoAssistData);
        model.slotQueryTokoAsssitInfosFinished(ModelTokoAssistFileDownload::kClassifyTask, 0, c.classifies,
                                               {});
        for (const QByteArray& reply : c.options) {
            model.slotQueryTokoAsssitInfosFinished(ModelTokoAssistFileDownload::kOptionTask, 0, reply, {});
        }
        ASSERT_EQ(model.Catalogue().size(), c.optionCounts.size());
        for (int i = 0; i < c.optionCounts.size(); ++i) {
            EXPECT_EQ(model.Catalogue()[i].options.size(), c.optionCounts[i]) << i;
        }
        EXPECT_EQ(published.count(), c.published);
        // Published queues wait for downloads the model has no task for.
        EXPECT_EQ(model.Queue().size(), c.queued);
    }
    // Numbers as texts and nulls.
    DownloadModel model(room.context.get());
    model.ParseClassifyInfos(two);
    model.ParseOptionInfos(OptionReply(a));
    const toko_assist_command_s& option = model.Catalogue()[0].options[0];
    EXPECT_EQ(option.win_width, 320);
    EXPECT_EQ(option.position_y, 0);
    EXPECT_EQ(option.name_en, "n1");
}

TEST(TokoAssistDownload, FileNamesArePlainAndPresentFilesAreSkipped)
{
    QTemporaryDir folder;
    SetQZPDownloadFolderForTests(folder.path());
    ToolRoom room(1);
    DownloadModel model(room.context.get());
    model.InitModel(); // no player host: no net task, the folder made
    EXPECT_EQ(model.DownloadFolder(), folder.path());
    model.ParseClassifyInfos(R"({"result":0,"classify_info_list":[{"id":"c1"}]})");
    // An icon present, a video stored under its MD5 present, a bad name.
    QFile(folder.path() + "/1.png").open(QIODevice::WriteOnly);
    QFile(folder.path() + "/" + kMd5 + ".mp4").open(QIODevice::WriteOnly);
    model.ParseOptionInfos(
        OptionReply(OptionEntry("1", "c1", "https://h/i/1.png", "https://h/v/1.mp4") + "," +
                    OptionEntry("2", "c1", "https://h/i/..%2F2.png", "https://h/v/1.mp4")));
    QSignalSpy finished(&model, &ModelTokoAssistFileDownload::downloadsFinished);
    model.RequestAssistCommandFile();
    EXPECT_EQ(model.Queue(), QStringList());
    EXPECT_EQ(finished.count(), 1);
    SetQZPDownloadFolderForTests(QString());
}

} // namespace
