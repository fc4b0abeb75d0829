// Chat translation against the back-end stand-in: the request addresses by
// role, the engine swap after a failure, inline results matched to their
// messages, the student language replies; the translation window's page
// protocol and the translate zone of the tool bar.
#include "ChatFixture.h"
#include "config/ConfigManager.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/StandInProfile.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/Translate.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "widgets/ImageCheckBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The paired view with the window replaced by a record of what it got.
class RecordingTranslateView final : public ViewTranslateBase
{
public:
    using ViewTranslateBase::ViewTranslateBase;
    // Calls in the order they came: "show" for the window, then "type content" for a result. A
    // complete answer therefore makes two entries.
    QStringList shown;
    QList<QPair<QString, QString>> inline_;
    // What the model is told when it asks whether copied text may be translated; tests switch it
    // between signals.
    bool participles = true;

    void ShowTranslateWnd() override { shown << "show"; }
    void LoadTranslateRes(QString type, QString content) override { shown << type + " " + content; }
    bool IsTranslateParticiples() override { return participles; }
    void ShowTrancutTranslateText(QString id, QString text) override { inline_.append({id, text}); }
};

// Notes the thread on which the hook runs, so a test can tell both that it ran and where.
class CountingModel final : public ModelTranslateBase
{
public:
    using ModelTranslateBase::ModelTranslateBase;
    QList<Qt::HANDLE> asked;

protected:
    void onGetStuInfoBeforeTrans() override { asked << QThread::currentThreadId(); }
};

class Translation : public chattest::ChatModelTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartStandIn(backend));
        user.ssoToken = backend.Token(QStringLiteral("student1"));
        Pair(chattest::kStudent, 2);
    }

    // Builds a fresh model and view for a role. Both hold a bare pointer to the context, which
    // Make replaces, so the old pair is let go first. The user type must also be set before Make.
    void Pair(int roleStyle, int userType)
    {
        translateView.reset();
        translateModel.reset();
        user.userType = userType;
        Make(roleStyle, false);
        translateModel = std::make_shared<CountingModel>(context.get());
        translateView = std::make_shared<RecordingTranslateView>(context.get());
        translateModel->SetRoomView(translateView);
    }

    // Returns the value still percent-encoded, so a test sees what goes over the wire. An & left
    // raw in the text would end the value early: "two words&ü" would come back without its last
    // letter.
    static QString Query(const QString& url, const char* key)
    {
        return QUrlQuery(QUrl(url).query()).queryItemValue(key, QUrl::FullyEncoded);
    }

    // The stand-in answers several times slower under the checkers.
    template <typename Pred> bool Until(Pred done) { return testsupport::WaitFor(done, 10000); }

    // Declared before the model and the view, so it is destroyed after the fixture has let go of
    // both.
    testsupport::BackendProcess backend;
    std::shared_ptr<CountingModel> translateModel;
    std::shared_ptr<RecordingTranslateView> translateView;
};

} // namespace

TEST_F(Translation, AddressesByRoleAndKind)
{
    const QString lang = ConfigManager::GetInstance()->GetLang();
    struct Case
    {
        int roleStyle;
        int userType;
        bool typed;
        QString lang;
    };
    // Just one row asks for English: a student's typed text. A student's text that is not typed,
    // and both kinds for a teacher, take the interface language, which is read from the
    // configuration so that the test holds under any setting.
    const Case cases[] = {
        {chattest::kStudent, 2, true, "En"},
        {chattest::kStudent, 2, false, lang},
        {chattest::kTeacher, 1, true, lang},
        // Empty: the address builder puts in the interface language.
        {chattest::kTeacher, 1, false, lang},
    };
    for (const Case& c : cases) {
        Pair(c.roleStyle, c.userType);
        const QString url = translateModel->TranslateUrl(QString::fromUtf8("two words&ü"), c.typed);
        EXPECT_TRUE(url.contains("/Qz/Trans/Trans_index?")) << url.toStdString();
        EXPECT_EQ(Query(url, "q"), "two%20words%26%C3%BC");
        EXPECT_EQ(Query(url, "lang"), c.lang) << c.roleStyle << " " << c.typed;
        EXPECT_EQ(Query(url, "doctype"), "json");
    }
}

