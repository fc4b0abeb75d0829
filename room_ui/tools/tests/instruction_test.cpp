// The instruction panel and elf on the offscreen platform with the software
// scene graph: the list reply's groups and the panel's sizes, the teacher's
// confirm and the student's elf, refused messages and addresses, and the
// instruction pair's routing.
#include "ToolsFixture.h"
#include "config/ConfigManager.h"
#include "imora/ClassExpRecords.h"
#include "room_ui/Instruction.h"
#include "room_ui/InstructionManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>

using namespace toolstest;

namespace {

// One entry of the list reply. The addresses, texts and word are derived from the id, so a test
// can tell from "Say great" or "great.wav" which item was chosen.
QJsonObject Item(const QString& type, const QString& id, const QJsonValue& shown, const QString& english = {})
{
    QJsonObject item{{"type", type},
                     {"commandId", id},
                     {"audio", "https://cdn.test/" + id + ".wav"},
                     {"descEn", english.isEmpty() ? "Say " + id : english},
                     {"desc", "说 " + id},
                     {"pic", "https://cdn.test/" + id + ".svg"},
                     {"simplifyWord", id}};
    if (!shown.isUndefined()) {
        item.insert("is_qz_show", shown);
    }
    return item;
}

// Wraps the items in the envelope of a successful reply: code 0, with the pet picture and the list
// under "res".
QByteArray Reply(const QJsonArray& items, const QString& pet = "https://cdn.test/pet.svg")
{
    const QJsonObject res{{"petImgUrl", pet}, {"instructList", items}};
    return QJsonDocument(QJsonObject{{"code", 0}, {"res", res}}).toJson(QJsonDocument::Compact);
}

// Seven items, of which four count as shown: listen, great, repeat and long. The number 1 alone
// shows an item; 0, null and the text "1" leave it out.
const QJsonArray kItems{Item("t1", "listen", 1),
                        Item("t2", "great", 1),
                        Item("t1", "repeat", 1),
                        Item("t1", "hidden", 0),
                        Item("t2", "nokey", QJsonValue()),
                        Item("t1", "text", "1"),
                        Item("t3", "long", 1, QString(200, 'W'))};

// The manager comes from GetInstance and outlives the fixture, while the tests expect to begin
// without a panel or an elf. UnInit therefore runs after each test, in TearDown, where the room
// member still exists.
class Instructions : public ::testing::Test
{
protected:
    explicit Instructions(int role = 1) : room(role) {}
    void TearDown() override { manager->UnInit(); }
    // Null until the manager has made the elf's widget, so a test has to check it before reading
    // properties.
    QObject* Elf() const { return manager->ElfWidget() ? manager->ElfWidget()->rootObject() : nullptr; }
    // The log is not emptied between tests, so the absolute number means nothing. Tests take it
    // once as a base and compare the growth.
    size_t Records() const
    {
        SVCManager::GetInstance();
        return svcfacadetest::RecordingStatis()->TextLogs().size();
    }