TEST_F(Translation, FailedEngineIsSwappedAndWindowGetsTheReply)
{
    QFile down(backend.DataDir() + "/translate_down_youdao");
    ASSERT_TRUE(down.open(QIODevice::WriteOnly));
    down.close();
    ASSERT_TRUE(translateModel->IsYoudao());
    emit RoomBridge::GetInstance()->signalTranContent("hello");
    ASSERT_TRUE(Until([&] { return !translateModel->IsYoudao(); }));
    // The failure changes the engine for the next request but does not send the text again, so
    // nothing has been shown yet. The second signal is what brings an answer.
    EXPECT_TRUE(translateView->shown.isEmpty());

    // The other engine answers.
    emit RoomBridge::GetInstance()->signalTranContent("hello");
    // One reply makes two entries: the window is shown first and then given the result.
    ASSERT_TRUE(Until([&] { return translateView->shown.size() == 2; }));
    EXPECT_EQ(translateView->shown[0], "show");
    EXPECT_TRUE(translateView->shown[1].startsWith("tranCopy {")) << translateView->shown[1].toStdString();
    EXPECT_TRUE(translateView->shown[1].contains("\"errorCode\":\"0\""));
    // A good answer leaves the engine as it is; there is no return to the first one.
    EXPECT_FALSE(translateModel->IsYoudao());

    // A reply that is not JSON is shown as it is; one without errorCode swaps.
    translateView->shown.clear();
    // From here the replies are handed straight to the slot, with the request kind, the network
    // error, the body and the request's tag, so no server is involved.
    translateModel->slotNetTaskComplete(REQUEST_TRANSLATE, 0, "plain words", QVariant());
    EXPECT_EQ(translateView->shown, (QStringList{"show", "tranCopy plain words"}));
    // This reply is valid JSON but lacks errorCode, so it counts as a failure and swaps the engine
    // back to the first one.
    translateModel->slotNetTaskComplete(REQUEST_TRANSLATE, 0, R"({"query":"x"})", QVariant());
    EXPECT_TRUE(translateModel->IsYoudao());
    translateModel->slotNetTaskComplete(REQUEST_TRANSLATE, 7, "plain", QVariant());
    translateModel->slotNetTaskComplete(REQUEST_TRANSLATE, 0, QByteArray(), QVariant());
    // Neither network error 7 nor the empty body reaches the window: the two entries are still
    // those of "plain words".
    EXPECT_EQ(translateView->shown.size(), 2);
    EXPECT_TRUE(translateModel->IsYoudao());
}

TEST_F(Translation, CopyTranslationOnlyWhenTheViewAllowsIt)
{
    // The view must be asked when the signal arrives. The flag is true again before the event loop
    // has run, so a check made on the reply would let "hello" through.
    translateView->participles = false;
    emit RoomBridge::GetInstance()->signalTranCopy("hello");
    translateView->participles = true;
    emit RoomBridge::GetInstance()->signalTranCopy("apple");
    ASSERT_TRUE(Until([&] { return translateView->shown.size() == 2; }));
    // Gives a reply to "hello" time to turn up before the count is checked again; the query in the
    // result then shows that it belongs to "apple".
    QTest::qWait(200);
    EXPECT_EQ(translateView->shown.size(), 2);
    EXPECT_TRUE(translateView->shown[1].contains("\"query\":\"apple\""));
}

TEST_F(Translation, InlineResultsFindTheirMessagesWithinOneSecond)
{
    // The first two requests leave back to back and still need separate keys, or one reply would
    // land on the other's message. The last two lack an id or a text and are not sent, so two are
    // pending.
    emit RoomBridge::GetInstance()->signalTranCut("tran_1", "first text");
    emit RoomBridge::GetInstance()->signalTranCut("tran_2", "second text");
    emit RoomBridge::GetInstance()->signalTranCut("", "no id");
    emit RoomBridge::GetInstance()->signalTranCut("tran_3", "");
    EXPECT_EQ(translateModel->PendingInlineCount(), 2);
    ASSERT_TRUE(Until([&] { return translateView->inline_.size() == 2; }));
    // Replies may arrive in either order, so they are compared by message id and not by position.
    QMap<QString, QString> byId;
    for (const auto& result : translateView->inline_) {
        byId[result.first] = result.second;
    }
    EXPECT_TRUE(byId["tran_1"].contains("first text")) << byId["tran_1"].toStdString();
    EXPECT_TRUE(byId["tran_2"].contains("second text")) << byId["tran_2"].toStdString();
    // An answered request is taken off the pending list.
    EXPECT_EQ(translateModel->PendingInlineCount(), 0);

    // A reply nobody waits for is shown without a message id.
    translateModel->slotNetTaskComplete(REQUEST_TRANSLATE_INLINE, 0, "late", QString("14_1_99"));
    EXPECT_EQ(translateView->inline_.last(), (QPair<QString, QString>{"", "late"}));
}

TEST_F(Translation, StudentLanguageReplies)
{
    // Read from the model and not assumed, since the refused replies below must leave exactly this
    // value.
    const QString start = translateModel->TranslationLanguage();
    struct Case
    {
        QByteArray body;
        QString lang;
    };
    // The model is kept from row to row, so the four refused replies come before the two that
    // change the language. A reply counts with the number 10000 as status or with info "ok"; the
    // string "10000" beside info "fail" does not. An empty language code is refused even when the
    // status is good.
    const Case cases[] = {
        {R"({"info":"fail","status":"10000","data":{"language_code":"ar-SA"}})", start},
        {"", start},
        {"not json", start},
        {R"({"status":10000,"data":{"language_code":""}})", start},
        {R"({"status":10000,"data":{"language_code":"ar-SA"}})", "ar-SA"},
        {R"({"info":"ok","data":{"language_code":"ja-JP"}})", "ja-JP"},
    };
    for (const Case& c : cases) {
        // The network error is 0 throughout, so the body alone decides.
        translateModel->slotNetTaskComplete(REQUEST_STUDENT_LANG_INFO, 0, c.body, QVariant());
        EXPECT_EQ(translateModel->TranslationLanguage(), c.lang) << c.body.toStdString();
    }
}

TEST_F(Translation, WhiteListFromAnotherThreadIsHandledHere)
{
    // Drops whatever was noted while the pair was built, so the first entry below comes from the
    // white list call.
    translateModel->asked.clear();
    std::thread hub([this] { translateModel->onTranslateWhiteListChanged({"a", "b"}); });
    hub.join();
    // The other thread has finished, yet the hook has not run: the call was queued for this
    // thread, whose event loop has not turned since. A direct call would already have left an
    // entry, and with the wrong thread id.
    EXPECT_TRUE(translateModel->asked.isEmpty());
    ASSERT_TRUE(Until([&] { return !translateModel->asked.isEmpty(); }));
    EXPECT_EQ(translateModel->asked.first(), QThread::currentThreadId());
}

namespace {

// Stands in for the page and the desktop: Page plays a message from the page's script, and the
// overrides note links and errors where the real window would open or log them.
class RecordingWindow final : public TranslateWidget
{
public:
    using TranslateWidget::TranslateWidget;
    QList<QUrl> opened;
    QStringList errors;