    ToolRoom room;
    InstructionManager* manager = InstructionManager::GetInstance();
};

// Feeds replies straight into OnNetworkResponse, so neither a server nor an event loop is needed.
TEST_F(Instructions, ReplyGroupsShownItemsByTypeInOrder)
{
    QSignalSpy data(manager, &InstructionManager::emitReqInstructionData);
    manager->OnNetworkResponse(InstructionManager::kListRequestId, 0, Reply(kItems), {});
    const QVariantList tabs = manager->Tabs();
    ASSERT_EQ(tabs.size(), 3);
    QStringList titles;
    QList<int> counts;
    for (const QVariant& tab : tabs) {
        titles << tab.toMap().value("title").toString();
        counts << tab.toMap().value("items").toList().size();
    }
    EXPECT_EQ(titles, (QStringList{"t1", "t2", "t3"}));
    // Type t1 keeps listen and repeat and loses hidden and text; t2 keeps great and loses nokey;
    // t3 has long alone.
    EXPECT_EQ(counts, (QList<int>{2, 1, 1}));
    // In the reply great stands between listen and repeat. It goes to its own tab, so repeat moves
    // up to index 1 of the first.
    EXPECT_EQ(tabs[0].toMap().value("items").toList()[1].toMap().value("commandId").toString(), "repeat");
    ASSERT_EQ(data.size(), 1);
    // The signal carries the whole list, all seven items, while the tabs hold only the four shown
    // ones.
    EXPECT_EQ(QJsonDocument::fromJson(data[0][0].toByteArray()).array().size(), kItems.size());
    EXPECT_TRUE(manager->IsInit());
    EXPECT_EQ(manager->PetImageUrl(), "https://cdn.test/pet.svg");
    // The class opens without either page: each is made when first shown.
    EXPECT_EQ(manager->PanelWidget(), nullptr);
    EXPECT_EQ(manager->ElfWidget(), nullptr);
    // Looked up by object name below the room's dialog as well, so a page that was created there
    // without being kept by the manager would be noticed.
    EXPECT_EQ(room.dialog->findChild<QQuickWidget*>("instruction_panel"), nullptr);
    EXPECT_EQ(room.dialog->findChild<QQuickWidget*>("instruction_elf"), nullptr);

    struct Width
    {
        int tabs;
        int width;
    };
    // A tab takes 135 pixels, so three need 405. With no tabs the panel is as wide as with two,
    // 270, and does not shrink to nothing.
    for (const Width& w : {Width{0, 270}, Width{1, 135}, Width{2, 270}, Width{3, 405}}) {
        EXPECT_EQ(InstructionManager::PanelWidth(w.tabs), w.width) << w.tabs;
    }

    // Without "res" and "code" the list is empty but still announced; a
    // failed request announces nothing.
    manager->OnNetworkResponse(InstructionManager::kListRequestId, 0, R"({"code":0,"data":{}})", {});
    EXPECT_TRUE(manager->Tabs().isEmpty());
    ASSERT_EQ(data.size(), 2);
    // The announcement for the empty list carries an empty byte array, not the text of an empty
    // JSON array.
    EXPECT_TRUE(data[1][0].toByteArray().isEmpty());
    manager->OnNetworkResponse(InstructionManager::kListRequestId, 7, Reply(kItems), {});
    // The body is a good one, so it is the non-zero code alone that keeps the announcement from
    // coming.
    EXPECT_EQ(data.size(), 2);
    // The pet picture only over https.
    manager->OnNetworkResponse(InstructionManager::kListRequestId, 0,
                               Reply(kItems, "http://cdn.test/pet.svg"), {});
    EXPECT_TRUE(manager->PetImageUrl().isEmpty());
}

TEST_F(Instructions, PanelOpensCentredTogglesAndConfirmSendsTheInstruction)
{
    manager->OnNetworkResponse(InstructionManager::kListRequestId, 0, Reply(kItems), {});
    const size_t before = Records();
    // The point given is the centre of the panel. With a size of 405 by 352 the corner is at 700 -
    // 202.5, taken as 497, and 400 - 176 = 224.
    manager->ShowInstruction(700, 400);
    QQuickWidget* panel = manager->PanelWidget();
    ASSERT_NE(panel, nullptr);
    // The page may load asynchronously, and rootObject is null until it is ready, so the wait has
    // to come before the page is used.
    ASSERT_TRUE(WaitFor([&] { return manager->IsPageLoaded(); })) << panel->status();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(405, 352));
    EXPECT_EQ(panel->pos(), QPoint(497, 224));
    EXPECT_EQ(Records(), before + 1);
    QObject* page = panel->rootObject();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("tabCount").toInt(), 3);

    // Open: closes without a record; closed: opens where it was.
    QSignalSpy hidden(manager, &InstructionManager::emitHideInstruction);
    // The same call opens and closes. This closing neither emits the hide signal nor writes a
    // record, unlike the confirm further down, which does emit it.
    manager->ShowInstruction(100, 100);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(hidden.size(), 0);
    EXPECT_EQ(Records(), before + 1);
    manager->ShowInstruction(100, 100);
    EXPECT_TRUE(panel->isVisible());
    // The new point 100, 100 is ignored: the position comes from the first opening.
    EXPECT_EQ(panel->pos(), QPoint(497, 224));

    QSignalSpy audio(manager, &InstructionManager::emitPlayAudio);
    // Drops what was sent earlier, so that entry 0 below is the message of the confirm.
    Classes().SendUserDefineDataSeen.clear();
    QVariant chosen;
    // Index 1 of the first tab is repeat. Functions written in QML take and return QVariant, so
    // the call has to name that type for both or invokeMethod does not find the function.
    QMetaObject::invokeMethod(page, "selectItem", Q_RETURN_ARG(QVariant, chosen), Q_ARG(QVariant, 1));
    EXPECT_TRUE(chosen.toBool());
    QMetaObject::invokeMethod(page, "pressConfirm");
    ASSERT_EQ(Classes().SendUserDefineDataSeen.size(), 1u);
    EXPECT_EQ(Classes().SendUserDefineDataSeen[0].key, 153);
    EXPECT_EQ(Classes().SendUserDefineDataSeen[0].classId, qint64(kClassId));
    // The id of the item travels under the key "type"; the item's own type, t1 here, is not sent.
    // The student side looks the item up by this id.
    EXPECT_EQ(Classes().SendUserDefineDataSeen[0].value, L"{\"type\":\"repeat\"}");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(hidden.size(), 1);
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(audio[0][0].toString(), "https://cdn.test/repeat.wav");
    // The teacher's own client shows the elf and its bubble too, right after sending.
    EXPECT_TRUE(manager->ElfWidget()->isVisible());
    EXPECT_TRUE(Elf()->property("toastShown").toBool());
    EXPECT_EQ(Elf()->property("toastEnglish").toString(), "Say repeat");

    // An id that needs escaping still makes JSON; audio off https is not played.
    manager->OnRecMsg(1, R"({"commandId":"a\"b","audio":"http://cdn.test/a.wav"})");
    ASSERT_EQ(Classes().SendUserDefineDataSeen.size(), 2u);
    EXPECT_EQ(Classes().SendUserDefineDataSeen[1].value, L"{\"type\":\"a\\\"b\"}");
    // The two steps are independent: the message for a"b went out, while its plain http audio left
    // the count at the one from before.
    EXPECT_EQ(audio.size(), 1);
    // Confirm without an item sends nothing.
    manager->OnRecMsg(1, QString());
    EXPECT_EQ(Classes().SendUserDefineDataSeen.size(), 2u);
}