    // Wraps the JSON in Base64, the form the slot expects for showTransRes and ButTrans. Tests
    // that need a broken or a plain parameter call the slot directly.
    void Page(const QString& type, const QString& json)
    {
        slotJSCallCPlus(QString(), type, QString::fromLatin1(json.toUtf8().toBase64()));
    }

protected:
    // Reports success without starting a browser.
    bool OpenWithDesktop(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    void LogPageError(const QString& type, const QString& param, const QString& message) override
    {
        errors << type + "|" + param + "|" + message;
    }
};

// The height travels as a JSON string, which lets a test send "abc" or nothing at all.
QString Height(const QString& value)
{
    return QStringLiteral(R"({"type":"showTransRes","data":{"value":"%1"}})").arg(value);
}

} // namespace

TEST_F(Translation, WindowHeightReportsAndPageStates)
{
    RecordingWindow window(nullptr);
    EXPECT_EQ(window.size(), QSize(320, 120));
    const QPoint anchor(100, 400);
    // The page has not loaded yet, so the script waits in the queue.
    window.HandleTranslationRes("tranCopy", "{}", anchor);
    EXPECT_EQ(window.PendingScripts(), 1);
    window.ReloadWeb();
    EXPECT_EQ(window.PageStateValue(), TranslateWidget::PAGE_RELOADING);
    // A second result during the reload does not lengthen the queue: one script waits, not two.
    window.HandleTranslationRes("tranCopy", "{}", anchor);
    EXPECT_EQ(window.PendingScripts(), 1);
    // A failed load leaves the window reloading and the script waiting; the successful one below
    // moves the state on and empties the queue.
    window.slotLoadEnd("u", false, 200);
    EXPECT_EQ(window.PageStateValue(), TranslateWidget::PAGE_RELOADING);
    window.slotLoadEnd("u", true, 200);
    EXPECT_EQ(window.PageStateValue(), TranslateWidget::PAGE_LOADED);
    EXPECT_EQ(window.PendingScripts(), 0);

    // The first report lifts the window; the page is loaded, so the result
    // handed again is not queued twice.
    window.Page("showTransRes", Height("1000"));
    // The reported 1000 is not taken as it stands; the window ends up 335 high.
    EXPECT_EQ(window.height(), 335);
    // The top moves up so that the bottom edge stays where the 120 high window had it: 400 - 335 +
    // 120 = 185, and 185 + 335 = 520 = 400 + 120.
    EXPECT_EQ(window.pos(), QPoint(100, 400 - 335 + 120));
    EXPECT_EQ(window.PageStateValue(), TranslateWidget::PAGE_IDLE);
    EXPECT_EQ(window.PendingScripts(), 0);
    // Text that is no number gives the height 35, as the empty value does below, and the window
    // now sits at the anchor itself.
    window.Page("showTransRes", Height("abc"));
    EXPECT_EQ(window.height(), 35);
    EXPECT_EQ(window.pos(), anchor);
    window.Page("showTransRes", Height(""));
    EXPECT_EQ(window.height(), 35);

    // Malformed reports are logged and leave the state.
    window.ReloadWeb();
    // Four different ways to fail: text that does not parse, JSON that parses but is empty, a
    // parameter that is not Base64, and a message type the window does not know. The order
    // matters, as the errors are checked by index.
    window.Page("showTransRes", "not json");
    window.Page("showTransRes", "{}");
    window.slotJSCallCPlus(QString(), "ButTrans", "%%%");
    window.slotJSCallCPlus(QString(), "Other", "x");
    ASSERT_EQ(window.errors.size(), 4);
    EXPECT_TRUE(window.errors[0].endsWith("showTransRes ReadJson fail"));
    EXPECT_TRUE(window.errors[1].endsWith("showTransRes root = NULL"));
    EXPECT_TRUE(window.errors[2].endsWith("ButTrans ReadJson fail"));
    EXPECT_EQ(window.errors[3], "Other|x|TranslateWidget::OnJSCallCPlus Undefine ID");
}

TEST_F(Translation, WindowButtonsAndLinks)
{
    RecordingWindow window(nullptr);
    QSignalSpy sent(&window, &TranslateWidget::signSendTranslateText);
    // The action's case does not matter. The clipboard is reset in each round, so text left from
    // the first cannot pass for the second.
    for (const char* action : {"copy", "COPY"}) {
        QApplication::clipboard()->setText("before");
        window.Page("ButTrans", QStringLiteral(R"({"type":"%1","data":{"value":"copied %1"}})").arg(action));
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("copied %1").arg(action));
    }
    // One of these three sends: the empty value and the unknown action are dropped, while "Sent"
    // counts in spite of its capital.
    window.Page("ButTrans", R"({"type":"sent","data":{"value":""}})");
    window.Page("ButTrans", R"({"type":"Sent","data":{"value":"go"}})");
    window.Page("ButTrans", R"({"type":"other","data":{"value":"no"}})");
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].toString(), "go");

    // Links arrive as plain text, not Base64. An address without a scheme gets https, an http one
    // is kept, and a javascript one is not opened.
    window.slotJSCallCPlus(QString(), "cpp_OpenUrl", "fanyi.youdao.com/x");
    window.slotJSCallCPlus(QString(), "cpp_OpenUrl", "http://a.test/y");
    window.slotJSCallCPlus(QString(), "cpp_OpenUrl", "javascript:alert(1)");
    EXPECT_EQ(window.opened, (QList<QUrl>{QUrl("https://fanyi.youdao.com/x"), QUrl("http://a.test/y")}));
}