// The same fixture with role 0 in place of 1, which makes the room a student's.
class StudentInstructions : public Instructions
{
protected:
    StudentInstructions() : Instructions(0) {}
};

TEST_F(StudentInstructions, ReceivedInstructionShowsTheElfAndHidesAfterTenSeconds)
{
    manager->OnNetworkResponse(InstructionManager::kListRequestId, 0, Reply(kItems), {});
    QSignalSpy audio(manager, &InstructionManager::emitPlayAudio);
    const size_t before = Records();
    // Empty text, text that is not JSON, an id the list does not have, and an id that is a number.
    // Each is refused but still leaves a record, hence the four below.
    for (const char* ignored : {"", "not json", R"({"type":"nope"})", R"({"type":5})"}) {
        manager->OnStudentRecMsg(ignored);
    }
    EXPECT_EQ(Records(), before + 4);
    // A refused message must not even create the elf's widget, let alone show it.
    EXPECT_EQ(manager->ElfWidget(), nullptr);
    EXPECT_TRUE(audio.isEmpty());

    // The first instruction makes the elf, with the list's pet, and shows it.
    manager->OnStudentRecMsg(R"({"type":"great"})");
    ASSERT_NE(Elf(), nullptr);
    EXPECT_TRUE(manager->ElfWidget()->isVisible());
    EXPECT_EQ(manager->ElfWidget()->size(), QSize(90, 144));
    EXPECT_EQ(room.dialog->findChild<QQuickWidget*>("instruction_elf"), manager->ElfWidget());
    // The elf is 144 high and starts at 720 - 199 = 521, so its lower edge is at 665.
    EXPECT_EQ(manager->ElfWidget()->pos(), QPoint(30, 720 - 199));
    EXPECT_EQ(Elf()->property("petUrl").toString(), "https://cdn.test/pet.svg");
    // The state is 0 while the bubble is up and 1 once it has gone, as checked after the wait.
    EXPECT_EQ(manager->ToastState(), 0);
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(audio[0][0].toString(), "https://cdn.test/great.wav");
    EXPECT_TRUE(Elf()->property("toastShown").toBool());
    EXPECT_EQ(Elf()->property("toastEnglish").toString(), "Say great");
    // The local text is left empty when the interface is in English, so the expectation follows
    // the configured language of the machine running the test.
    EXPECT_EQ(Elf()->property("toastLocal").toString(),
              ConfigManager::GetInstance()->IsEnglishLang() ? QString() : QStringLiteral("说 great"));
    EXPECT_EQ(Elf()->property("toastWidth").toInt(), 240);

    // Really waits for the elf's ten seconds to pass. The limit of 11 seconds leaves one second of
    // slack, so a longer display time needs a longer limit here.
    EXPECT_TRUE(WaitFor([&] { return !manager->ElfWidget()->isVisible(); }, 11000));
    EXPECT_EQ(manager->ToastState(), 1);
    EXPECT_FALSE(Elf()->property("toastShown").toBool());

    // The bubble widens for an English text wider than 480 pixels.
    QMetaObject::invokeMethod(Elf(), "sendToastPos", Q_ARG(QVariant, 0), Q_ARG(QVariant, 0),
                              Q_ARG(QVariant, QString(200, 'W')), Q_ARG(QVariant, QString()),
                              Q_ARG(QVariant, 481));
    EXPECT_EQ(Elf()->property("toastWidth").toInt(), 360);
}

// Here messages enter through the model, which has to check the sender and the key before the
// manager sees them.
TEST_F(StudentInstructions, PairTakesTheTeachersMessagesAndPlaysThroughTheRoom)
{
    manager->OnNetworkResponse(InstructionManager::kListRequestId, 0, Reply(kItems), {});
    auto model = std::make_shared<ModelInstruction>(room.context.get());
    model->RegisterObserver();
    // The first message has the right key but a sender other than the teacher, the second the
    // right sender but key 152. Neither may show the elf or play; the third differs only in having
    // both right.
    model->OnUserDefineDataNotify(kClassId, kStudentUid + 1, 153, R"({"type":"listen"})");
    model->OnUserDefineDataNotify(kClassId, kTeacherUid, 152, R"({"type":"listen"})");
    EXPECT_EQ(manager->ElfWidget(), nullptr);
    EXPECT_TRUE(room.service->played.isEmpty());
    model->OnUserDefineDataNotify(kClassId, kTeacherUid, 153, R"({"type":"listen"})");
    EXPECT_TRUE(manager->ElfWidget()->isVisible());
    // The audio reaches the room's service with the address from the list, since the message
    // itself carries just the id.
    EXPECT_EQ(room.service->played, QStringList{"https://cdn.test/listen.wav"});
    // The end of the audio hides the elf at once, without waiting for the ten seconds.
    model->OnPlayAudioFileResult(0, "done");
    EXPECT_FALSE(manager->ElfWidget()->isVisible());
    EXPECT_EQ(manager->ToastState(), 1);
    // Balances RegisterObserver above, while the model is still alive.
    model->UnRegisterObserver();
}

// The view has one entry point, OnVisibleWin, so its own flag and the panel's visibility are
// compared after the first two calls to catch them drifting apart.
TEST_F(Instructions, CoursewareToggleShowsThenHides)
{
    manager->OnNetworkResponse(InstructionManager::kListRequestId, 0, Reply(kItems), {});
    ViewInstruction view(room.context.get());
    view.OnVisibleWin();
    // The first opening loads the page; the later calls reuse it and need no wait.
    ASSERT_TRUE(WaitFor([&] { return manager->IsPageLoaded(); }));
    EXPECT_TRUE(view.IsPanelShown());
    EXPECT_TRUE(manager->PanelWidget()->isVisible());
    view.OnVisibleWin();
    EXPECT_FALSE(view.IsPanelShown());
    EXPECT_FALSE(manager->PanelWidget()->isVisible());
    view.OnVisibleWin();
    EXPECT_TRUE(manager->PanelWidget()->isVisible());
}

} // namespace