TEST_F(Translation, ZoneInputRowAndSendingTheTranslation)
{
    // The style is 1 just while Make builds the context, then goes back to 0 for whatever is built
    // later.
    course.style = 1;
    Make(chattest::kStudent, false);
    course.style = 0;
    // The zone is made when its box first shows it, whether the chat column
    // was there before the view or came after it (made after the room's
    // first picture).
    for (const bool viewFirst : {true, false}) {
        BareRoomDialog room(context.get());
        room.resize(800, 600);
        room.show();
        auto model = std::make_shared<CountingModel>(context.get());
        // The real view is used here, not the recording one, because the test needs its widgets.
        // Model and view are linked in both directions.
        auto view = std::make_shared<ViewTranslateBase>(context.get());
        model->SetRoomView(view);
        view->SetRoomModel(model);
        if (viewFirst) {
            view->Init(nullptr);
        }
        auto* frame = new ChatFrame(context.get(), &room);
        frame->setGeometry(500, 0, 300, 600);
        frame->show();
        if (!viewFirst) {
            view->Init(nullptr);
        }
        auto* show = room.findChild<ImageCheckBox*>("checkbox_translate");
        ASSERT_NE(show, nullptr);
        // Before the box is first checked there is no zone, and copy translation is allowed by
        // default.
        EXPECT_EQ(room.findChild<QWidget*>("frame_chat_translate"), nullptr) << viewFirst;
        EXPECT_TRUE(view->IsTranslateParticiples());
        show->setChecked(true);
        auto* zone = room.findChild<QWidget*>("frame_chat_translate");
        ASSERT_NE(zone, nullptr) << viewFirst;
        EXPECT_TRUE(zone->isVisible()) << viewFirst;
        show->setChecked(false);
        EXPECT_FALSE(zone->isVisible()) << viewFirst;
        show->setChecked(true);
        // Checking the box again shows the same zone; a second one is not made.
        EXPECT_EQ(room.findChildren<QWidget*>("frame_chat_translate").size(), 1);
        EXPECT_TRUE(zone->isVisible()) << viewFirst;
        // Called while the room and its widgets still exist; the room goes at the end of this
        // round.
        view->UnInit();
    }

    BareRoomDialog room(context.get());
    auto* frame = new ChatFrame(context.get(), &room);
    room.resize(800, 600);
    frame->setGeometry(500, 0, 300, 600);
    room.show();
    auto model = std::make_shared<CountingModel>(context.get());
    auto view = std::make_shared<ViewTranslateBase>(context.get());
    model->SetRoomView(view);
    view->SetRoomModel(model);
    view->Init(nullptr);

    auto* show = room.findChild<ImageCheckBox*>("checkbox_translate");
    ASSERT_NE(show, nullptr);
    // The zone is made by this check, so its input, buttons and boxes can be looked up only
    // afterwards.
    show->setChecked(true);
    auto* zone = room.findChild<QWidget*>("frame_chat_translate");
    auto* input = room.findChild<QLineEdit*>("edit_input_text");
    auto* clear = room.findChild<QWidget*>("button_delete_text");
    auto* participles = room.findChild<ImageCheckBox*>("checkbox_participles");
    ASSERT_TRUE(zone && input && clear && participles);
    EXPECT_TRUE(participles->isChecked());
    EXPECT_TRUE(zone->isVisible());
    EXPECT_TRUE(input->hasFocus() || QApplication::focusWidget() == input);
    input->setText("two words");
    EXPECT_TRUE(clear->isVisible());
    // The cursor stands behind the last character: "two words" has nine.
    EXPECT_EQ(input->cursorPosition(), 9);
    emit static_cast<QPushButton*>(clear)->clicked(false);
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    show->setChecked(false);
    EXPECT_FALSE(zone->isVisible());

    // Copy translation follows the box outside the one-to-one room.
    EXPECT_TRUE(view->IsTranslateParticiples());
    participles->setChecked(false);
    EXPECT_FALSE(view->IsTranslateParticiples());

    // Sending from the window hides it and hands the text to the chat.
    QSignalSpy chat(RoomBridge::GetInstance(), &RoomBridge::signalSendChatText);
    view->ShowTranslateWnd();
    TranslateWidget* window = view->Window();
    ASSERT_NE(window, nullptr);
    // The window is a child of the room, so the room destroys it and the test must not.
    EXPECT_EQ(window->parentWidget(), &room);
    EXPECT_TRUE(window->isVisible());
    view->LoadTranslateRes("tranCopy", "{}");
    // Loading a result fits the window to the width of the chat's edit area, in place of the 320
    // it starts with.
    EXPECT_EQ(window->width(), room.findChild<QWidget*>("frame_chat_edit_rect")->width());
    // Plays the page's send button. The view must hide the window and pass the text on through the
    // bridge exactly once.
    emit window->signSendTranslateText("translated");
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(chat.count(), 1);
    EXPECT_EQ(chat[0][0].toString(), "translated");
    view->UnInit();
}
